// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 x 25 text grid: the cursor, the text colour, Shift-JIS characters of
// one and two cells, wrapping, scrolling and printing numbers. In the overlay
// mode characters live in their own grid; in the bitmap mode they are drawn
// into the active page and also noted per page so the text dump can read them.
#include "platform/text_layer.h"

#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/program_exit.h"
#include "platform/sjis.h"
#include "platform/text_grid.h"

namespace platform {

namespace detail {

SameRewrite sameRewrites[SAME_REWRITES];
uint32_t shownNumberBits = 0;  // +0
std::string shownNumberForm = numberDisplayForm(0.0f);

}  // namespace detail

namespace {

using detail::gridEdits;
TextState& t = detail::text;

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;

// The display lives as long as the program: its record is looked up once.
const Display& shownDisplay = display();

bool bitmapMode() { return shownDisplay.screenMode == MODE_BITMAP_TEXT; }

// The grid that records what the cursor writes in the mode in force.
TextGrid& currentGrid() { return bitmapMode() ? t.bitmap[display().activePage] : t.overlay; }

void changedText() {
    if (!bitmapMode() || display().activePage == display().visiblePage) markShownChanged();
}

// Writing over half of a full-width character leaves the other half as a
// lone byte; blank it so the grid never holds half a character.
void breakPair(TextGrid& grid, int r, int c) {
    if (fullWidthCodeAt(grid, r, c)) grid.cells[r][c + 1] = TextCell{};
    if (c > 0 && fullWidthCodeAt(grid, r, c - 1)) grid.cells[r][c - 1] = TextCell{};
}

void setCell(TextGrid& grid, int r, int c, uint8_t byte, TextCell::Part part) {
    ++gridEdits;
    breakPair(grid, r, c);
    grid.cells[r][c] = TextCell{byte, static_cast<uint8_t>(t.colour), part};
}

// A glyph into the active page in the text colour, its background colour 0.
void drawGlyph(int row, int column, const uint8_t* rows, int bytesPerRow) {
    int width = bytesPerRow * CELL_WIDTH;
    int x0 = (column - 1) * CELL_WIDTH, y0 = (row - 1) * CELL_HEIGHT;
    uint8_t* page = pageDots(display().activePage, y0);
    auto ink = static_cast<uint8_t>(t.colour & 15);
    for (int y = 0; y < CELL_HEIGHT; ++y) {
        uint32_t bits = glyphRowBits(rows, bytesPerRow, y);
        uint8_t* line = page + (y0 + y) * SCREEN_WIDTH + x0;
        for (int x = 0; x < width; ++x) line[x] = (bits >> (width - 1 - x)) & 1 ? ink : 0;
    }
}

void scrollGrid(TextGrid& grid) {
    ++gridEdits;
    std::memmove(&grid.cells[0], &grid.cells[1], sizeof(grid.cells[0]) * (TEXT_ROWS - 1));
    for (auto& cell : grid.cells[TEXT_ROWS - 1]) cell = TextCell{};
}

// The whole text area up by one row. In the bitmap mode that is the whole
// active page, pictures included, with the bottom 16 dot rows cleared.
void scrollUp() {
    if (bitmapMode()) {
        uint8_t* page = pageDots(display().activePage);
        std::memmove(page, page + CELL_HEIGHT * SCREEN_WIDTH, (SCREEN_HEIGHT - CELL_HEIGHT) * SCREEN_WIDTH);
        std::memset(page + (SCREEN_HEIGHT - CELL_HEIGHT) * SCREEN_WIDTH, 0, CELL_HEIGHT * SCREEN_WIDTH);
    }
    scrollGrid(currentGrid());
    changedText();
}

void putSingle(uint8_t byte) {
    setCell(currentGrid(), t.row - 1, t.column - 1, byte, TextCell::SINGLE);
    if (bitmapMode()) drawGlyph(t.row, t.column, glyphSingle(byte), 1);
    // The cursor never rests past column 80: writing the last cell of a row
    // moves it to the start of the next.
    if (++t.column > TEXT_COLUMNS) detail::nextRow();
}

void putDouble(uint8_t lead, uint8_t trail) {
    // A full-width character cannot be split across two rows: one that would
    // start in column 80 starts the next row instead, and column 80 stays as it was.
    if (t.column == TEXT_COLUMNS) detail::nextRow();
    TextGrid& grid = currentGrid();
    setCell(grid, t.row - 1, t.column - 1, lead, TextCell::LEAD);
    setCell(grid, t.row - 1, t.column, trail, TextCell::TRAIL);
    if (bitmapMode()) drawGlyph(t.row, t.column, glyphDouble(static_cast<uint16_t>(lead << 8 | trail)), 2);
    t.column += 2;
    if (t.column > TEXT_COLUMNS) detail::nextRow();
}

// True when writing `text` at the cursor in the overlay mode would leave every
// cell as it is and the cursor on its row: the menus rewrite their words on
// every pass of their key loops. (Bitmap text cannot be judged by its record:
// the dots under it may have been drawn over since.)
bool compareCells(const std::string& text) {
    const TextCell* cell = &t.overlay.cells[t.row - 1][t.column - 1];
    const auto colour = static_cast<uint8_t>(t.colour);
    for (size_t i = 0; i < text.size(); ++i, ++cell) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (isSjisLeadByte(b) && i + 1 < text.size()) {
            const auto trail = static_cast<uint8_t>(text[++i]);
            if (cell->part != TextCell::LEAD || cell->byte != b || cell->colour != colour) return false;
            ++cell;
            if (cell->part != TextCell::TRAIL || cell->byte != trail || cell->colour != colour) return false;
        } else if (cell->part != TextCell::SINGLE || cell->byte != b || cell->colour != colour) {
            return false;
        }
    }
    return true;
}

// Overlay text that stays on its row and leaves every cell as it was; one
// short enough is remembered for the inline check.
bool leavesTheCells(const std::string& text) {
    const size_t n = text.size();
    if (bitmapMode() || t.column - 1 + static_cast<int>(n) >= TEXT_COLUMNS) return false;
    if (n == 0) return true;
    if (!compareCells(text)) return false;
    if (n <= sizeof detail::SameRewrite::bytes) {
        detail::SameRewrite& memo = detail::rewriteMemo();
        memo.edits = gridEdits;
        memo.place = detail::placeKey(n);
        std::memcpy(memo.bytes, text.data(), n);
    }
    return true;
}

}  // namespace

namespace detail {

void writeNewText(const std::string& text) {
    if (leavesTheCells(text)) {
        t.column += static_cast<int>(text.size());
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<uint8_t>(text[i]);
        if (isSjisLeadByte(b) && i + 1 < text.size()) {
            putDouble(b, static_cast<uint8_t>(text[i + 1]));
            ++i;
        } else {
            putSingle(b);
        }
    }
    if (!text.empty()) changedText();
}

void nextRowScrolling() { scrollUp(); }

[[noreturn]] void badPlace(int row, int column) {
    fail("locate: row " + std::to_string(row) + ", column " + std::to_string(column) +
         " is outside the 80 x 25 text grid");
}

void setTextColourChecked(int colour) {
    int top = bitmapMode() ? 15 : 31;
    if (colour < 0 || colour > top)
        fail("setTextColour: colour " + std::to_string(colour) + " is outside 0 to " + std::to_string(top));
    text.colour = colour;
}

void formNumber(float value) {
    shownNumberForm = numberDisplayForm(value);
    std::memcpy(&shownNumberBits, &value, sizeof shownNumberBits);
}

}  // namespace detail

namespace {

std::string dumpGrid(const TextGrid& grid) {
    std::string out;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        std::string line;
        for (int c = 0; c < TEXT_COLUMNS; ++c) {
            const TextCell& cell = grid.cells[r][c];
            if (cell.part == TextCell::SINGLE && cell.byte >= 0x20 && cell.byte != 0x7F) {
                appendUtf8(line, sjisCharToUnicode(cell.byte));
            } else if (uint16_t code = fullWidthCodeAt(grid, r, c)) {
                appendUtf8(line, sjisCharToUnicode(code));
                ++c;
            } else {
                line += ' ';
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace

void resetText() {
    resetTextGrids();
    markShownChanged();
}

void clearOverlayText() {
    emptyOverlayGrid();
    markShownChanged();
}

void printFormatted(const std::string& format, float value) {
    detail::writeText(formattedField(format, value));
    detail::nextRow();
    ++detail::events.plainPolls;
    pollEvents();
}

std::string textDumpUtf8() {
    const Display& d = display();
    return dumpGrid(d.screenMode == MODE_BITMAP_TEXT ? t.bitmap[d.visiblePage] : t.overlay);
}

}  // namespace platform
