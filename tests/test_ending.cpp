// SPDX-License-Identifier: GPL-3.0-or-later
// The closing text and the end of the program, from the title, from play and
// from the STOP key.
#include <string>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/text_layer.h"
#include "screen_probe.h"
#include "screens/screens.h"
#include "shared/state.h"
#include "platform/machine.h"

using namespace platform;
using probe::MS;

namespace {

class EndingTest : public MachineFixture {};

// The first and last columns of a row that are not half-width spaces.
struct Span {
    int first = 0, last = 0;
};
Span textSpan(const TextGrid& grid, int row) {
    std::string bytes = probe::rowBytes(grid, row);
    Span s;
    s.first = static_cast<int>(bytes.find_first_not_of(' ')) + 1;
    s.last = static_cast<int>(bytes.find_last_not_of(' ')) + 1;
    return s;
}

TEST_F(EndingTest, ClosingRowsInTheirColoursAndColumns) {
    int status = -1;
    ASSERT_TRUE(runToEnd(game::showEnding, &status));
    EXPECT_EQ(status, 0);

    auto lines = probe::dumpLines();
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "      　　　　　　　　　  ＰＵＦＦＹ＿ＷＯＲＬＤ");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "                               < Ver.1.25 >");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "                 　ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ");
    for (size_t row = 9; row < lines.size(); ++row) EXPECT_EQ(lines[row], "") << row + 1;

    const TextGrid& text = textState().overlay;
    EXPECT_EQ(probe::columnOf(text, 5, "ＰＵＦＦＹ＿ＷＯＲＬＤ"), 27);
    EXPECT_EQ(probe::columnOf(text, 7, "< Ver.1.25 >"), 32);
    EXPECT_EQ(probe::columnOf(text, 9, "ＶＥＲＹ"), 20);
    const struct { int row, colour; } colours[] = {{3, 6}, {5, 2}, {7, 2}, {9, 3}};
    for (const auto& c : colours)
        EXPECT_EQ(probe::colourAt(text, c.row, textSpan(text, c.row).first), c.colour) << c.row;
    EXPECT_EQ(display().screenMode, MODE_OVERLAY_TEXT);
}

// Full-width characters naming the year and the project, centred like the name below it.
TEST_F(EndingTest, CreditLineIsFullWidthAndCentred) {
    ASSERT_TRUE(runToEnd(game::showEnding));
    const TextGrid& text = textState().overlay;
    Span credit = textSpan(text, 3);
    int nameFirst = probe::columnOf(text, 5, "ＰＵＦＦＹ＿ＷＯＲＬＤ"), nameLast = nameFirst + 21;
    ASSERT_GT(credit.first, 1);
    for (int column = credit.first; column <= credit.last; column += 2) {
        EXPECT_EQ(text.cells[2][column - 1].part, TextCell::LEAD) << column;
        EXPECT_EQ(text.cells[2][column].part, TextCell::TRAIL) << column;
    }
    std::string line = probe::dumpLines()[2];
    EXPECT_NE(line.find("２０２６"), std::string::npos) << line;
    EXPECT_NE(line.find("ＰＵＦＦＹ＿ＷＯＲＬＤ"), std::string::npos) << line;
    EXPECT_NEAR((credit.first + credit.last) / 2.0, (nameFirst + nameLast) / 2.0, 1.0);
}

// From the title (bitmap text): the change of mode leaves an empty screen.
TEST_F(EndingTest, FromABitmapScreenBothPagesAreCleared) {
    setScreenMode(MODE_BITMAP_TEXT);
    for (int p = 0; p <= 1; ++p) {
        setPages(p, 0);
        fillBox(10, 10, 300, 300, 4);
        locate(20, 5);
        printText("TITLE");
    }
    ASSERT_TRUE(runToEnd(game::showEnding));
    EXPECT_EQ(probe::countDots(0, 0), PAGE_DOTS);
    EXPECT_EQ(probe::countDots(1, 0), PAGE_DOTS);
    EXPECT_EQ(probe::dumpLines()[19], "");
}

// STOP during play: only the page being drawn is cleared, so the well last
// shown stays behind the text.
TEST_F(EndingTest, DuringPlayTheShownPictureStaysBehindTheText) {
    setColourMode(3);
    for (int p = 0; p <= 1; ++p) {
        setPages(p, 1 - p);
        fillBox(200, 0, 400, 399, 9);
    }
    setPages(1, 0);
    ASSERT_TRUE(runToEnd(game::showEnding));
    EXPECT_EQ(probe::countDots(1, 9), 0);
    EXPECT_EQ(probe::countDots(0, 9), 201 * 400);
    EXPECT_NE(probe::dumpLines()[8].find("ＴＨＡＮＫ"), std::string::npos);
}

// The STOP key as the main sequence installs it, pressed on a menu.
TEST_F(EndingTest, StopKeyOnAMenuShowsTheClosingText) {
    const struct {
        const char* screen;
        void (*routine)();
    } menus[] = {{"title", game::showTitle}, {"level select", game::selectLevel}, {"speed select", game::selectSpeed}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.screen);
        HeadlessHost on{"2026-12-21"};
        setHost(&on);
        resetMachine();
        game::clearVariables();
        onKey(KEY_STOP, game::showEnding);
        keyOn(KEY_STOP);
        on.pressAt(500 * MS, "STOP");
        on.endAt(60 * 1000 * MS);
        int status = -1;
        ASSERT_TRUE(runToEnd(m.routine, &status));
        EXPECT_EQ(status, 0);
        EXPECT_LT(on.now(), 3000 * MS);  // not the end of the script
        EXPECT_NE(probe::dumpLines()[8].find("ＴＨＡＮＫ"), std::string::npos);
    }
    setHost(&host);
}

}  // namespace
