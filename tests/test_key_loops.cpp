// SPDX-License-Identifier: GPL-3.0-or-later
// A key loop's passes counted at once on the virtual clock, against the same
// loop with every pass run: the same poll points, clock, random numbers,
// picture and text wherever anything happens, and at the end.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/misc.h"
#include "platform/random_state.h"
#include "platform/shown_screen.h"
#include "platform/text_layer.h"
#include "records/records.h"
#include "screens/screens.h"
#include "shared/menu_keys.h"
#include "shared/state.h"

namespace {

using namespace platform;

// The headless host on which the machine moves no clock: every pass is run.
class EveryPass : public HeadlessHost {
public:
    EveryPass() : HeadlessHost("2026-12-21") { pacedByMachine = false; }
};

// The headless host, telling how often passes were counted at once.
class CountedPasses : public HeadlessHost {
public:
    CountedPasses() : HeadlessHost("2026-12-21") {}
    void pace(int64_t micros) override {
        if (micros > 100) ++counted;
        HeadlessHost::pace(micros);
    }
    int counted = 0;
};

struct Seen {
    uint64_t poll;
    int64_t clock;
    uint32_t random;
    uint64_t picture;
    std::string text;
    bool operator==(const Seen& o) const {
        return poll == o.poll && clock == o.clock && random == o.random && picture == o.picture && text == o.text;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "poll " << s.poll << ", clock " << s.clock << ", random " << s.random;
}

Seen seenNow() { return {pollPoint(), host().now(), randomState(), shownPictureHash(), textDumpUtf8()}; }

// A loop of the menus' kind written here: each pass reads, writes the same
// words and a number, and draws two random numbers; the timer's handler
// changes the number now and then, so the passes change and settle again.
float shownNumber = 0;
void tickChangesTheNumber() { shownNumber += 1; }
void loopWithNumber() {
    for (;;) {
        const std::string key = inkey();
        if (key == "\r") return;
        setTextColour(3);
        locate(5, 10);
        printTextNoNewline("WAITING");
        printNumber(shownNumber);
        platform::random();
        platform::random();
    }
}

// A pass that changes the picture every time is run, never counted.
void loopThatDraws() {
    for (int colour = 0;; colour = (colour + 1) % 16) {
        if (inkey() == "\r") return;
        fillBox(10, 10, 20, 20, colour);
    }
}

// A pass that shows how many passes there were: its text changes every time.
void loopThatCounts() {
    for (float passes = 0;; passes += 1) {
        if (inkey() == "\r") return;
        locate(3, 3);
        printNumber(passes);
    }
}

// A pass that writes nothing but leaves another colour than it found.
void loopThatAlternatesColours() {
    for (int colour = 2;; colour = 8 - colour) {
        if (inkey() == "\r") return;
        locate(3, 3);
        setTextColour(colour);
    }
}

// A pass of bare reads (waiting for any key): run as it is.
void loopOfReads() { game::waitForKey(); }

class KeyLoopTest : public MachineFixture {};

}  // namespace

TEST_F(KeyLoopTest, PassesCountedAtOnceLeaveTheRunAsEveryPassRunWould) {
    constexpr int64_t S = 1000000;
    struct Case {
        const char* what;
        std::function<void()> setUp;  // on the fresh machine, before the loop
        std::function<void()> loop;
        std::vector<std::pair<int64_t, const char*>> presses;
        bool counts;  // passes are counted at once somewhere
    };
    const Case cases[] = {
        {"the level select",
         [] {},
         game::selectLevel,
         {{3700000, "RIGHT"}, {3700100, "RIGHT"}, {7 * S + 1, "LEFT"}, {9 * S + 50, "A"}, {20 * S, "RETURN"}},
         true},
        {"the level select left after a few passes", [] {}, game::selectLevel, {{20300, "RETURN"}}, false},
        {"the name entry",
         [] {
             game::state.newRank = 1;
             game::state.score = 3000;
             game::state.bestLevel[1] = 5;
         },
         game::enterName,
         {{2 * S, "RIGHT"},
          {4 * S, "RETURN"},
          {4 * S + 300, "RIGHT"},
          {9 * S, "LEFT"},
          {9 * S + 1, "LEFT"},
          {30 * S, "ESC"}},
         true},
        {"a loop the timer changes now and then",
         [] {
             shownNumber = 0;
             onTimer(1, tickChangesTheNumber);
             timerOn();
         },
         loopWithNumber,
         {{12 * S + 77, "RETURN"}},
         true},
        {"a loop that draws on every pass", [] {}, loopThatDraws, {{3 * S, "RETURN"}}, false},
        {"a loop whose text changes on every pass", [] {}, loopThatCounts, {{3 * S, "RETURN"}}, false},
        {"a loop that changes the colour on every pass",
         [] {},
         [] {
             loopThatAlternatesColours();
             printText("SEEN");  // in the colour the last pass left
         },
         {{3 * S + 100, "RETURN"}},
         false},
        {"a loop of bare reads", [] {}, loopOfReads, {{5 * S, "SPACE"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Seen> runs[2];
        int counted = 0;
        for (int way = 0; way < 2; ++way) {
            EveryPass every;
            CountedPasses counting;
            HeadlessHost& h = way == 0 ? static_cast<HeadlessHost&>(every) : counting;
            setHost(&h);
            resetMachine();
            game::clearVariables();
            c.setUp();
            std::vector<Seen>& seen = runs[way];
            // Each key is taken at a poll point: what the run is then, before and after it.
            for (const auto& [when, key] : c.presses) {
                h.at(when, [&seen] { seen.push_back(seenNow()); });
                h.pressAt(when, key);
            }
            c.loop();
            seen.push_back(seenNow());
            if (way == 1) counted = counting.counted;
            setHost(&host);
        }
        EXPECT_EQ(runs[1], runs[0]);
#ifdef PUFFY_CHECK_POLL_GATE
        // The checked build runs every pass it would count, and checks it.
        EXPECT_EQ(counted, 0);
#else
        if (c.counts)
            EXPECT_GT(counted, 0) << "no pass was counted at once";
        else
            EXPECT_EQ(counted, 0);
#endif
    }
}

// The generator moved by many draws at once lands where as many draws one by one do.
TEST_F(KeyLoopTest, TheRandomNumbersOfCountedPassesAreThoseDrawnOneByOne) {
    for (uint64_t draws : {0ull, 1ull, 2ull, 3ull, 17ull, 1000ull, 65537ull, 300001ull}) {
        SCOPED_TRACE(draws);
        resetRandom();
        uint32_t oneByOne = detail::randomValue;
        for (uint64_t i = 0; i < draws; ++i) oneByOne = detail::nextRandomValue(oneByOne);
        const uint64_t before = detail::randomDraws;
        detail::skipRandomDraws(draws);
        EXPECT_EQ(detail::randomValue, oneByOne);
        EXPECT_EQ(detail::randomDraws, before + draws);
    }
    // The generator's whole period is 2^24 draws: past it, the same state again.
    resetRandom();
    platform::random();
    const uint32_t state = randomState();
    detail::skipRandomDraws(uint64_t{1} << 24);
    EXPECT_EQ(randomState(), state);
    resetRandom();
}
