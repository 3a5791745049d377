// SPDX-License-Identifier: GPL-3.0-or-later
// The one-second bass line: its 24 steps, its wrap, its silence until the
// game's set-up has ended.
#include <algorithm>
#include <iterator>
#include <vector>

#include "effects/effects.h"
#include "machine_fixture.h"
#include "platform/events.h"
#include "program/program.h"
#include "screen_probe.h"
#include "shared/state.h"
#include "platform/machine.h"

using namespace platform;
using probe::MS;
using probe::SECOND;

namespace {

constexpr int64_t TONE = 55 * MS;  // duration 1: 22 units of 2.5 ms

// Four times the falling figure 199-165-132, then four times 172-145-117.
std::vector<int> pattern() {
    std::vector<int> out;
    for (const auto& figure : {std::vector<int>{199, 165, 132}, std::vector<int>{172, 145, 117}})
        for (int i = 0; i < 4; ++i) out.insert(out.end(), figure.begin(), figure.end());
    return out;
}

std::vector<int> frequencies(const HeadlessHost& host) {
    std::vector<int> out;
    for (const auto& t : probe::sounded(host)) out.push_back(t.frequency);
    return out;
}

class TimerTuneTest : public MachineFixture {};

TEST_F(TimerTuneTest, TwentyFourStepsThenFromTheTop) {
    game::state.toneLength = 1;
    for (int i = 0; i < 26; ++i) game::playTuneStep();

    std::vector<int> expected = pattern();
    ASSERT_EQ(expected.size(), 24u);
    expected.push_back(199);
    expected.push_back(165);
    EXPECT_EQ(frequencies(host), expected);
    for (const auto& t : probe::sounded(host)) EXPECT_EQ(t.end - t.start, TONE);
    EXPECT_EQ(game::state.tuneStep, 2);
}

TEST_F(TimerTuneTest, StepCounterWrapsToZeroAfterTheLastStep) {
    game::state.toneLength = 1;
    game::state.tuneStep = 23;
    game::playTuneStep();
    EXPECT_EQ(game::state.tuneStep, 0);
    game::playTuneStep();
    EXPECT_EQ(game::state.tuneStep, 1);
    EXPECT_EQ(frequencies(host), (std::vector<int>{117, 199}));
}

// Installed as the set-up does it, the timer ticks through a silent set-up and
// is heard from the step it has reached when the set-up ends: the pattern is
// not started again for play.
TEST_F(TimerTuneTest, StepsBeforeTheSetUpEndsAreSilent) {
    onTimer(1, game::playTuneStep);
    timerOn();
    while (host.now() < 3 * SECOND + 500 * MS) idlePass();
    EXPECT_TRUE(probe::sounded(host).empty());
    EXPECT_EQ(game::state.tuneStep, 3);

    game::state.toneLength = 1;  // the set-up has ended
    while (host.now() < 6 * SECOND + 500 * MS) idlePass();
    auto heard = probe::sounded(host);
    EXPECT_EQ(frequencies(host), (std::vector<int>{199, 165, 132}));  // steps 4, 5 and 6
    for (size_t i = 1; i < heard.size(); ++i) EXPECT_NEAR(heard[i].start - heard[i - 1].start, SECOND, 10 * MS);
}

// Through the whole pattern on the timer: step 24 at 117 Hz, then step 1 at 199 Hz.
TEST_F(TimerTuneTest, PatternRepeatsOnTheTimer) {
    game::state.toneLength = 1;
    onTimer(1, game::playTuneStep);
    timerOn();
    while (host.now() < 26 * SECOND + 500 * MS) idlePass();
    std::vector<int> expected = pattern();
    expected.push_back(199);
    expected.push_back(165);
    EXPECT_EQ(frequencies(host), expected);
}

}  // namespace

namespace {

// The whole start: no timer tone on the menus, none while the set-up runs, then
// one a second from the top of the pattern, the first a second after the
// level select has ended. A restart after a game looks the same: the game
// over had left the pattern half-way, the tones audible and the timer held
// with a tick waiting, and none of that may carry into the new pass.
TEST_F(TimerTuneTest, FromTheLevelSelectOnOneToneASecond) {
    const struct {
        const char* start;
        bool afterAGame;
    } starts[] = {{"first run", false}, {"play again", true}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.start);
        HeadlessHost run{"2026-12-21"};
        setHost(&run);
        resetMachine();
        game::clearVariables();
        if (s.afterAGame) {
            game::state.tuneStep = 17;
            game::state.toneLength = 1;
            onTimer(1, game::playTuneStep);
            timerOn();
            timerStop();
            while (run.now() < 1500 * MS) idlePass();  // a tick remembered while it is held
            ASSERT_TRUE(timerSource().pending);
        }
        const int64_t t0 = run.now();
        int64_t levelChosen = -1;
        run.pressAt(t0 + 1 * SECOND, "SPACE");
        run.pressAt(t0 + 3 * SECOND, "A");
        run.pressAt(t0 + 3500 * MS, "RETURN");
        run.at(t0 + 3500 * MS, [&] {
            // The RETURN is read at this poll or the next; the level select then flushes.
            levelChosen = run.now();
        });
        run.endAt(t0 + 9 * SECOND + 800 * MS);
        ASSERT_TRUE(runToEnd(game::runProgram));

        std::vector<ToneRecord> timer;
        for (const auto& t : probe::sounded(run))
            if (t.end - t.start == TONE) timer.push_back(t);
        const int figure[] = {199, 165, 132};
        ASSERT_EQ(timer.size(), 6u);
        for (size_t i = 0; i < timer.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(timer[i].frequency, figure[i % 3]);
            EXPECT_GT(timer[i].start, levelChosen + static_cast<int64_t>(i + 1) * SECOND);
            EXPECT_LT(timer[i].start, levelChosen + static_cast<int64_t>(i + 1) * SECOND + 100 * MS);
        }
    }
    setHost(&host);
}

}  // namespace
