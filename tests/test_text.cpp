// SPDX-License-Identifier: GPL-3.0-or-later
// The text grid: wrapping, full-width characters, scrolling in both modes,
// glyphs drawn into the page, the text dump, the number forms and Shift-JIS.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/shown_screen.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "screen_probe.h"

using namespace platform;

namespace {

const TextCell& cell(int row, int column) { return textState().overlay.cells[row - 1][column - 1]; }

using probe::dot;

// The dots of a text cell's area on a page that have `colour`.
int cellDotsOf(int page, int row, int column, int cells, int colour) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8 * cells; ++x) n += dot(page, 8 * (column - 1) + x, 16 * (row - 1) + y) == colour;
    return n;
}

std::vector<std::string> dumpLines() {
    std::vector<std::string> lines;
    std::string dump = textDumpUtf8(), line;
    for (char c : dump) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    EXPECT_TRUE(line.empty()) << "the dump does not end with a line end";
    return lines;
}

std::string dumpLine(int row) { return dumpLines().at(row - 1); }

int glyphDotCount(const std::string& utf8) {
    std::string b = sj(utf8);
    const uint8_t* rows =
        b.size() == 2 ? glyphDouble(static_cast<uint16_t>(static_cast<uint8_t>(b[0]) << 8 | static_cast<uint8_t>(b[1])))
                      : glyphSingle(static_cast<uint8_t>(b[0]));
    if (!rows) return 0;
    int n = 0;
    for (int i = 0; i < (b.size() == 2 ? 32 : 16); ++i) n += __builtin_popcount(rows[i]);
    return n;
}

}  // namespace

class TextTest : public MachineFixture {};

TEST_F(TextTest, LongTextWrapsPastColumnEighty) {
    std::string text;
    for (int i = 0; i < 98; ++i) text += static_cast<char>('A' + i % 26);
    locate(3, 12);
    printTextNoNewline(text);
    EXPECT_EQ(textState().row, 4);
    EXPECT_EQ(textState().column, 30);
    EXPECT_EQ(dumpLine(3), std::string(11, ' ') + text.substr(0, 69));
    EXPECT_EQ(dumpLine(4), text.substr(69));
    EXPECT_EQ(cell(3, 80).byte, text[68]);
    EXPECT_EQ(cell(4, 1).byte, text[69]);
    printText("");
    EXPECT_EQ(textState().row, 5);
    EXPECT_EQ(textState().column, 1);
}

TEST_F(TextTest, CursorMovesByCellsAndLinesEnd) {
    struct Step {
        const char* what;
        std::function<void()> print;
        int row, column;
    };
    const Step steps[] = {
        {"half-width text", [] { printTextNoNewline("ABC"); }, 10, 8},
        {"full-width text counts two cells each", [] { printTextNoNewline(sj("ＧＯ")); }, 10, 9},
        {"half-width katakana is one cell", [] { printTextNoNewline(sj("･･･")); }, 10, 8},
        {"a line end", [] { printText("AB"); }, 11, 1},
        {"an empty line", [] { printText(""); }, 11, 1},
        {"a number", [] { printNumber(-12); }, 10, 9},
        {"a formatted number ends the line", [] { printFormatted("###", 5); }, 11, 1},
        {"the last column",
         [] {
             locate(10, 80);
             printTextNoNewline("Z");
         },
         11, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        clearScreen();
        locate(10, 5);
        s.print();
        EXPECT_EQ(textState().row, s.row);
        EXPECT_EQ(textState().column, s.column);
    }
}

TEST_F(TextTest, FullWidthCharactersFillTwoCells) {
    locate(2, 5);
    printTextNoNewline(sj("A■B"));
    EXPECT_EQ(cell(2, 5).part, TextCell::SINGLE);
    EXPECT_EQ(cell(2, 6).part, TextCell::LEAD);
    EXPECT_EQ(cell(2, 6).byte, 0x81);
    EXPECT_EQ(cell(2, 7).part, TextCell::TRAIL);
    EXPECT_EQ(cell(2, 7).byte, 0xA1);
    EXPECT_EQ(cell(2, 8).byte, 'B');
    EXPECT_EQ(dumpLine(2), "    A■B");
    // Writing over one half of a full-width character blanks its other half.
    locate(2, 7);
    printTextNoNewline("x");
    EXPECT_EQ(cell(2, 6).part, TextCell::EMPTY);
    EXPECT_EQ(dumpLine(2), "    A xB");
}

// A full-width character is never split across rows: one that would begin in
// column 80 begins the next row, and column 80 keeps what it held.
TEST_F(TextTest, FullWidthCharacterAtColumnEightyStartsTheNextRow) {
    locate(4, 79);
    printTextNoNewline("-");
    printTextNoNewline(sj("★"));
    EXPECT_EQ(cell(4, 80).part, TextCell::EMPTY);
    EXPECT_EQ(cell(5, 1).part, TextCell::LEAD);
    EXPECT_EQ(textState().row, 5);
    EXPECT_EQ(textState().column, 3);
    EXPECT_EQ(dumpLine(5), "★");
    // One that begins in column 79 fits and ends the row.
    locate(7, 79);
    printTextNoNewline(sj("★"));
    EXPECT_EQ(cell(7, 79).part, TextCell::LEAD);
    EXPECT_EQ(cell(7, 80).part, TextCell::TRAIL);
    EXPECT_EQ(textState().row, 8);
    EXPECT_EQ(textState().column, 1);
}

// The cursor never rests past column 80: filling the last cell of a row moves
// it to the next row at once, so a line end after it leaves a row empty, and
// on row 25 the text scrolls as soon as the last cell is written.
TEST_F(TextTest, FillingColumnEightyMovesTheCursorOnAtOnce) {
    const std::string tail = "0123456789";
    struct Case {
        const char* what;
        std::function<void()> print;
        std::vector<std::pair<int, std::string>> lines;  // row, dump line
        int row, column;
    };
    const Case cases[] = {
        {"a full row, its line end, then more text",
         [&] {
             locate(3, 1);
             printText(std::string(80, 'A'));
             printText("NEXT");
         },
         {{1, "TOP"}, {3, std::string(80, 'A')}, {4, ""}, {5, "NEXT"}},
         6,
         1},
        {"text up to column 80 of row 25 scrolls at once",
         [&] {
             locate(25, 71);
             printTextNoNewline(tail);
         },
         {{1, ""}, {24, std::string(70, ' ') + tail}, {25, ""}},
         25,
         1},
        {"and its line end scrolls again",
         [&] {
             locate(25, 71);
             printText(tail);
         },
         {{23, std::string(70, ' ') + tail}, {24, ""}, {25, ""}},
         25,
         1},
        {"a full-width character ending in column 80 of row 25",
         [&] {
             locate(25, 79);
             printTextNoNewline(sj("★"));
         },
         {{1, ""}, {24, std::string(78, ' ') + "★"}, {25, ""}},
         25,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearScreen();
        locate(1, 1);
        printTextNoNewline("TOP");
        c.print();
        for (const auto& [row, line] : c.lines) EXPECT_EQ(dumpLine(row), line) << "row " << row;
        EXPECT_EQ(textState().row, c.row);
        EXPECT_EQ(textState().column, c.column);
    }
}

// The menus rewrite their words on every pass. Writing text over cells that
// already hold exactly it leaves the grid, the cursor and the shown version as
// they are; anything else (another colour, half of a full-width character
// overwritten, the end of the row, the bitmap mode) writes as usual.
TEST_F(TextTest, RewritingTheSameTextChangesNothingShown) {
    struct Case {
        const char* what;
        int column;
        std::string before;  // written first at `column`, in colour 7
        int colour;          // the colour of the rewrite
        std::string text;    // the rewrite, at `column` again
        bool unchanged;
    };
    const std::string normal = sj("ＮＯＲＭＡＬ");
    const Case cases[] = {
        {"the same full-width word", 31, normal, 7, normal, true},
        {"the same half-width line", 33, "LEVEL 3 ", 7, "LEVEL 3 ", true},
        {"the start of what is there", 33, "LEVEL 3 ", 7, "LEVEL", true},
        {"a lone lead byte at the end", 10, "AB\x82", 7, "AB\x82", true},
        {"another colour", 31, normal, 6, normal, false},
        {"one letter different", 33, "LEVEL 3 ", 7, "LEVEL 5 ", false},
        {"shifted by one cell", 31, normal, 7, " " + normal, false},
        {"its first full-width letter", 31, normal, 7, std::string("\x82\x6d"), true},
        {"the trail half of a full-width character", 32, "", 7, "\x6d", false},
        {"up to column 80", 75, "ABCDEF", 7, "ABCDEF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetText();
        locate(12, 31);
        printTextNoNewline(normal);
        setTextColour(7);
        locate(12, c.column);
        printTextNoNewline(c.before);
        setTextColour(c.colour);
        locate(12, c.column);
        const TextGrid before = textState().overlay;
        const uint64_t version = display().shownVersion;
        printTextNoNewline(c.text);
        const bool same = std::memcmp(&before, &textState().overlay, sizeof before) == 0;
        EXPECT_EQ(display().shownVersion == version, c.unchanged);
        // Unchanged or not, the grid and the cursor end as a full write leaves them.
        if (c.unchanged) {
            EXPECT_TRUE(same);
        }
        const int end = c.column + static_cast<int>(c.text.size());
        EXPECT_EQ(textState().column, end > 80 ? end - 80 : end);
        EXPECT_EQ(textState().row, end > 80 ? 13 : 12);
    }
    // Bitmap text is drawn again: the page under its record may have been drawn over.
    setScreenMode(MODE_BITMAP_TEXT);
    locate(3, 1);
    printTextNoNewline("AB");
    fillBox(0, 32, 15, 47, 0);
    const uint64_t version = display().shownVersion;
    locate(3, 1);
    printTextNoNewline("AB");
    EXPECT_GT(display().shownVersion, version);
    EXPECT_GT(cellDotsOf(0, 3, 1, 2, 7), 0);
}

// A rewrite once found to change nothing is remembered; whatever touches the
// cells since (a write over them, a wrap onto them, a scroll, a clear, another
// text at the same place) makes the next rewrite write again.
TEST_F(TextTest, ARememberedRewriteIsWrittenAgainOnceItsCellsChanged) {
    const std::string normal = sj("ＮＯＲＭＡＬ");
    struct Case {
        const char* what;
        int row;
        std::function<void()> meanwhile;
        bool unchanged;
    };
    const Case cases[] = {
        {"nothing", 12, [] {}, true},
        {"a cursor move and a colour change elsewhere", 12,
         [] {
             locate(3, 3);
             setTextColour(5);
         },
         true},
        {"the same text elsewhere", 12,
         [&] {
             locate(13, 31);
             printTextNoNewline(normal);
         },
         true},
        {"one letter over it in another colour", 12,
         [&] {
             setTextColour(6);
             locate(12, 33);
             printTextNoNewline(sj("Ｏ"));
         },
         false},
        {"half of its first letter overwritten", 12,
         [] {
             locate(12, 32);
             printTextNoNewline("x");
         },
         false},
        {"a long line wrapped past column 80 onto it", 12,
         [] {
             locate(11, 75);
             printTextNoNewline(std::string(40, 'z'));
         },
         false},
        {"a full-width letter pushed from column 80 onto it", 12,
         [&] {
             locate(11, 80);
             printTextNoNewline(std::string(30, '\x82') + "\x6d");
         },
         false},
        {"a scroll at row 25", 25,
         [] {
             locate(25, 1);
             printText("");
         },
         false},
        {"the overlay cleared", 12, [] { clearOverlayText(); }, false},
        {"the text layer reset", 12, [] { resetText(); }, false},
        {"another text at its place and the cursor back", 12,
         [] {
             locate(12, 31);
             printTextNoNewline("NORMAL");
         },
         false},
        {"a text at a place seventeen cells on", 12,
         [&] {
             locate(12, 48);
             printTextNoNewline(normal);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetText();
        for (int pass = 0; pass < 2; ++pass) {  // the second rewrite is remembered as unchanged
            setTextColour(7);
            locate(c.row, 31);
            printTextNoNewline(normal);
        }
        c.meanwhile();
        setTextColour(7);
        locate(c.row, 31);
        const uint64_t version = display().shownVersion;
        printTextNoNewline(normal);
        EXPECT_EQ(display().shownVersion == version, c.unchanged);
        EXPECT_EQ(textState().row, c.row);
        EXPECT_EQ(textState().column, 31 + static_cast<int>(normal.size()));
        // The word is there whole, in its colour, as a full write leaves it.
        for (size_t i = 0; i < normal.size(); ++i) {
            const TextCell& got = cell(c.row, 31 + static_cast<int>(i));
            EXPECT_EQ(got.byte, static_cast<uint8_t>(normal[i])) << i;
            EXPECT_EQ(got.colour, 7) << i;
            EXPECT_EQ(got.part, i % 2 == 0 ? TextCell::LEAD : TextCell::TRAIL) << i;
        }
        EXPECT_EQ(cell(c.row, 43).part, TextCell::EMPTY);
    }
    // A rewrite remembered on the overlay is still drawn in the bitmap mode.
    resetText();
    for (int pass = 0; pass < 2; ++pass) {
        locate(12, 31);
        printTextNoNewline(normal);
    }
    setScreenMode(MODE_BITMAP_TEXT);
    locate(12, 31);
    printTextNoNewline(normal);
    EXPECT_GT(cellDotsOf(0, 12, 31, 12, 7), 0);
}

TEST_F(TextTest, OverlayTextScrollsAtRowTwentyFiveAndLeavesGraphicsAlone) {
    for (int r = 1; r <= 25; ++r) {
        locate(r, 1);
        printTextNoNewline("row" + std::to_string(r));
    }
    fillBox(0, 384, 639, 399, 5);
    locate(25, 10);
    printText("end");
    EXPECT_EQ(textState().row, 25);
    EXPECT_EQ(textState().column, 1);
    auto lines = dumpLines();
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "row2");
    EXPECT_EQ(lines[23], "row25    end");
    EXPECT_EQ(lines[24], "");
    EXPECT_EQ(dot(0, 0, 399), 5);  // the picture did not move
    EXPECT_EQ(dot(0, 0, 383), 0);
    // Text wrapping off the last row scrolls too.
    locate(25, 75);
    printTextNoNewline("0123456789");
    EXPECT_EQ(dumpLine(24), std::string(74, ' ') + "012345");
    EXPECT_EQ(dumpLine(25), "6789");
}

TEST_F(TextTest, OverlayTextSurvivesDrawingAndPageChanges) {
    locate(1, 1);
    printTextNoNewline("SCORE");
    std::string before = textDumpUtf8();
    fillBox(0, 0, 639, 399, 3);
    setPages(1, 1);
    clearScreen();  // the other page's clear empties the layer as well
    EXPECT_EQ(dumpLine(1), "");
    locate(1, 1);
    printTextNoNewline("SCORE");
    setPages(0, 0);
    drawLine(0, 0, 639, 399, 2);
    EXPECT_EQ(textDumpUtf8(), before);
}

TEST_F(TextTest, BitmapScrollMovesTheActivePageUp) {
    setScreenMode(MODE_BITMAP_TEXT, 1, 1);
    drawLine(0, 390, 639, 390, 5);  // the picture to be moved
    drawLine(0, 10, 639, 10, 4);    // scrolled off the top early
    setPages(0, 1);
    drawLine(0, 390, 639, 390, 6);  // the other page
    setPages(1, 1);
    for (int i = 0; i < 23; ++i) {
        locate(25, 1);
        printText("");
    }
    for (int x : {0, 320, 639}) EXPECT_EQ(dot(1, x, 390 - 368), 5);
    EXPECT_EQ(dot(1, 0, 390), 0);
    int fours = 0, fives = 0;
    for (int i = 0; i < PAGE_DOTS; ++i) {
        fours += display().pages[1][i] == 4;
        fives += display().pages[1][i] == 5;
    }
    EXPECT_EQ(fours, 0);
    EXPECT_EQ(fives, 640);
    EXPECT_EQ(dot(0, 0, 390), 6);
}

TEST_F(TextTest, BitmapTextIsDrawnIntoThePageAndScrollsWithIt) {
    setScreenMode(MODE_BITMAP_TEXT);
    fillBox(0, 0, 639, 399, 3);
    setTextColour(14);
    locate(24, 2);
    printText(sj("■A"));
    EXPECT_GT(cellDotsOf(0, 24, 2, 2, 14), 100);  // the full-width square
    EXPECT_GT(cellDotsOf(0, 24, 4, 1, 14), 10);   // the letter
    // The glyph's background is colour 0, the rest of the picture stays.
    EXPECT_EQ(cellDotsOf(0, 24, 2, 3, 14) + cellDotsOf(0, 24, 2, 3, 0), 3 * 8 * 16);
    EXPECT_EQ(cellDotsOf(0, 24, 5, 1, 3), 8 * 16);
    EXPECT_EQ(dumpLine(24), " ■A");
    locate(25, 1);
    printText("");
    EXPECT_GT(cellDotsOf(0, 23, 2, 2, 14), 100);
    EXPECT_EQ(cellDotsOf(0, 24, 2, 2, 14), 0);
    EXPECT_EQ(dumpLine(23), " ■A");
    EXPECT_EQ(dumpLine(24), "");
    // The bottom 16 dot rows are cleared to 0.
    EXPECT_EQ(cellDotsOf(0, 25, 1, 80, 0), 80 * 8 * 16);
}

TEST_F(TextTest, BitmapTextDumpFollowsTheShownPage) {
    setScreenMode(MODE_BITMAP_TEXT, 1, 0);
    locate(3, 4);
    printText("ON PAGE ONE");
    EXPECT_EQ(dumpLine(3), "");  // page 0 is shown
    setPages(0, 1);
    EXPECT_EQ(dumpLine(3), "   ON PAGE ONE");
    clearScreen();  // page 0: page 1 keeps its text
    EXPECT_EQ(dumpLine(3), "   ON PAGE ONE");
    setPages(1, 1);
    clearScreen();
    EXPECT_EQ(dumpLine(3), "");
}

TEST_F(TextTest, TextDumpHasTwentyFiveLinesWithoutTrailingSpaces) {
    locate(1, 1);
    printText("  A  ");
    locate(25, 3);
    printTextNoNewline(sj("ＧＯ　"));
    auto lines = dumpLines();
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "  A");
    EXPECT_EQ(lines[24], "  ＧＯ　");  // the full-width space is a character, not padding
    for (int i = 1; i < 24; ++i) EXPECT_EQ(lines[i], "");
}

TEST_F(TextTest, TextColourRangeDependsOnTheMode) {
    EXPECT_NO_THROW(setTextColour(31));
    EXPECT_THROW(setTextColour(32), ProgramError);
    EXPECT_THROW(setTextColour(-1), ProgramError);
    setScreenMode(MODE_BITMAP_TEXT);
    EXPECT_NO_THROW(setTextColour(15));
    EXPECT_THROW(setTextColour(16), ProgramError);
    EXPECT_THROW(locate(26, 1), ProgramError);
    EXPECT_THROW(locate(1, 81), ProgramError);
    EXPECT_THROW(locate(0, 1), ProgramError);
}

TEST_F(TextTest, OverlayColoursAreFixedAndReverseFillsTheCell) {
    fillBox(0, 0, 639, 399, 8);
    setPalette(2, 0x123);  // the overlay layer does not use the palette
    setTextColour(2);
    locate(1, 1);
    printTextNoNewline("A");
    setTextColour(12);  // reverse red
    printTextNoNewline(" ");
    setTextColour(22);  // blinking yellow, shown steady
    printTextNoNewline("A");
    std::vector<uint32_t> rgb;
    composeFrame(rgb);
    auto count = [&](int column, uint32_t colour) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) n += rgb[y * SCREEN_WIDTH + 8 * (column - 1) + x] == colour;
        return n;
    };
    const uint32_t grey = 0x777777;
    EXPECT_GT(count(1, 0x00FF00), 10);
    EXPECT_EQ(count(1, 0x00FF00) + count(1, grey), 128);
    EXPECT_EQ(count(2, 0xFF0000), 128);
    EXPECT_EQ(count(3, 0xFFFF00), count(1, 0x00FF00));
    EXPECT_EQ(count(4, grey), 128);
}

// Every code of the layer: the ink of codes 0 to 7, reverse video from 8, and
// the same again from 16 (blinking), whatever the palette holds.
TEST_F(TextTest, EveryOverlayColourCodeShowsItsFixedColour) {
    const uint32_t inks[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    const uint32_t grey = 0x777777;
    fillBox(0, 0, 639, 399, 8);
    for (int code = 1; code < 8; ++code) setPalette(code, 0x123);
    for (int code = 0; code < 32; ++code) {
        setTextColour(code);
        locate(1 + code / 16 * 2, 1 + code % 16 * 2);
        printTextNoNewline("A");
    }
    std::vector<uint32_t> rgb;
    composeFrame(rgb);
    const int glyphDots = glyphDotCount("A");
    ASSERT_GT(glyphDots, 10);
    for (int code = 0; code < 32; ++code) {
        SCOPED_TRACE(code);
        const int x0 = 8 * (code % 16 * 2), y0 = 16 * (code / 16 * 2);
        int ink = 0, background = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                uint32_t dot = rgb[(y0 + y) * SCREEN_WIDTH + x0 + x];
                ink += dot == inks[code & 7];
                background += dot == grey;
            }
        if ((code & 15) < 8) {
            EXPECT_EQ(ink, glyphDots);
            EXPECT_EQ(background, 128 - glyphDots);
        } else {
            EXPECT_GE(ink, 128 - glyphDots);  // the cell is filled with the ink around the glyph
            EXPECT_EQ(background, 0);
        }
    }
}

// --- number forms ---------------------------------------------------------------

TEST_F(TextTest, NumberDisplayForms) {
    struct Case {
        float value;
        const char* display;
    };
    const Case cases[] = {
        {3, " 3 "},
        {0, " 0 "},
        {-5, "-5 "},
        {0.5f, " .5 "},
        {-0.25f, "-.25 "},
        {95.5f, " 95.5 "},
        {1000, " 1000 "},
        {9999999, " 9999999 "},
        {10000000, " 1E+07 "},
        {-10000000, "-1E+07 "},
        {123456789.0f, " 1.234568E+08 "},
        {1.0f / 3, " .3333333 "},
        {2.0f / 3, " .6666667 "},
        {1234.5678f, " 1234.568 "},
        {0.05f, " .05 "},
        // Fractions stay in plain form however small; only large values take an exponent.
        {1.0f / 30, " .03333334 "},
        {0.001f, " .001 "},
        {-1e-8f, "-.00000001 "},
        {1.5e-5f, " .000015 "},
        {100.1f, " 100.1 "},
        // The edges of the whole-number form put together in place.
        {-0.0f, " 0 "},
        {10, " 10 "},
        {-9999999, "-9999999 "},
        {8388607.5f, " 8388608 "},
        {-2.5f, "-2.5 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberDisplayForm(c.value), c.display) << c.value;
        std::string plain = c.display;
        plain = plain.substr(plain[0] == ' ' ? 1 : 0);
        plain.pop_back();
        EXPECT_EQ(numberPlainForm(c.value), plain) << c.value;
    }
}

TEST_F(TextTest, FormattedFieldsRoundAndRightAlign) {
    struct Case {
        const char* format;
        float value;
        const char* field;
    };
    const Case cases[] = {
        {"#######", 0, "      0"},
        {"##", 10, "10"},
        {"###", 0, "  0"},
        {"#####", 12, "   12"},
        {"#######", 3000, "   3000"},
        {"##", 100, "%100"},
        {"#######", 12345678, "%12345678"},
        {"###", 2.5f, "  3"},
        {"###", 2.4f, "  2"},
        {"###", -3, " -3"},
        {"##", -10, "%-10"},
        {"##", -0.3f, " 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(formattedField(c.format, c.value), c.field) << c.format << " " << c.value;
    EXPECT_THROW(formattedField("#.#", 1), ProgramError);
}

// What a remembered rewrite is remembered by: its place (two places 64 cells
// apart share a memory), its colour and its bytes.
TEST_F(TextTest, ARememberedRewriteIsNotTakenForAnother) {
    for (int pass = 0; pass < 2; ++pass) {
        locate(13, 15);
        printTextNoNewline("ABCD");
    }
    locate(12, 31);  // 64 cells before
    printTextNoNewline("ABCD");
    EXPECT_EQ(dumpLine(12), std::string(30, ' ') + "ABCD");
    setTextColour(5);
    locate(13, 15);
    printTextNoNewline("ABCD");
    EXPECT_EQ(cell(13, 15).colour, 5);
    EXPECT_EQ(cell(13, 18).colour, 5);
    locate(13, 15);
    printTextNoNewline("ABCE");
    EXPECT_EQ(dumpLine(13), std::string(14, ' ') + "ABCE");
}

// The form of the number last shown is kept: each number shown, after the same
// one or another, appears in its own form.
TEST_F(TextTest, ANumberShownAgainOrAnotherShowsItsOwnForm) {
    for (float value : {3.0f, 3.0f, 5.0f, -5.0f, 0.0f, -0.0f, 0.5f, 3.0f, 1e7f, 3.0f}) {
        SCOPED_TRACE(value);
        locate(10, 1);
        printTextNoNewline(std::string(20, ' '));
        locate(10, 1);
        printNumber(value);
        std::string form = numberDisplayForm(value);
        while (form.back() == ' ') form.pop_back();
        EXPECT_EQ(dumpLine(10), form);
    }
}

TEST_F(TextTest, PrintedNumbersLandInTheGrid) {
    locate(10, 28);
    printNumber(1);
    printTextNoNewline("st");
    printNumber(3000);
    printText("");
    EXPECT_EQ(dumpLine(10), std::string(27, ' ') + " 1 st 3000");
    locate(12, 17);
    printFormatted("#######", 0);
    EXPECT_EQ(dumpLine(12), std::string(16, ' ') + "      0");
    EXPECT_EQ(textState().row, 13);
}

// --- Shift-JIS and glyphs ----------------------------------------------------------

TEST_F(TextTest, SymbolsTheGameShowsHaveRealGlyphs) {
    for (const char* symbol : {"■", "▲", "△", "★", "←", "→", "↓", "Ａ", "０", "　"}) {
        SCOPED_TRACE(symbol);
        std::string b = sj(symbol);
        ASSERT_EQ(b.size(), 2u);
        if (std::string(symbol) == "　") {
            EXPECT_EQ(glyphDotCount(symbol), 0);  // the full-width space is blank
        } else {
            EXPECT_GT(glyphDotCount(symbol), 10);
        }
    }
    // Every full-width letter, digit and sign of the game's texts, names and dates.
    std::string wide = sj("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ０１２３４５６７８９！？（）＿");
    ASSERT_EQ(wide.size() % 2, 0u);
    for (size_t i = 0; i < wide.size(); i += 2) {
        const std::string one = sjisToUtf8(wide.substr(i, 2));
        SCOPED_TRACE(one);
        EXPECT_GT(glyphDotCount(one), 10);
    }
    // Every printable single-byte character: names and numbers may hold any of them.
    for (int c = 0x21; c < 0x7F; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GT(glyphDotCount(std::string(1, static_cast<char>(c))), 1);
    }
    for (const char* symbol : {"･", "A", "#", "["}) {
        SCOPED_TRACE(symbol);
        ASSERT_EQ(sj(symbol).size(), 1u);
        EXPECT_GT(glyphDotCount(symbol), 1);
    }
    EXPECT_EQ(sj("･"), "\xA5");
    // Different symbols have different shapes.
    std::string up = sj("▲"), down = sj("↓");
    const uint8_t* a = glyphDouble(static_cast<uint16_t>(0x81 << 8 | static_cast<uint8_t>(up[1])));
    const uint8_t* b = glyphDouble(static_cast<uint16_t>(0x81 << 8 | static_cast<uint8_t>(down[1])));
    ASSERT_TRUE(a && b);
    EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
}

TEST_F(TextTest, GlyphLookupUsesTheJisRowAndCell) {
    // Pairs at the edges of the two-rows-per-lead-byte arithmetic all exist.
    for (uint16_t code : {0x8140, 0x817E, 0x8180, 0x819E, 0x819F, 0x81FC, 0x824F, 0x889F, 0x9FFC, 0xE040, 0xEAA4}) {
        SCOPED_TRACE(code);
        EXPECT_GE(sjisCharToUnicode(code), 0);
        if (code != 0x8140) {
            EXPECT_NE(glyphDouble(code), nullptr);
        }
    }
    // Not Shift-JIS pairs at all.
    for (uint16_t code : {0x817F, 0x8130, 0x81FD, 0xA0A0, 0xF9FC}) EXPECT_EQ(glyphDouble(code), nullptr) << code;
    // Glyphs of known shape from each part of the arithmetic: an odd row before
    // and after the 0x7F gap, an even row, a kanji row.
    struct Shape {
        const char* utf8;
        int minRows, maxRows, minColumns, maxColumns, minDots;
    };
    const Shape shapes[] = {
        {"ー", 1, 2, 10, 16, 10},    // a level bar
        {"｜", 14, 16, 1, 1, 14},    // an upright bar
        {"＝", 2, 4, 10, 16, 20},    // two level bars
        {"■", 14, 16, 14, 16, 190},  // a solid block
        {"一", 1, 2, 12, 16, 12},    // the kanji one
    };
    for (const auto& sh : shapes) {
        SCOPED_TRACE(sh.utf8);
        std::string b = sj(sh.utf8);
        const uint8_t* g =
            glyphDouble(static_cast<uint16_t>(static_cast<uint8_t>(b[0]) << 8 | static_cast<uint8_t>(b[1])));
        ASSERT_NE(g, nullptr);
        int rows = 0, columnBits = 0, dots = 0;
        for (int y = 0; y < 16; ++y) {
            int bits = g[2 * y] << 8 | g[2 * y + 1];
            rows += bits != 0;
            columnBits |= bits;
            dots += __builtin_popcount(bits);
        }
        const int columns = __builtin_popcount(columnBits);
        EXPECT_GE(rows, sh.minRows);
        EXPECT_LE(rows, sh.maxRows);
        EXPECT_GE(columns, sh.minColumns);
        EXPECT_LE(columns, sh.maxColumns);
        EXPECT_GE(dots, sh.minDots);
    }
    // Neighbouring codes on either side of the 0x7F gap are different glyphs.
    EXPECT_NE(std::string(glyphDouble(0x817E), glyphDouble(0x817E) + 32),
              std::string(glyphDouble(0x8180), glyphDouble(0x8180) + 32));
}

TEST_F(TextTest, ShiftJisConversionBothWays) {
    struct Case {
        const char* utf8;
        std::string sjis;
    };
    const Case cases[] = {
        {"PUFFY_WORLD", "PUFFY_WORLD"},
        {"ＧＯ", "\x82\x66\x82\x6E"},
        {"■", "\x81\xA1"},
        {"[ESC] ･･･ EXIT", "[ESC] \xA5\xA5\xA5 EXIT"},
        {"Ａ", "\x82\x60"},
        {"亜", "\x88\x9F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sj(c.utf8), c.sjis) << c.utf8;
        EXPECT_EQ(sjisToUtf8(c.sjis), c.utf8) << c.utf8;
    }
    EXPECT_EQ(sjisToUtf8("\x81\x7F"), "\xEF\xBF\xBD");   // not a character
    EXPECT_THROW(sj("\xF0\x9F\x98\x80"), ProgramError);  // no Shift-JIS form
    EXPECT_THROW(sj("\xE3\x81"), ProgramError);          // cut-off UTF-8
    EXPECT_TRUE(isSjisLeadByte(0x81));
    EXPECT_TRUE(isSjisLeadByte(0xE0));
    EXPECT_FALSE(isSjisLeadByte(0xA5));
    EXPECT_FALSE(isSjisLeadByte('A'));
}

// Key loops convert the same few texts on every pass: repeated, interleaved
// with more texts than are kept, and after a failure, each gives its own form.
TEST_F(TextTest, RepeatedShiftJisConversionsGiveTheSameForms) {
    const struct {
        const char* utf8;
        std::string sjis;
    } cases[] = {
        {"\u25B3", "\x81\xA2"}, {"\u25B2", "\x81\xA3"}, {"  ", "  "}, {"", ""}, {"\u25B3 ", "\x81\xA2 "}, {"A", "A"},
        {"\uFF21", "\x82\x60"},
    };
    const int orders[][9] = {{0, 1, 0, 1, 2, 0, 1, 2, 3}, {4, 0, 5, 1, 6, 2, 4, 0, 3}, {6, 5, 4, 3, 2, 1, 0, 6, 0}};
    for (const auto& order : orders) {
        for (int i : order) {
            EXPECT_EQ(sj(cases[i].utf8), cases[i].sjis) << cases[i].utf8;
            EXPECT_THROW(sj("\xF0\x9F\x98\x80"), ProgramError);  // a failure is never kept
        }
    }
}
