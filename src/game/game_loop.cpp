// SPDX-License-Identifier: GPL-3.0-or-later
// The ring that brings each pair from the top of the well to rest:
// newPair -> playFrame (frame after frame) -> pairLanded -> newPair.
// The screen is the board: every test of a cell reads a dot and compares it with 9.
#include "effects/effects.h"
#include "game/game.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/misc.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

// The next-pair box's slots in the play window: piece A left, piece B right.
// They share the dot column at x = 1, so the left image is one column wider.
constexpr float LEFT_SLOT_X = -50, RIGHT_SLOT_X = 1, RIGHT_SLOT_END = 51;
constexpr float SLOT_Y = 85, SLOT_BOTTOM = 116;

void clearLinesTwice() {
    clearLines();
    clearLines();
}

void chooseNextKind() {
    state.kindCount = 10 + state.level;
    if (state.kindCount > 15) state.kindCount = 15;
    state.nextKind = static_cast<float>(static_cast<int>(platform::random() * state.kindCount) + 1);
}

// On each page: take the waiting pair's images from the box, then show the following pair there.
void turnOverNextPairBox() {
    for (state.pageFlag = 0; state.pageFlag <= 1; state.pageFlag = state.pageFlag + 1) {
        if (state.pageFlag == 0)
            setPages(0, 1);
        else
            setPages(1, 0);
        state.nextSlotBX = RIGHT_SLOT_X;
        state.nextSlotY = SLOT_Y;
        state.pairImageA = getSprite(LEFT_SLOT_X, SLOT_Y, state.nextSlotBX, SLOT_BOTTOM);
        state.pairImageB = getSprite(state.nextSlotBX, state.nextSlotY, RIGHT_SLOT_END, SLOT_BOTTOM);
        const int kind = static_cast<int>(state.nextKind);
        putSprite(LEFT_SLOT_X, SLOT_Y, kindSpriteA(kind));
        putSprite(state.nextSlotBX, state.nextSlotY, kindSpriteB(kind));
    }
}

void setPairStartValues() {
    state.pairCol = 2;
    state.pairRow = 0;
    state.orientation = 0;
    state.minPairCol = 0;
    state.maxPairCol = 4;
    state.drawnCol1 = 2;
    state.drawnRow1 = 0;
    state.drawnCol0 = 2;
    state.drawnRow0 = 0;
    state.landed = 0;
    state.moveLock = 1;
    state.cellWidth = 56;
    state.cellHeight = 33.5f;
    state.pageFlag = 0;
    state.pieceAOffsetX = 200;
    state.pieceAOffsetY = 0;
    state.pieceBOffsetX = 256;
    state.pieceBOffsetY = 0;
}

// Both pieces of the pair, at the place a page last drew it, back to empty cells.
// The current offsets serve: a turn erases piece A's old image itself.
void erasePairAt(float pairCol, float pairRow) {
    putSprite(state.cellWidth * pairCol + state.pieceAOffsetX, state.cellHeight * pairRow + state.pieceAOffsetY,
              state.emptyCellSprite);
    putSprite(state.cellWidth * pairCol + state.pieceBOffsetX, state.cellHeight * pairRow + state.pieceBOffsetY,
              state.emptyCellSprite);
}

// A landing probe 45 units below a piece's top, in the middle of its column.
bool landsOn(float pieceX, float pieceY) { return pointColour(pieceX + 25, pieceY + 45) != EMPTY_CELL; }

void busyWait() {
    state.delayTotal = state.delayCount * state.delayFactor;
    state.delayIndex = 1;
    delayLoop(state.delayIndex, state.delayTotal);
}

}  // namespace

void computePiecePositions() {
    state.pieceAX = state.cellWidth * state.pairCol + state.pieceAOffsetX;
    state.pieceBX = state.cellWidth * state.pairCol + state.pieceBOffsetX;
    state.pieceAY = state.cellHeight * state.pairRow + state.pieceAOffsetY;
    state.pieceBY = state.cellHeight * state.pairRow + state.pieceBOffsetY;
}

void drawPairFrame() {
    if (state.pageFlag == 1) {
        setPages(1, 0);
        state.pageFlag = 0;
    } else {
        setPages(0, 1);
        state.pageFlag = 1;
    }
    // Erase the last image on the page being drawn, unless the landing was found on it.
    if (state.pageFlag == 0 && state.landedMark != 1) erasePairAt(state.drawnCol1, state.drawnRow1);
    if (state.pageFlag == 1 && state.landedMark != 2) erasePairAt(state.drawnCol0, state.drawnRow0);
    putSprite(state.pieceAX, state.pieceAY, pieceImage(state.pairImageA));
    putSprite(state.pieceBX, state.pieceBY, pieceImage(state.pairImageB));
}

void showDrawnPairFrame() {
    if (state.pageFlag == 0) {
        setPages(0, 0);
        state.drawnRow1 = state.pairRow;
        state.drawnCol1 = state.pairCol;
    } else {
        setPages(1, 1);
        state.drawnRow0 = state.pairRow;
        state.drawnCol0 = state.pairCol;
    }
}

void testLanding() {
    // A piece's probe is skipped when the other piece stands right below it.
    const bool a = state.orientation != 3 && landsOn(state.pieceAX, state.pieceAY);
    const bool b = !a && state.orientation != 1 && landsOn(state.pieceBX, state.pieceBY);
    if (!a && !b) return;
    state.landed = 1;
    state.landedMark = state.pageFlag == 0 ? 1 : 2;
}

void newPair() {
    setPlayWindow();
    state.fallCounter = 0;
    clearLinesTwice();
    chooseNextKind();
    if (state.thunderGauge == 109) {
        runThunderBonus();
        clearLinesTwice();
    }
    if (state.fireGauge == 109) {
        runFireBonus();
        clearLinesTwice();
    }
    turnOverNextPairBox();
    // The top cells of columns 2 and 3, where the pair enters, read on page 1.
    if (pointColour(340, 10) != EMPTY_CELL) runGameOver();
    if (pointColour(390, 10) != EMPTY_CELL) runGameOver();
    setPairStartValues();
}

void playFrame() {
    for (;;) {
        computePiecePositions();
        drawPairFrame();
        if (state.moveLock == 0) busyWait();
        showDrawnPairFrame();
        if (state.landed == 1) return;
        testLanding();
        if (state.landed == 1) continue;
        state.landedMark = 0;
        releasePlayKeys();
        holdPlayKeys();
        state.fallCounter = state.fallCounter + 1;
        if (state.moveLock == 0 && state.pairRow < 12 && state.fallCounter > state.fallDelay) {
            state.pairRow = state.pairRow + 0.5f;
            state.fallCounter = 0;
        }
        state.moveLock = 0;
    }
}

void pairLanded() {
    settlePieces();
    state.usePairImages = 1;
}

void runGameLoop() {
    for (;;) {
        newPair();
        playFrame();
        pairLanded();
    }
}

}  // namespace game
