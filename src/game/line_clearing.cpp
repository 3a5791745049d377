// SPDX-License-Identifier: GPL-3.0-or-later
// One line-clearing pass: a snapshot of the well's colours from the screen,
// the upright and level lines of four found on it, rewarded and erased, the
// last pair's pieces let down into the gaps, and the columns closed.
#include <cmath>

#include "game/game.h"
#include "platform/display.h"
#include "platform/text_layer.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

// The order in which the colours are searched, so the order of the rewards.
constexpr float SCAN_COLOURS[] = {4, 6, 2, 1, 5};
constexpr int COLUMNS = 6;
constexpr int ROWS = 12;
constexpr int LINE = 4;

// The four cells from (x, y) on, one step of (dx, dy) apart, all of colour c.
bool lineAt(int x, int y, int dx, int dy, float c) {
    if (state.board[x][y] == EMPTY_CELL) return false;
    for (int i = 0; i < LINE; ++i)
        if (state.board[x + i * dx][y + i * dy] != c) return false;
    return true;
}

// The cells into which the last pair's pieces dropped during this pass.
struct Cell {
    int x = 0, y = 0;
};
struct DroppedPieces {
    Cell cells[2];
    int count = 0;
    bool has(int x, int y) const {
        for (int i = 0; i < count; ++i)
            if (cells[i].x == x && cells[i].y == y) return true;
        return false;
    }
};

Cell cellAt(float pieceX, float pieceY) {
    return {static_cast<int>(std::lround((pieceX - 200) / 56)) + 1, static_cast<int>(std::lround(pieceY / 33.5f)) + 1};
}

void eraseLine(int x, int y, int dx, int dy, const DroppedPieces& spare = {}) {
    for (state.pageFlag = 0; state.pageFlag <= 1; state.pageFlag += 1) {
        int page = static_cast<int>(state.pageFlag);
        setPages(page, 1 - page);
        for (int i = 0; i < LINE; ++i)
            if (!spare.has(x + i * dx, y + i * dy))
                putSprite(cellX(x + i * dx), cellY(y + i * dy), state.emptyCellSprite);
    }
}

// Whether the cell at a piece's corner shows that piece: the dot the probe
// reads has the colour the piece's image has at the same place. Testing only
// for "not empty" is not enough: after a collapse, or after the other piece
// has moved the pair's row, another piece may stand there, and settling would
// erase it and draw the pair's piece in its stead.
bool pieceShownAt(const Sprite& image, float x, float y) {
    int seen = pointColour(x + 25, y + 23);
    if (seen == EMPTY_CELL || image.empty()) return false;
    int dx = mapX(x + 25) - mapX(x), dy = mapY(y + 23) - mapY(y);
    // Outside the image there is nothing to compare with; the dot is not empty.
    if (dx < 0 || dy < 0 || dx >= image.width || dy >= image.height) return true;
    return seen == image.dots[static_cast<size_t>(dy) * image.width + dx];
}

// A piece of the last pair whose support an upright line took away drops now,
// before the level lines are erased. Where it lands, the snapshot still shows
// a cell of that upright line, of another colour than the piece (or the piece
// would have been in the line); a level line through that cell must not take
// the piece with it, so the cells it dropped into are returned.
DroppedPieces settleLastPair() {
    DroppedPieces dropped;
    float row = state.pairRow;
    if (pieceShownAt(pieceImage(state.pairImageA), state.pieceAX, state.pieceAY)) {
        state.settleAOnly = 1;
        settlePieces();
        if (state.pairRow != row) dropped.cells[dropped.count++] = cellAt(state.pieceAX, state.pieceAY);
    }
    row = state.pairRow;
    if (pieceShownAt(pieceImage(state.pairImageB), state.pieceBX, state.pieceBY)) {
        state.settleAOnly = 0;
        settlePieceB();
        if (state.pairRow != row) dropped.cells[dropped.count++] = cellAt(state.pieceBX, state.pieceBY);
    }
    state.settleAOnly = 0;
    return dropped;
}

}  // namespace

void readBoard() {
    // In the panel window a well column is 33.5 units wide, like a row.
    setPanelWindow();
    state.cellWidth = 56;
    state.cellHeight = 33.5f;
    setPages(0, 0);
    int x = 1;
    for (float px = 200 + state.cellHeight / 2; px <= 400; px += state.cellHeight, ++x) {
        int y = 1;
        for (float py = 16.666666f; py <= 400; py += 33.333332f, ++y)
            state.board[x][y] = static_cast<float>(pointColour(px, py));
    }
}

void clearLines() {
    readBoard();
    setPlayWindow();

    for (float c : SCAN_COLOURS) {
        state.drawColour = c;
        for (int y = 1; y <= ROWS - LINE + 1; ++y)
            for (int x = 1; x <= COLUMNS; ++x)
                if (lineAt(x, y, 0, 1, c)) {
                    rewardLine(LineKind::Upright);
                    eraseLine(x, y, 0, 1);
                }
    }

    const DroppedPieces dropped = settleLastPair();

    // Still on the first snapshot: a piece that just dropped is seen where it was.
    for (float c : SCAN_COLOURS) {
        state.drawColour = c;
        for (int y = 1; y <= ROWS; ++y)
            for (int x = 1; x <= COLUMNS - LINE + 1; ++x) {
                if (lineAt(x, y, 1, 0, c)) {
                    rewardLine(LineKind::Level);
                    eraseLine(x, y, 1, 0, dropped);
                }
                setTextColour(7);
            }
    }

    readBoard();
    setPlayWindow();
    collapseColumns();

    state.horizontalLinesThisPass = 0;
    state.verticalLinesThisPass = 0;
}

}  // namespace game
