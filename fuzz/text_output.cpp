// SPDX-License-Identifier: GPL-3.0-or-later
// Shift-JIS text output of arbitrary bytes at any cursor position, colour and
// text mode. Whatever the bytes, the cursor stays on the grid, no cell holds
// half a full-width character, the text dump reads, and overlay text never
// touches the graphics pages.
#include <algorithm>
#include <cstring>

#include "fuzz_machine.h"
#include "platform/display.h"
#include "platform/text_layer.h"

namespace {

void checkGrid(const platform::TextGrid& grid) {
    using platform::TextCell;
    for (int r = 0; r < platform::TEXT_ROWS; ++r)
        for (int c = 0; c < platform::TEXT_COLUMNS; ++c) {
            const TextCell& cell = grid.cells[r][c];
            if (cell.part == TextCell::LEAD)
                fuzz::require(platform::fullWidthCodeAt(grid, r, c) != 0, "a lead byte has its trail byte");
            if (cell.part == TextCell::TRAIL)
                fuzz::require(c > 0 && platform::fullWidthCodeAt(grid, r, c - 1) != 0,
                              "a trail byte has its lead byte");
        }
}

bool pageBlank(int page) {
    static const uint8_t blank[platform::PAGE_DOTS] = {};
    return std::memcmp(platform::display().pages[page], blank, platform::PAGE_DOTS) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool bitmap = data[0] & 1, newline = data[0] & 2, secondPage = data[0] & 4;
    const int row = data[1] % platform::TEXT_ROWS + 1, column = data[2] % platform::TEXT_COLUMNS + 1;
    const int colour = data[3] % (bitmap ? 16 : 32);
    const std::string text = fuzz::bytes(data + 4, size - 4);

    fuzz::freshMachine();
    try {
        if (bitmap) platform::setScreenMode(platform::MODE_BITMAP_TEXT, secondPage, secondPage);
        platform::locate(row, column);
        platform::setTextColour(colour);
        // Twice, so that the second text overwrites halves of the first's characters.
        for (int pass = 0; pass < 2; ++pass) {
            if (newline)
                platform::printText(text);
            else
                platform::printTextNoNewline(text);
        }
    } catch (const platform::ProgramError&) {
        return 0;
    }
    const platform::TextState& t = platform::textState();
    fuzz::require(t.row >= 1 && t.row <= platform::TEXT_ROWS, "the cursor row stays 1 to 25");
    fuzz::require(t.column >= 1 && t.column <= platform::TEXT_COLUMNS, "the cursor column stays 1 to 80");
    checkGrid(t.overlay);
    checkGrid(t.bitmap[0]);
    checkGrid(t.bitmap[1]);
    const std::string dump = platform::textDumpUtf8();
    fuzz::require(std::count(dump.begin(), dump.end(), '\n') == platform::TEXT_ROWS, "the dump has 25 lines");
    if (bitmap)
        fuzz::require(pageBlank(!secondPage), "bitmap text draws on the active page only");
    else
        fuzz::require(pageBlank(0) && pageBlank(1), "overlay text draws no dots");
    return 0;
}
