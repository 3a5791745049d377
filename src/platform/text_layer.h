#pragma once
// The 80 x 25 text grid: cursor, text colour, Shift-JIS half- and full-width
// characters, wrapping, scrolling and the two number formats. In bitmap-text
// mode the text is drawn into the active page as dots.
#include <cstdint>
#include <string>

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
    if (lead.part != TextCell::LEAD || c + 1 >= TEXT_COLUMNS || grid.cells[r][c + 1].part != TextCell::TRAIL)
        return 0;
    return static_cast<uint16_t>(lead.byte << 8 | grid.cells[r][c + 1].byte);
}

struct TextState {
    int row = 1;     // 1..25
    int column = 1;  // 1..80
    int colour = 7;
    TextGrid overlay;      // the overlay layer (MODE_OVERLAY_TEXT)
    TextGrid bitmap[2];    // characters drawn into each page in MODE_BITMAP_TEXT, for the text dump
};

const TextState& textState();
void resetText();            // layer emptied, cursor home, colour 7
void clearTextOfPage(int p); // the record of bitmap text of page p (page cleared)
void clearOverlayText();     // the overlay layer emptied (clearScreen in MODE_OVERLAY_TEXT)
void homeCursor();

void locate(int row, int column);
void setTextColour(int colour);
void printText(const std::string& text);
void printTextNoNewline(const std::string& text);
void printNumber(float value);
void printFormatted(const std::string& format, float value);

// " 3 ", "-5 ", " .5 ": the display form of a number.
std::string numberDisplayForm(float value);
// The same without the sign space and the trailing space: "3", "-5", ".5".
std::string numberPlainForm(float value);
// The plain form, with as many more digits as it takes to read back as the
// same value (the plain form itself for every value of 7 digits or fewer).
std::string numberExactForm(float value);
// printFormatted's field: right-aligned, "%" before a value that does not fit.
std::string formattedField(const std::string& format, float value);

// The rows of the text the player sees (overlay layer, or the shown page's
// bitmap text in MODE_BITMAP_TEXT) as UTF-8, trailing spaces removed.
std::string textDumpUtf8();

}  // namespace platform
