// SPDX-License-Identifier: GPL-3.0-or-later
// The record of the text: its grids, the cursor and the text colour.
#include "platform/text_grid.h"

namespace platform {

namespace detail {

TextState text;
uint64_t gridEdits = 0;

}  // namespace detail

namespace {

using detail::gridEdits;
TextState& t = detail::text;

void emptyGrid(TextGrid& grid) {
    ++gridEdits;
    for (auto& row : grid.cells)
        for (auto& cell : row) cell = TextCell{};
}

}  // namespace

const TextState& textState() { return t; }

void resetTextGrids() {
    emptyGrid(t.overlay);
    emptyGrid(t.bitmap[0]);
    emptyGrid(t.bitmap[1]);
    t.row = 1;
    t.column = 1;
    t.colour = 7;
}

void clearTextOfPage(int p) { emptyGrid(t.bitmap[p & 1]); }

void emptyOverlayGrid() { emptyGrid(t.overlay); }

void homeCursor() {
    t.row = 1;
    t.column = 1;
}

}  // namespace platform
