// SPDX-License-Identifier: GPL-3.0-or-later
// The play keys: move left and right, drop, turn. At most one action a frame
// (moveLock); every refusal reads the screen, where 9 is an empty cell.
#include "game/game.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/sound.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

constexpr int PLAY_KEYS[] = {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_F5};

bool taken(float x, float y) { return pointColour(x, y) != EMPTY_CELL; }

// Probe points, from a piece's top-left corner (a cell is 56 wide, 33.5 high).
// A move looks into the neighbouring column just below the piece's lower edge:
// the row below on a whole row, the lower of the two rows half-way between.
constexpr float MOVE_LEFT_X = -30, MOVE_RIGHT_X = 75, MOVE_Y = 38;
// A turn looks where piece A is going, from piece B: left of B in B's row,
// right of B in the row below, and two rows below B.
constexpr float TURN_LEFT_X = -25, TURN_LEFT_Y = 20;
constexpr float TURN_RIGHT_X = 75, TURN_RIGHT_Y = 40;
constexpr float TURN_BELOW_X = 25, TURN_BELOW_Y = 70;
// Before a drop: the middle of the piece's column, two cells below it (too
// close to landing to drop).
constexpr float DROP_X = 25, NEAR_LANDING_Y = 50;

void click() { sound(200, 0.1f); }

// Piece A's offsets and the column bounds for each orientation.
struct OrientationShape {
    float offsetX, offsetY, minCol, maxCol;
};
constexpr OrientationShape SHAPES[] = {
    {200, 0, 0, 4},        // A left of B
    {256, 33.5f, -1, 4},   // A below B
    {312, 0, -1, 3},       // A right of B
    {256, -33.5f, -1, 4},  // A above B
};

// A quarter turn that would take piece A out of the well's columns, onto a
// taken cell, or past the top or the bottom of the screen.
bool turnRefused() {
    auto& s = state;
    if (s.orientation == 1 && s.pairCol == 4) return true;
    if (s.orientation == 3 && s.pairCol == -1) return true;
    if (s.orientation == 3 && taken(s.pieceBX + TURN_LEFT_X, s.pieceBY + TURN_LEFT_Y)) return true;
    if (s.orientation == 1 && taken(s.pieceBX + TURN_RIGHT_X, s.pieceBY + TURN_RIGHT_Y)) return true;
    if (s.orientation == 0 && taken(s.pieceBX + TURN_BELOW_X, s.pieceBY + TURN_BELOW_Y)) return true;
    if (s.orientation == 0 && s.pairRow > 10.5f) return true;
    if (s.orientation == 2 && s.pairRow < 1.5f) return true;
    return false;
}

// Piece A where it was last drawn on each page, with the offsets it was drawn with.
void erasePieceAOnBothPages() {
    auto& s = state;
    setPages(0, 1);
    putSprite(s.cellWidth * s.drawnCol0 + s.pieceAOffsetX, s.cellHeight * s.drawnRow0 + s.pieceAOffsetY,
              s.emptyCellSprite);
    setPages(1, 0);
    putSprite(s.cellWidth * s.drawnCol1 + s.pieceAOffsetX, s.cellHeight * s.drawnRow1 + s.pieceAOffsetY,
              s.emptyCellSprite);
}

// A piece's probe two rows below it, on a whole row: the drop would land at once.
bool closeToLanding(float pieceX, float pieceY) {
    return taken(pieceX + DROP_X, pieceY + NEAR_LANDING_Y + state.cellHeight);
}

}  // namespace

void holdPlayKeys() {
    for (int key : PLAY_KEYS) keyStop(key);
}

void releasePlayKeys() {
    for (int key : PLAY_KEYS) keyOn(key);
}

void onLeftKey() {
    auto& s = state;
    holdPlayKeys();
    if (taken(s.pieceAX + MOVE_LEFT_X, s.pieceAY + MOVE_Y) && s.orientation != 2) return;
    if (taken(s.pieceBX + MOVE_LEFT_X, s.pieceBY + MOVE_Y) && s.orientation != 0) return;
    if (s.moveLock == 1) return;
    s.moveLock = 1;
    s.pairCol = s.pairCol - 1;
    if (s.pairCol < s.minPairCol) s.pairCol = s.minPairCol;
    click();
}

void onRightKey() {
    auto& s = state;
    holdPlayKeys();
    if (taken(s.pieceAX + MOVE_RIGHT_X, s.pieceAY + MOVE_Y) && s.orientation != 0) return;
    if (taken(s.pieceBX + MOVE_RIGHT_X, s.pieceBY + MOVE_Y) && s.orientation != 2) return;
    if (s.moveLock == 1) return;
    s.moveLock = 1;
    s.pairCol = s.pairCol + 1;
    if (s.pairCol > s.maxPairCol) s.pairCol = s.maxPairCol;
    click();
}

void onDownKey() {
    holdPlayKeys();
    if (state.moveLock == 1) return;
    dropPair();
}

void onTurnKey() {
    auto& s = state;
    holdPlayKeys();
    if (s.moveLock == 1) return;
    if (turnRefused()) return;
    s.moveLock = 1;
    erasePieceAOnBothPages();
    s.orientation = s.orientation + 1;
    if (s.orientation == 4) s.orientation = 0;
    const OrientationShape& shape = SHAPES[static_cast<int>(s.orientation)];
    s.pieceAOffsetX = shape.offsetX;
    s.pieceAOffsetY = shape.offsetY;
    s.minPairCol = shape.minCol;
    s.maxPairCol = shape.maxCol;
    click();
}

void dropPair() {
    auto& s = state;
    s.moveLock = 1;
    if (closeToLanding(s.pieceAX, s.pieceAY) && s.orientation != 3) return;
    if (closeToLanding(s.pieceBX, s.pieceBY) && s.orientation != 1) return;
    for (;;) {
        computePiecePositions();
        drawPairFrame();
        showDrawnPairFrame();
        if (s.landed == 1) return;
        testLanding();
        if (s.landed == 1) continue;
        s.landedMark = 0;
        if (s.pairRow != static_cast<float>(static_cast<int>(s.pairRow))) s.pairRow = s.pairRow - 0.5f;
        s.pairRow = s.pairRow + 1;
        releasePlayKeys();
        holdPlayKeys();
    }
}

}  // namespace game
