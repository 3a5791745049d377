// SPDX-License-Identifier: GPL-3.0-or-later
// An observer at the poll gate hears of every key, tick, tone and tone wait
// the machine takes, tagged with the poll point that took it, and is asked at
// its due point, not before, also across delay loops counted at once.
#include <cstdint>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/events.h"
#include "platform/poll_gate.h"
#include "platform/sound.h"

namespace {

using namespace platform;

// What the observer heard, one line each, in order.
class LoggingObserver final : public PollObserver {
public:
    std::vector<std::string> log;
    std::vector<uint64_t> asked;    // the points of atPoll alone
    uint64_t forcedWait = 0;        // what waitBegins answers
    uint64_t nextDue = UINT64_MAX;  // the gate's due point after the next atPoll
    int ticksToBring = 0;           // ticks the next atPoll brings through hostTimerTick

    void atPoll(uint64_t point) override {
        log.push_back("poll " + std::to_string(point));
        asked.push_back(point);
        for (; ticksToBring > 0; --ticksToBring) hostTimerTick();
        pollGate.due = nextDue;
        nextDue = UINT64_MAX;
        detail::refreshPollGate();
    }
    void keyTaken(uint64_t point, const KeyPress& press) override {
        log.push_back("key " + std::to_string(point) + " " + keyNameOf(press));
    }
    void tickTaken(uint64_t point) override { log.push_back("tick " + std::to_string(point)); }
    uint64_t waitBegins(uint64_t point) override {
        log.push_back("wait " + std::to_string(point));
        return forcedWait;
    }
    void waitEnds(uint64_t point, uint64_t iterations) override {
        log.push_back("waited " + std::to_string(point) + " " + std::to_string(iterations));
    }
    void toneQueued(int frequency, int units, int silentUnits) override {
        log.push_back("tone " + std::to_string(frequency) + " " + std::to_string(units) + " " +
                      std::to_string(silentUnits));
    }
};

std::vector<uint64_t> handlerPoints;  // the poll point at which each timer handler ran
void onTick() { handlerPoints.push_back(pollPoint()); }

class PollGateTest : public MachineFixture {
protected:
    LoggingObserver observer;

    void SetUp() override {
        MachineFixture::SetUp();
        handlerPoints.clear();
    }
    void TearDown() override {
        pollGate = PollGate{};
        detail::refreshPollGate();
        MachineFixture::TearDown();
    }

    void observe(uint64_t due, bool bringsTicks = false) {
        pollGate.observer = &observer;
        pollGate.bringsTicks = bringsTicks;
        pollGate.due = due;
        detail::refreshPollGate();
    }
};

// A press between two poll points belongs to the next one; one the host makes
// inside its poll belongs to that poll point.
TEST_F(PollGateTest, KeysAreTaggedWithThePollPointThatTookThem) {
    observe(UINT64_MAX);
    const uint64_t before = pollPoint();
    KeyPress press;
    ASSERT_TRUE(keyPressForName("RETURN", press));
    hostPress(press);
    host.pressAt(host.now() + 1000, "LEFT");
    uint64_t pressedAt = 0;
    host.at(host.now() + 1000, [&] { pressedAt = pollPoint(); });
    for (int i = 0; i < 20; ++i) idlePass();
    ASSERT_NE(pressedAt, 0u);
    EXPECT_EQ(observer.log, (std::vector<std::string>{"key " + std::to_string(before + 1) + " RETURN",
                                                      "key " + std::to_string(pressedAt) + " LEFT"}));
}

// The clock's ticks are heard at the poll point whose delivery runs the handler;
// an observer that brings the ticks stands in for the clock's.
TEST_F(PollGateTest, TicksComeFromTheClockOrFromTheObserverNotBoth) {
    observe(UINT64_MAX);
    onTimer(1, onTick);
    timerOn();
    float index = 1;
    delayLoop(index, 25000);  // 2.5 s
    ASSERT_EQ(handlerPoints.size(), 2u);
    EXPECT_EQ(observer.log, (std::vector<std::string>{"tick " + std::to_string(handlerPoints[0]),
                                                      "tick " + std::to_string(handlerPoints[1])}));

    observer.log.clear();
    handlerPoints.clear();
    const uint64_t due = pollPoint() + 10000;  // a second on: past the clock's next tick
    observer.ticksToBring = 1;
    observe(due, true);
    index = 1;
    delayLoop(index, 25000);
    EXPECT_EQ(observer.log, (std::vector<std::string>{"poll " + std::to_string(due)}));
    EXPECT_EQ(handlerPoints, (std::vector<uint64_t>{due}));
}

// Delay loops count the passes with nothing due at once: never past the
// observer's due point, on a quiet clock or with the timer counting.
TEST_F(PollGateTest, TheObserverIsAskedAtItsDuePointAndNotBefore) {
    const struct {
        const char* name;
        bool timer;
        uint64_t ahead;
    } cases[] = {{"quiet", false, 1}, {"quiet", false, 37}, {"quiet", false, 9999}, {"timer", true, 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.ahead));
        observer.asked.clear();
        if (c.timer) {
            onTimer(1, onTick);
            timerOn();
        }
        const uint64_t due = pollPoint() + c.ahead;
        observer.nextDue = due + 3;
        observe(due);
        float index = 1;
        delayLoop(index, 20000);
        EXPECT_EQ(index, 20001);
        EXPECT_EQ(observer.asked, (std::vector<uint64_t>{due, due + 3}));
        timerOff();
    }
}

// A tone is heard as queued; a wait the observer leaves alone polls until the
// tone's end, one it forces polls exactly as often as it says.
TEST_F(PollGateTest, TonesAndTheirWaitsAreHeardAndAForcedWaitPollsAsOftenAsAsked) {
    for (uint64_t forced : {uint64_t{0}, uint64_t{3}, uint64_t{40}}) {
        SCOPED_TRACE(forced);
        observer.log.clear();
        observer.forcedWait = forced;
        observe(UINT64_MAX);
        const uint64_t start = pollPoint();
        sound(440, 2);  // 44 units of 2.5 ms
        const uint64_t polled = pollPoint() - start;
        if (forced) {
            EXPECT_EQ(polled, forced);
        }
        EXPECT_GT(polled, 1u);
        EXPECT_EQ(observer.log,
                  (std::vector<std::string>{"tone 440 44 0", "wait " + std::to_string(start),
                                            "waited " + std::to_string(start) + " " + std::to_string(polled)}));
    }
}

// A host that sleeps through quiet stretches wakes by timerDue: the clock's
// next tick while the timer counts (held too), and none when it is off or
// when the observer brings the ticks.
TEST_F(PollGateTest, TheTimersNextTickIsDueOnlyWhileTheClockBringsIt) {
    EXPECT_EQ(timerDue(), INT64_MAX) << "no timer";
    onTimer(2, onTick);
    timerOn();
    const int64_t start = host.now();
    EXPECT_EQ(timerDue(), start + 2000000);
    while (host.now() < start + 2000000) idlePass();
    EXPECT_EQ(timerDue(), start + 4000000) << "after the first tick, the second";
    timerStop();
    EXPECT_EQ(timerDue(), start + 4000000) << "a held timer still counts";
    observe(UINT64_MAX, true);
    EXPECT_EQ(timerDue(), INT64_MAX) << "the observer brings the ticks";
    observe(UINT64_MAX, false);
    timerOff();
    EXPECT_EQ(timerDue(), INT64_MAX) << "switched off";
}

}  // namespace
