// SPDX-License-Identifier: GPL-3.0-or-later
// The counted delay loop against the loop it stands for, pass by pass: the same
// poll points, clock and index wherever anything runs, and the same end.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/events.h"
#include "platform/machine.h"

namespace {

using namespace platform;

struct Seen {
    std::string what;
    uint64_t poll;
    int64_t clock;
    float index;
    bool operator==(const Seen& o) const {
        return what == o.what && poll == o.poll && clock == o.clock &&
               (index == o.index || (std::isnan(index) && std::isnan(o.index)));
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.what << " at poll " << s.poll << ", clock " << s.clock << ", index " << s.index;
}

// What the handlers see; the loop's variables live where handlers can reach them.
std::vector<Seen> seen;
float loopIndex = 0, loopLast = 0;
float lastAfterTick = -1;  // when >= 0, the first tick moves the loop's end to it

void note(const std::string& what) { seen.push_back({what, pollPoint(), host().now(), loopIndex}); }

void tick() {
    note("tick");
    if (lastAfterTick >= 0) {
        loopLast = lastAfterTick;
        lastAfterTick = -1;
    }
}

void onLeft() { note("left"); }

class DelayLoopTest : public MachineFixture {};

TEST_F(DelayLoopTest, CountsTheSamePassesAndPollPointsAsTheLoopItStandsFor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float first, last;
        bool timer;                      // a one-second timer ticking throughout
        std::vector<int64_t> pressesAt;  // host clock times of LEFT presses (from the start of the loop)
        float lastAfterTick;             // -1: the tick leaves the end alone
    } cases[] = {
        {"no pass: end below start", 1, 0, false, {}, -1},
        {"no pass: negative end", 1, -1, false, {}, -1},
        {"no pass: end not a number", 1, nan, false, {}, -1},
        {"one pass", 1, 1, false, {}, -1},
        {"a fraction of a pass is none", 1, 1.5f, false, {}, -1},
        {"a game frame", 1, 800, false, {}, -1},
        {"fractional end", 1, 800.5f, false, {}, -1},
        {"fractional start", 0.5f, 40, false, {}, -1},
        {"negative start", -3, 5, false, {}, -1},
        {"start zero", 0, 9, false, {}, -1},
        {"ticks inside", 1, 25000, true, {}, -1},
        {"ticks on the last pass", 1, 10000, true, {}, -1},
        {"presses inside", 1, 3000, false, {1, 50, 51, 100, 250000}, -1},
        {"presses and ticks", 1, 30000, true, {99, 100, 101, 999999, 1000000, 2000050}, -1},
        {"a tick moves the end nearer", 1, 50000, true, {}, 12000},
        {"a tick moves the end further", 1, 10005, true, {}, 22000},
        {"a tick moves the end below the index", 1, 50000, true, {}, 3},
        {"an endless end stops at a script action", 1, inf, true, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Seen> runs[2];
        float endIndex[2] = {0, 0};
        uint64_t endPoll[2] = {0, 0};
        int64_t endClock[2] = {0, 0};
        for (int way = 0; way < 2; ++way) {
            HeadlessHost h{"2026-12-21"};
            setHost(&h);
            resetMachine();
            seen.clear();
            onKey(KEY_LEFT, onLeft);
            keyOn(KEY_LEFT);
            if (c.timer) {
                onTimer(1, tick);
                timerOn();
            }
            const int64_t start = h.now();
            for (int64_t t : c.pressesAt) h.pressAt(start + t, "LEFT");
            // An endless loop is ended from outside, at a poll point well past the first ticks.
            const bool endless = std::isinf(c.last);
            if (endless) h.endAt(start + 3500000);
            lastAfterTick = c.lastAfterTick;
            loopIndex = c.first;
            loopLast = c.last;
            try {
                if (way == 0) {
                    for (; loopIndex <= loopLast; loopIndex = loopIndex + 1) idlePass();
                } else {
                    delayLoop(loopIndex, loopLast);
                }
                EXPECT_FALSE(endless) << "the endless loop ended";
            } catch (const ProgramEnd&) {
                EXPECT_TRUE(endless) << "the program ended";
            }
            runs[way] = seen;
            endIndex[way] = loopIndex;
            endPoll[way] = pollPoint();
            endClock[way] = h.now() - start;
            setHost(&host);
        }
        EXPECT_EQ(runs[1], runs[0]);
        EXPECT_EQ(endIndex[1], endIndex[0]);
        EXPECT_EQ(endPoll[1], endPoll[0]);
        EXPECT_EQ(endClock[1], endClock[0]);
        if (c.timer && c.last >= 20000) {
            EXPECT_FALSE(runs[0].empty()) << "nothing ran inside the loop";
        }
    }
}

// Counts above 2^24 no longer step in single precision: the loop goes on at
// 2^24 until it is ended from outside, as the loop it stands for would.
TEST_F(DelayLoopTest, AnIndexThatNoLongerStepsNeverEnds) {
    const float limit = 16777216.0f;
    const struct {
        const char* name;
        float first;
        int64_t endAfter;  // micros
    } cases[] = {
        {"from 2^24", limit, 300},
        {"from just below 2^24", limit - 5, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loopIndex = c.first;
        loopLast = limit * 4;
        const int64_t start = host.now();
        const uint64_t firstPoll = pollPoint();
        host.endAt(start + c.endAfter);
        EXPECT_TRUE(runToEnd([] { delayLoop(loopIndex, loopLast); }));
        EXPECT_EQ(loopIndex, limit);
        EXPECT_EQ(host.now() - start, c.endAfter);
        EXPECT_EQ(pollPoint() - firstPoll, static_cast<uint64_t>(c.endAfter / 100));
    }
}

}  // namespace
