// SPDX-License-Identifier: GPL-3.0-or-later
// The level select: the cursor's limits, the level it leaves, its texts and
// the random values it draws while the player makes up their mind.
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/misc.h"
#include "screen_probe.h"
#include "screens/screens.h"
#include "shared/state.h"
#include "platform/machine.h"

using namespace platform;
using probe::MS;

namespace {

// The 200 reads of the opening flush take 20 ms of the host clock.
constexpr int64_t FLUSHED = 20 * MS;

class LevelSelectTest : public MachineFixture {
protected:
    // Presses the keys 10 ms apart after the flush, then RETURN.
    void choose(HeadlessHost& on, const std::vector<std::string>& keys) {
        int64_t t = FLUSHED + 10 * MS;
        for (const auto& k : keys) on.pressAt(t += 10 * MS, k);
        on.pressAt(t + 10 * MS, "RETURN");
        on.endAt(t + 10 * 1000 * MS);  // a RETURN that went unseen fails the test, not the run
        EXPECT_FALSE(runToEnd(game::selectLevel));
    }

    static int highlighted() {
        const TextGrid& text = textState().overlay;
        const int columns[] = {15, 31, 50};
        int found = -1;
        for (int i = 0; i < 3; ++i) {
            int colour = probe::colourAt(text, 12, columns[i]);
            if (colour == 6) {
                EXPECT_EQ(found, -1) << "two words highlighted";
                found = i;
            } else {
                EXPECT_EQ(colour, 1) << i;
            }
        }
        return found;
    }
};

TEST_F(LevelSelectTest, CursorStopsAtBothEndsAndGivesItsLevel) {
    const struct {
        std::vector<std::string> keys;
        float level;
        int choice;
    } cases[] = {
        {{}, 3, 1},
        {{"LEFT"}, 0, 0},
        {{"LEFT", "LEFT", "LEFT"}, 0, 0},
        {{"LEFT", "LEFT", "LEFT", "RIGHT"}, 3, 1},
        {{"RIGHT"}, 5, 2},
        {{"RIGHT", "RIGHT", "RIGHT"}, 5, 2},
        {{"RIGHT", "RIGHT", "LEFT"}, 3, 1},
        {{"ESC", "A", "SPACE", "UP", "DOWN"}, 3, 1},
        {{"LEFT", "ESC"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        HeadlessHost run{"2026-12-21"};
        setHost(&run);
        resetMachine();
        game::clearVariables();
        choose(run, c.keys);
        EXPECT_EQ(game::state.level, c.level);
        EXPECT_EQ(highlighted(), c.choice);
        EXPECT_EQ(textState().colour, 2);
    }
    setHost(&host);
}

TEST_F(LevelSelectTest, ScreenShowsItsTextsAndTheLevelLine) {
    choose(host, {"RIGHT"});
    const TextGrid& text = textState().overlay;
    EXPECT_EQ(probe::columnOf(text, 7, "ＳＥＬＥＣＴ 　ＬＥＶＥＬ"), 25);
    EXPECT_EQ(probe::colourAt(text, 7, 25), 7);
    EXPECT_EQ(probe::columnOf(text, 17, "[RETURN]･･･START     [←] , [→]･･･SELECT"), 17);
    EXPECT_EQ(probe::colourAt(text, 17, 17), 3);
    EXPECT_EQ(probe::columnOf(text, 12, "ＥＡＳＹ"), 15);
    EXPECT_EQ(probe::columnOf(text, 12, "ＮＯＲＭＡＬ"), 31);
    EXPECT_EQ(probe::columnOf(text, 12, "ＨＡＲＤ"), 50);
    EXPECT_EQ(probe::rowBytes(text, 14).substr(32, 8), "LEVEL 5 ");
    EXPECT_EQ(probe::colourAt(text, 14, 33), 2);
    EXPECT_EQ(display().screenMode, MODE_OVERLAY_TEXT);
}

// Typed before the screen opened, or after RETURN: flushed, neither taken as
// the choice nor left for the next screen.
TEST_F(LevelSelectTest, KeysTypedAroundTheChoiceAreNotKept) {
    for (const char* k : {"LEFT", "LEFT", "RETURN"}) {
        KeyPress press;
        ASSERT_TRUE(keyPressForName(k, press));
        hostPress(press);
    }
    for (const char* k : {"RETURN", "A", "LEFT"}) host.pressAt(50 * MS, k);
    host.endAt(5000 * MS);
    EXPECT_FALSE(runToEnd(game::selectLevel));
    EXPECT_EQ(game::state.level, 3);
    EXPECT_EQ(keyBufferCount(), 0);
}

// A RETURN already waiting when the loop first reads: nothing drawn but the
// two fixed texts, and the level still the reset value. The key is typed by a
// handler that runs at the first poll point after the flush (handlers run one
// per poll, so the second of two queued at the flush's last read comes next).
void typeReturn() {
    KeyPress press;
    keyPressForName("RETURN", press);
    hostPress(press);
}
void doNothing() {}

TEST_F(LevelSelectTest, ReturnBeforeTheFirstPassLeavesLevelZero) {
    onKey(KEY_F1, doNothing);
    keyOn(KEY_F1);
    onKey(KEY_F10, typeReturn);
    keyOn(KEY_F10);
    host.at(FLUSHED, [] {
        for (const char* k : {"F1", "F10"}) {
            KeyPress press;
            ASSERT_TRUE(keyPressForName(k, press));
            hostPress(press);
        }
    });
    host.endAt(5000 * MS);
    ASSERT_FALSE(runToEnd(game::selectLevel));
    EXPECT_LT(host.now(), 2 * FLUSHED + MS);  // one read between the two flushes
    EXPECT_EQ(game::state.level, 0);
    EXPECT_EQ(textState().colour, 3);
    EXPECT_EQ(probe::columnOf(textState().overlay, 12, "ＮＯＲＭＡＬ"), 0);
    EXPECT_EQ(probe::columnOf(textState().overlay, 14, "LEVEL"), 0);
    EXPECT_EQ(probe::columnOf(textState().overlay, 17, "[RETURN]･･･START"), 17);
}

// One value a pass: the longer the player waits, the further the sequence has moved.
TEST_F(LevelSelectTest, DrawsOneRandomValuePerPass) {
    auto drawsAfter = [&](int64_t returnAt) {
        HeadlessHost run{"2026-12-21"};
        setHost(&run);
        resetMachine();
        game::clearVariables();
        run.pressAt(returnAt, "RETURN");
        run.endAt(returnAt + 10 * 1000 * MS);
        EXPECT_FALSE(runToEnd(game::selectLevel));
        uint32_t reached = randomState();
        resetRandom();
        int draws = 0;
        while (randomState() != reached && draws < 1000000) {
            platform::random();
            ++draws;
        }
        setHost(&host);
        return draws;
    };
    // Each pass reads the keyboard once, 100 us a read.
    int shortWait = drawsAfter(FLUSHED + 50 * MS), longWait = drawsAfter(FLUSHED + 150 * MS);
    EXPECT_NEAR(shortWait, 500, 2);
    EXPECT_NEAR(longWait, 1500, 2);
}

}  // namespace
