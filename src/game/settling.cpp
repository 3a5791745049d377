// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces falling into the gaps below them: the last pair's two pieces one
// after the other, and every column closed at the end of a clearing pass.
#include "game/game.h"
#include "platform/display.h"
#include "platform/sound.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

// One piece falls a whole row per step, drawn on both pages at every step,
// until the cell below it is taken (below the window the colour is -1, so the
// floor stops it). Both pieces share the pair's row: piece B's fall starts
// from the row piece A reached, and the erase is at the place last drawn.
void settle(const float& x, const float& y, float offsetX, float offsetY, const Sprite& image) {
    while (pointColour(x + 25, y + 40) == EMPTY_CELL) {
        state.pairRow += 1;
        state.pieceAY = state.cellHeight * state.pairRow + state.pieceAOffsetY;
        state.pieceBY = state.cellHeight * state.pairRow + state.pieceBOffsetY;
        for (state.pageFlag = 0; state.pageFlag <= 1; state.pageFlag += 1) {
            int page = static_cast<int>(state.pageFlag);
            setPages(page, 1 - page);
            putSprite(state.cellWidth * state.drawnCol1 + offsetX, state.cellHeight * state.drawnRow1 + offsetY,
                      state.emptyCellSprite);
            putSprite(x, y, image);
        }
        state.drawnRow1 = state.pairRow;
        state.drawnCol1 = state.pairCol;
    }
}

// The rising run of tones that goes with every shift of a column.
void collapseTones() {
    for (int f = 100; f <= 500; f += 20) sound(static_cast<float>(f), 0.1f);
}

}  // namespace

void settlePieces() {
    settle(state.pieceAX, state.pieceAY, state.pieceAOffsetX, state.pieceAOffsetY, pieceImage(state.pairImageA));
    if (state.settleAOnly == 1) return;
    settlePieceB();
}

void settlePieceB() {
    settle(state.pieceBX, state.pieceBY, state.pieceBOffsetX, state.pieceBOffsetY, pieceImage(state.pairImageB));
}

void collapseColumns() {
    for (int x = 1; x <= 6; ++x) {
        bool pieceSeen = false;
        for (int y = 1; y <= 12; ++y) {
            state.drawColour = state.board[x][y];
            if (state.drawColour != EMPTY_CELL) pieceSeen = true;
            if (!pieceSeen || state.drawColour != EMPTY_CELL) continue;
            // Everything from the top of the column down to this empty cell
            // moves one row lower; the snapshot is not updated, so a gap of k
            // cells takes k shifts, one per empty cell.
            float left = (x - 1) * 56.0f + 200;
            for (state.pageFlag = 0; state.pageFlag <= 1; state.pageFlag += 1) {
                int page = static_cast<int>(state.pageFlag);
                setPages(page, 1 - page);
                state.columnStrip = getSprite(left, (y - 1) * 33.5f - 3, x * 56.0f + 200, 2);
                putSprite(left, 33.5f + 2, state.columnStrip);
                // The strip starts below the well's top edge, so the top cell
                // keeps its old dots; a piece there would stay and also move
                // down, one copy more with every shift.
                putSprite(left, 0, state.emptyCellSprite);
                if (page == 0) collapseTones();
            }
        }
    }
}

}  // namespace game
