// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's shared variables. All numbers are single precision, as the
// game's arithmetic (halves of rows, 33.5-unit cells) relies on. The whole
// struct is reset at once by clearVariables.
#include <string>

#include "platform/display.h"

namespace game {

using platform::Sprite;

struct GameState {
    // The falling pair.
    float pairCol = 0, pairRow = 0, orientation = 0;
    float pieceAOffsetX = 0, pieceAOffsetY = 0, pieceBOffsetX = 0, pieceBOffsetY = 0;
    float minPairCol = 0, maxPairCol = 0;
    float pieceAX = 0, pieceAY = 0, pieceBX = 0, pieceBY = 0;
    float cellWidth = 0, cellHeight = 0;
    float landed = 0, moveLock = 0, landedMark = 0, usePairImages = 0;
    float nextKind = 0, fallDelay = 0;

    // Page bookkeeping.
    float pageFlag = 0;
    float drawnCol1 = 0, drawnRow1 = 0, drawnCol0 = 0, drawnRow0 = 0;

    // Progress of the game.
    float score = 0, level = 0, thunderGauge = 0, fireGauge = 0;
    float speedStep = 0, gaugeStep = 0;
    float verticalLinesThisPass = 0, horizontalLinesThisPass = 0;
    float settleAOnly = 0;

    // Speed and sound.
    float delayCount = 0, delayFactor = 0, speedBar = 0;
    float toneLength = 0, tuneStep = 0;

    // Game loop working values.
    float fallCounter = 0, kindCount = 0, nextSlotBX = 0, nextSlotY = 0;
    float delayTotal = 0, delayIndex = 0;

    // Drawing parameters of the pictures and the logo.
    float drawColour = 0, noFill = 0, logoOnly = 0;
    float pieceShift = 0;  // the sprite window's horizontal shift s
    // A picture drawn larger than its outlines were laid out for (the icon)
    // draws each line lineBrush times across and down, lineBrushStep units
    // apart, so that a line stays one unit thick and its joins stay closed; 0: one dot.
    float lineBrush = 0, lineBrushStep = 0;

    // Snapshot of the well for one line-search pass: board[column][row].
    float board[21][21] = {};

    // Sprites.
    Sprite emptyCellSprite;
    Sprite pieceSprite6, pieceSprite2, pieceSprite4, pieceSprite1, pieceSprite5;
    Sprite fireSprite;
    Sprite pairImageA, pairImageB;
    Sprite columnStrip;

    // Best-players table, positions 1..10 (0 unused).
    float bestScore[11] = {};
    float bestLevel[11] = {};
    std::string bestName[11];
    std::string bestDate[11];
    float newRank = 0, rankedIn = 0, insertAt = 0, shiftIndex = 0;

    // Name entry.
    std::string nameLetters[28];
    float letterCursor = 0, nameColumn = 0;

    // Menus.
    float levelChoice = 0;  // highlighted choice of the level select
};

extern GameState state;

// Every variable to 0 or empty, the file closed, every event handler removed
// and the window mapping gone.
void clearVariables();

}  // namespace game
