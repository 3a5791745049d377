// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The play of one game, one group per file: the play screen, the sprites, the
// game loop, the play keys and the line-clearing pass. They take no arguments
// and return nothing (one exception: the kind of line given to rewardLine).
#include "platform/display.h"

namespace game {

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

}  // namespace game
