// SPDX-License-Identifier: GPL-3.0-or-later
// The speed select: the bar's two scales, the delay count, the saved line,
// and what the screen shows.
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/display.h"
#include "records/records.h"
#include "screen_probe.h"
#include "screens/screens.h"
#include "shared/state.h"
#include "platform/machine.h"

using namespace platform;
using probe::MS;

namespace {

constexpr int64_t KEY_GAP = 2 * MS;

class SpeedSelectTest : public MachineFixture {
protected:
    // Starts the screen on `file`, presses `keys` then RETURN, and records the
    // bar's end after each key.
    std::vector<float> run(HeadlessHost& on, const std::string& file, const std::vector<std::string>& keys) {
        writeFile("PUFFY_S.DAT", file);
        std::vector<float> ends;
        int64_t t = MS;
        for (const auto& k : keys) {
            on.pressAt(t += KEY_GAP, k);
            on.at(t + KEY_GAP / 2, [&ends] { ends.push_back(game::state.speedBar); });
        }
        on.pressAt(t + KEY_GAP, "RETURN");
        on.endAt(t + 10 * 1000 * MS);
        EXPECT_FALSE(runToEnd(game::selectSpeed));
        return ends;
    }

    static std::vector<std::string> presses(const char* key, int n) { return std::vector<std::string>(n, key); }

    // Dots of the bar's middle row, from the frame's left edge to its right edge.
    static std::vector<int> barRow() {
        std::vector<int> row;
        for (int x = mapX(0); x <= mapX(100.1f); ++x) row.push_back(probe::dot(0, x, mapY(10)));
        return row;
    }
};

TEST_F(SpeedSelectTest, GoingRightTheBarEndsAtHalvesThenAtTheFullBar) {
    std::vector<float> expected;
    for (int k = 1; k <= 18; ++k) expected.push_back(0.5f + 5 * k);  // 5.5 ... 90.5
    expected.push_back(100);                                         // 95.5 becomes 100
    expected.push_back(100);                                         // and stays there
    EXPECT_EQ(run(host, "20,.5,100\r\n", presses("RIGHT", 20)), expected);
    EXPECT_EQ(game::state.delayCount, 1);
    EXPECT_EQ(readFile("PUFFY_S.DAT"), "1,100,100\r\n");
}

TEST_F(SpeedSelectTest, GoingLeftTheBarEndsAtFivesThenAtTheShortestBar) {
    std::vector<float> expected;
    for (int k = 1; k <= 18; ++k) expected.push_back(100.0f - 5 * k);  // 95 ... 10
    expected.push_back(0.5f);                                          // 5 becomes .5
    expected.push_back(0.5f);
    EXPECT_EQ(run(host, "0,100,100\r\n", presses("LEFT", 20)), expected);
    EXPECT_EQ(game::state.delayCount, 19);
    EXPECT_EQ(readFile("PUFFY_S.DAT"), "19,.5,100\r\n");
}

// What RETURN saves after a few keys, including values that a file can hold
// off both scales; the factor is never touched.
TEST_F(SpeedSelectTest, ReturnSavesTheSettingOnScreen) {
    const struct {
        const char* file;
        std::vector<std::string> keys;
        const char* saved;
    } cases[] = {
        {"8,65,100\r\n", {}, "8,65,100\r\n"},
        {"8,65,100\r\n", {"ESC", "A", "SPACE", "UP", "DOWN"}, "8,65,100\r\n"},
        {"8,65,100\r\n", {"LEFT"}, "9,60,100\r\n"},
        {"8,65,150\r\n", {"LEFT"}, "9,60,150\r\n"},
        {"8,65,100\r\n", {"RIGHT", "RIGHT", "LEFT"}, "7,70,100\r\n"},
        {"1,95,100\r\n", {"RIGHT"}, "0,100,100\r\n"},
        {"5,37,100\r\n", presses("RIGHT", 14), "-8,102,100\r\n"},
        {"5,37,100\r\n", presses("LEFT", 9), "13,-3,100\r\n"},
        {"0,0,0\r\n", {"LEFT"}, "0,0,0\r\n"},
        {"3,1,100\r\n", {"LEFT"}, "3,1,100\r\n"},
        {"0,0,0\r\n", {"RIGHT"}, "-1,5,0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + testing::PrintToString(c.keys));
        HeadlessHost on{"2026-12-21"};
        setHost(&on);
        resetMachine();
        game::clearVariables();
        run(on, c.file, c.keys);
        EXPECT_EQ(readFile("PUFFY_S.DAT"), c.saved);
    }
    setHost(&host);
}

// The shipped file: 80 ms a frame (100 us a delay pass), 10 ms at HIGH and
// 200 ms at LOW, each end reached by pressing on past it.
TEST_F(SpeedSelectTest, ShippedSettingSpansTenToTwoHundredMilliseconds) {
    const float passMillis = 0.1f;
    const std::string shipped = readFile("PUFFY_S.DAT");
    game::loadSpeedSetting();
    EXPECT_FLOAT_EQ(game::state.delayCount * game::state.delayFactor * passMillis, 80);
    const struct {
        const char* key;
        float frameMillis, bar;
    } ends[] = {{"RIGHT", 10, 100}, {"LEFT", 200, 0.5f}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.key);
        HeadlessHost on{"2026-12-21"};
        setHost(&on);
        resetMachine();
        game::clearVariables();
        run(on, shipped, presses(e.key, 25));
        EXPECT_EQ(game::state.speedBar, e.bar);
        EXPECT_FLOAT_EQ(game::state.delayCount * game::state.delayFactor * passMillis, e.frameMillis);
    }
    setHost(&host);
}

TEST_F(SpeedSelectTest, BarIsDrawnInItsFrameAndClearedBehindItsEnd) {
    const struct {
        const char* file;
        std::vector<std::string> keys;
        float end;
        bool endCleared;  // a left step clears from the bar's new end on, that dot included
    } cases[] = {
        {"8,65,100\r\n", {}, 65, false},
        {"8,65,100\r\n", {"LEFT"}, 60, true},
        {"8,65,100\r\n", {"LEFT", "RIGHT"}, 65, false},
        {"0,100,100\r\n", {}, 100, false},
        {"19,.5,100\r\n", {}, 0.5f, false},
        // From the shortest bar a left press leaves no bar at all.
        {"19,.5,100\r\n", {"LEFT"}, 0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + testing::PrintToString(c.keys));
        HeadlessHost on{"2026-12-21"};
        setHost(&on);
        resetMachine();
        game::clearVariables();
        run(on, c.file, c.keys);
        std::vector<int> row = barRow();
        int first = mapX(0);
        EXPECT_EQ(row.front(), 6);  // the frame
        EXPECT_EQ(row.back(), 6);
        for (int x = first + 1; x < first + static_cast<int>(row.size()) - 1; ++x) {
            bool inBar = x >= mapX(0.5f) && (c.endCleared ? x < mapX(c.end) : x <= mapX(c.end));
            ASSERT_EQ(row[x - first], inBar ? 2 : 0) << "dot column " << x;
        }
    }
    setHost(&host);
}

// Where the bar lies on the screen, read in dots rather than through the window
// in force: it starts at dot column 145, sits in its frame between the LOW/HIGH
// row and the marks, and a bar meant for a processor ends under its mark.
TEST_F(SpeedSelectTest, BarEndsUnderTheMarkOfItsProcessor) {
    const struct {
        const char* file;
        int markColumn;  // text column of the mark: a full-width cell, 16 dots wide
    } cases[] = {{"8,30,100\r\n", 30}, {"8,65,100\r\n", 44}, {"0,100,100\r\n", 58}};
    const int barTop = 250, barBottom = 269, middle = 260;  // text rows 16 and 17
    const int frameLeft = 144, frameRight = 464, frameTop = 248, frameBottom = 271;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        HeadlessHost on{"2026-12-21"};
        setHost(&on);
        resetMachine();
        game::clearVariables();
        run(on, c.file, {});

        int first = -1, last = -1;
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (probe::dot(0, x, middle) == 2) {
                if (first < 0) first = x;
                last = x;
            }
        EXPECT_EQ(first, 145);
        EXPECT_GE(last, (c.markColumn - 1) * 8);
        EXPECT_LE(last, (c.markColumn - 1) * 8 + 15);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const bool edge = y == frameTop || y == frameBottom, inBar = y >= barTop && y <= barBottom;
            EXPECT_EQ(probe::dot(0, first, y), edge ? 6 : inBar ? 2 : 0) << "dot row " << y;
        }

        for (int x : {frameLeft, frameRight}) EXPECT_EQ(probe::dot(0, x, middle), 6) << x;
        for (int y : {frameTop, frameBottom}) EXPECT_EQ(probe::dot(0, 300, y), 6) << y;
        EXPECT_EQ(probe::dot(0, frameLeft - 1, middle), 0);
        EXPECT_EQ(probe::dot(0, frameRight + 1, middle), 0);
    }
    setHost(&host);
}

TEST_F(SpeedSelectTest, TextsAndTheMarksUnderTheBar) {
    run(host, "8,65,100\r\n", {});
    const TextGrid& text = textState().overlay;
    EXPECT_EQ(probe::columnOf(text, 10, "   [ANYKEY]･･･ GAME START      [←] , [→]･･･SELECT"), 12);
    EXPECT_EQ(probe::colourAt(text, 10, 15), 3);
    EXPECT_EQ(probe::columnOf(text, 15, "LOW"), 19);
    EXPECT_EQ(probe::columnOf(text, 15, "HIGH"), 55);
    EXPECT_EQ(probe::colourAt(text, 15, 19), 7);

    // The two long rows wrap past column 80; only the marks and the numbers show.
    std::string marks = probe::rowBytes(text, 18), cpus = probe::rowBytes(text, 19);
    std::string mark = sj("▲");
    for (int column : {30, 44, 58}) {
        EXPECT_EQ(marks.substr(column - 1, 2), mark) << column;
        EXPECT_EQ(probe::colourAt(text, 18, column), 7);
    }
    EXPECT_EQ(marks.find_first_not_of(' '), 29u);
    EXPECT_EQ(marks.find_last_not_of(' '), 58u);
    EXPECT_EQ(cpus.substr(30 - 1, 3), "486");
    EXPECT_EQ(cpus.substr(44 - 1, 3), "386");
    EXPECT_EQ(cpus.substr(58 - 1, 3), "286");
    EXPECT_EQ(probe::columnOf(text, 19, " CPU･･･"), 12);
    EXPECT_EQ(cpus.substr(0, 11), std::string(11, ' '));  // the end of the marks row
    EXPECT_EQ(cpus.find_last_not_of(' '), 59u);
    EXPECT_EQ(probe::rowBytes(text, 20), std::string(80, ' '));
    EXPECT_EQ(textState().colour, 7);
}

}  // namespace
