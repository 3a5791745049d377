// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text as a record: the characters of the overlay layer and of each page's
// bitmap text, the cursor and the text colour. The display empties it where
// the screen is cleared; the text layer above both writes it.
// Includes nothing of the machine.
#include <cstdint>

namespace platform {

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;

// One cell of a character grid. A full-width character fills two cells: the
// first holds its lead byte (part = LEAD), the second its trail byte (TRAIL).
struct TextCell {
    enum Part : uint8_t { EMPTY, SINGLE, LEAD, TRAIL };
    uint8_t byte = 0;
    uint8_t colour = 7;
    Part part = EMPTY;
};

struct TextGrid {
    TextCell cells[TEXT_ROWS][TEXT_COLUMNS];
};

// The Shift-JIS code of the full-width character whose lead byte is in cell
// [r][c] (counted from 0), or 0 when no whole one starts there.
inline uint16_t fullWidthCodeAt(const TextGrid& grid, int r, int c) {
    const TextCell& lead = grid.cells[r][c];
    if (lead.part != TextCell::LEAD || c + 1 >= TEXT_COLUMNS || grid.cells[r][c + 1].part != TextCell::TRAIL) return 0;
    return static_cast<uint16_t>(lead.byte << 8 | grid.cells[r][c + 1].byte);
}

struct TextState {
    int row = 1;     // 1..25
    int column = 1;  // 1..80
    int colour = 7;
    TextGrid overlay;    // the overlay layer (MODE_OVERLAY_TEXT)
    TextGrid bitmap[2];  // characters drawn into each page in MODE_BITMAP_TEXT, for the text dump
};

const TextState& textState();
void resetTextGrids();        // every grid emptied, cursor home, colour 7
void clearTextOfPage(int p);  // the record of bitmap text of page p (page cleared)
void emptyOverlayGrid();      // the overlay layer's characters (clearScreen in MODE_OVERLAY_TEXT)
void homeCursor();

namespace detail {

extern TextState text;
// Counts every change to any grid's cells (a change of screen mode empties
// them, so it counts too): a rewrite found to leave the cells as they were
// stays so while the count is unchanged.
extern uint64_t gridEdits;

}  // namespace detail

}  // namespace platform
