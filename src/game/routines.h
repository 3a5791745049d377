#pragma once
// The game's routines, one group per file. They take no arguments and return
// nothing (two exceptions: the kind of line given to rewardLine and the page
// given to drawLightningBolt).
#include "platform/display.h"

namespace game {

// Raised by the game-over sequence when the player plays again; caught only by
// the loop around runProgram.
struct RestartProgram {};

// Start-up and main sequence (game/program.cpp).
[[noreturn]] void runProgram();   // one pass; ends by a restart or the end of the program
[[noreturn]] void runProgramForever();  // runProgram again after every restart
// Steps 9 to 19 of runProgram: play events, colours, play screen on both pages,
// sprites, level start values. Tests call it to get a game's start position.
void setUpGame();

// Play screen (game/play_screen.cpp).
void drawPlayScreen();

// Piece sprites (game/sprites.cpp).
void captureEmptyCell();
void captureSprites();
// The kinds table: the piece-A and piece-B sprites of a pair kind 1..15.
const platform::Sprite& kindSpriteA(int kind);
const platform::Sprite& kindSpriteB(int kind);
// The image a piece of the falling pair is drawn with: its image from the
// next-pair box, or pieceSprite6 for the first pair of a game.
const platform::Sprite& pieceImage(const platform::Sprite& pairImage);

// Game loop (game/game_loop.cpp): newPair -> playFrame ... -> pairLanded -> newPair.
[[noreturn]] void runGameLoop();
void newPair();    // one pass of the new-pair steps (may go to runGameOver)
void playFrame();  // frames until the pair has landed
void pairLanded();
// The pieces' top-left corners from the pair's column, row and offsets.
void computePiecePositions();
// The drawing half of a frame, shared with the fast drop: flip the pages, erase
// the pair's last image on the page being drawn, draw it; then show the other
// page and record where the pair was drawn.
void drawPairFrame();
void showDrawnPairFrame();
// The landing test of a frame, shared with the fast drop: landed = 1 and the
// page of this frame marked when a piece sees something below it.
void testLanding();

// Player control (game/controls.cpp).
void holdPlayKeys();
void releasePlayKeys();
void onLeftKey();
void onRightKey();
void onDownKey();
void onTurnKey();
void dropPair();

// Matching and clearing (game/line_clearing.cpp, game/line_rewards.cpp, game/settling.cpp).
enum class LineKind { Upright, Level };
void readBoard();
void clearLines();
void rewardLine(LineKind kind);
void settlePieces();
void settlePieceB();
void collapseColumns();

// Timer, bonuses, game over (effects/).
void playTuneStep();
void runThunderBonus();
void runFireBonus();
[[noreturn]] void runGameOver();

// Menus (screens/).
void showTitle();
void drawTitleLettering();  // the lettering step of showTitle, also drawn alone (logoOnly 1) as the logo
void playTitleTune();
void selectLevel();
void selectSpeed();
[[noreturn]] void showEnding();

// Records (records/).
void loadBestPlayers();
void updateBestPlayers();
void showBestPlayers();
void enterName();
void fillLetterTable();
void loadSpeedSetting();
void saveSpeedSetting();

// Pictures (pictures/).
void drawDaifuku();
void drawPieceImage();
void drawFireBlock();
void drawLightningBolt(int page);
void drawGameOverLettering();

}  // namespace game

