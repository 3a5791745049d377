// SPDX-License-Identifier: GPL-3.0-or-later
// Event sources, delivery at poll points, re-entry, and the keyboard buffer.
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/events.h"
#include "platform/machine.h"

namespace {

using namespace platform;

std::vector<std::string> trail;  // what the handlers did, in order

void press(const std::string& name) {
    KeyPress p;
    ASSERT_TRUE(keyPressForName(name, p)) << name;
    hostPress(p);
}

// Runs the idle loop until the host clock has moved on by `micros`.
void idleFor(int64_t micros) {
    int64_t end = host().now() + micros;
    while (host().now() < end) idlePass();
}

void onLeft() { trail.push_back("left"); }
void onRight() { trail.push_back("right"); }
void leftSwitchesItselfOff() {
    trail.push_back("left");
    keyOff(KEY_LEFT);
}
void leftHoldsItself() {
    trail.push_back("left");
    keyStop(KEY_LEFT);
}
// Handlers that poll inside themselves use this: entered again while they
// run, they note "re-entered" and return at once, so a delivery that re-enters
// a handler fails the test by name instead of recursing until the stack overflows.
struct Reentry {
    bool& running;
    bool again;
    explicit Reentry(bool& flag) : running(flag), again(flag) {
        if (again) trail.push_back("re-entered");
        running = true;
    }
    ~Reentry() {
        if (!again) running = false;
    }
};
bool leftRunning = false, tickRunning = false;

// Presses its own key again while it runs: that press must wait for its return.
void leftPressesItself() {
    Reentry reentry(leftRunning);
    if (reentry.again) return;
    trail.push_back("left>");
    press("LEFT");
    for (int i = 0; i < 5; ++i) pollEvents();
    trail.push_back("<left");
}
// Opens a key window for itself inside its own run, as the fast drop does.
void leftReleasesItself() {
    Reentry reentry(leftRunning);
    if (reentry.again) return;
    trail.push_back("left>");
    press("LEFT");
    keyOn(KEY_LEFT);
    pollEvents();
    keyStop(KEY_LEFT);
    trail.push_back("<left");
}
void tick() { trail.push_back("tick"); }
// A key handler long enough for the timer to fall due inside it.
void longLeft() {
    trail.push_back("left>");
    idleFor(1500000);
    trail.push_back("<left");
}
// A timer handler that lasts more than two periods and presses LEFT on the way.
void longTick() {
    Reentry reentry(tickRunning);
    if (reentry.again) return;
    trail.push_back("tick>");
    press("LEFT");
    idleFor(2500000);
    trail.push_back("<tick");
}

class EventsTest : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        trail.clear();
        leftRunning = tickRunning = false;
    }
    static void polls(int n) {
        for (int i = 0; i < n; ++i) pollEvents();
    }
};

TEST_F(EventsTest, PressesWhileHeldRunTheHandlerOnceAfterKeyOn) {
    onKey(KEY_LEFT, onLeft);
    keyStop(KEY_LEFT);
    press("LEFT");
    press("LEFT");
    polls(10);
    EXPECT_TRUE(trail.empty());
    EXPECT_TRUE(eventSource(KEY_LEFT).pending);
    EXPECT_EQ(keyBufferCount(), 0) << "a held key's presses never reach the buffer";
    keyOn(KEY_LEFT);
    polls(10);
    EXPECT_EQ(trail, std::vector<std::string>{"left"});
    EXPECT_FALSE(eventSource(KEY_LEFT).pending);
}

TEST_F(EventsTest, EachPressOfAnEnabledKeyRunsItsHandlerAtAPoll) {
    onKey(KEY_LEFT, onLeft);
    keyOn(KEY_LEFT);
    for (int i = 0; i < 3; ++i) {
        press("LEFT");
        pollEvents();
    }
    EXPECT_EQ(trail.size(), 3u);
}

TEST_F(EventsTest, OnePollRunsOneHandlerInTheOrderTheKeysWerePressed) {
    onKey(KEY_LEFT, onLeft);
    onKey(KEY_RIGHT, onRight);
    keyOn(KEY_LEFT);
    keyOn(KEY_RIGHT);
    press("RIGHT");
    press("LEFT");
    pollEvents();
    EXPECT_EQ(trail, std::vector<std::string>{"right"});
    pollEvents();
    EXPECT_EQ(trail, (std::vector<std::string>{"right", "left"}));
}

TEST_F(EventsTest, AHandlerPressedDuringItsRunKeepsItsPlaceInTheOrder) {
    // LEFT's first run presses LEFT, RIGHT and DOWN in that order; RIGHT runs
    // inside it at its one poll. LEFT's own press came before DOWN, so it runs first.
    onKey(KEY_LEFT, [] {
        trail.push_back("left");
        if (trail.size() > 1) return;
        press("LEFT");
        press("RIGHT");
        press("DOWN");
        pollEvents();
    });
    onKey(KEY_RIGHT, onRight);
    onKey(KEY_DOWN, [] { trail.push_back("down"); });
    for (int key : {KEY_LEFT, KEY_RIGHT, KEY_DOWN}) keyOn(key);
    press("LEFT");
    polls(5);
    EXPECT_EQ(trail, (std::vector<std::string>{"left", "right", "left", "down"}));
}

TEST_F(EventsTest, AfterKeyOffCursorKeysReachInkeyAsCodeZeroAndALetter) {
    onKey(KEY_LEFT, onLeft);
    onKey(KEY_RIGHT, onRight);
    keyOn(KEY_LEFT);
    keyOn(KEY_RIGHT);
    keyOff(KEY_LEFT);
    keyOff(KEY_RIGHT);
    press("LEFT");
    press("RIGHT");
    EXPECT_EQ(inkey(), std::string("\0K", 2));
    EXPECT_EQ(inkey(), std::string("\0M", 2));
    EXPECT_EQ(inkey(), "");
    EXPECT_TRUE(trail.empty());
}

TEST_F(EventsTest, KeyOffForgetsARememberedPress) {
    onKey(KEY_LEFT, onLeft);
    keyStop(KEY_LEFT);
    press("LEFT");
    keyOff(KEY_LEFT);
    keyOn(KEY_LEFT);
    polls(5);
    EXPECT_TRUE(trail.empty());
}

TEST_F(EventsTest, AnEnabledKeyWithoutHandlerSwallowsItsPresses) {
    keyOn(KEY_UP);
    press("UP");
    polls(5);
    EXPECT_EQ(keyBufferCount(), 0);
    EXPECT_EQ(inkey(), "");
}

TEST_F(EventsTest, AHandlerInstalledAfterAPressRunsForItOnlyAtTheNextKeyOn) {
    // Nothing was queued for the press, as there was no handler to queue;
    // it stays remembered, and switching the key on delivers it.
    keyOn(KEY_LEFT);
    press("LEFT");
    polls(3);
    onKey(KEY_LEFT, onLeft);
    polls(5);
    EXPECT_TRUE(trail.empty());
    EXPECT_TRUE(eventSource(KEY_LEFT).pending);
    keyOn(KEY_LEFT);
    polls(5);
    EXPECT_EQ(trail, std::vector<std::string>{"left"});
}

TEST_F(EventsTest, AHandlerThatSwitchesItsKeyOffLeavesItOff) {
    onKey(KEY_LEFT, leftSwitchesItselfOff);
    keyOn(KEY_LEFT);
    press("LEFT");
    pollEvents();
    EXPECT_EQ(trail.size(), 1u);
    EXPECT_FALSE(eventSource(KEY_LEFT).on);
    EXPECT_FALSE(eventSource(KEY_LEFT).held);
    press("LEFT");
    polls(5);
    EXPECT_EQ(trail.size(), 1u);
    EXPECT_EQ(inkey(), std::string("\0K", 2));
}

TEST_F(EventsTest, AHandlerIsEnabledAgainAtItsReturnEvenAfterHoldingItself) {
    struct Case {
        Handler handler;
        const char* what;
    } cases[] = {{onLeft, "plain handler"}, {leftHoldsItself, "handler calling keyStop for its own key"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trail.clear();
        onKey(KEY_LEFT, c.handler);
        keyOn(KEY_LEFT);
        press("LEFT");
        pollEvents();
        EXPECT_TRUE(eventSource(KEY_LEFT).on);
        EXPECT_FALSE(eventSource(KEY_LEFT).held);
        press("LEFT");
        pollEvents();
        EXPECT_EQ(trail.size(), 2u);
    }
}

TEST_F(EventsTest, APressDuringItsOwnHandlerRunsItOnceMoreAfterItsReturn) {
    onKey(KEY_LEFT, leftPressesItself);
    keyOn(KEY_LEFT);
    press("LEFT");
    pollEvents();
    EXPECT_EQ(trail, (std::vector<std::string>{"left>", "<left"}));
    pollEvents();
    EXPECT_EQ(trail, (std::vector<std::string>{"left>", "<left", "left>", "<left"}));
    // The second run's own press is delivered in turn: one per return, never nested.
    EXPECT_TRUE(eventSource(KEY_LEFT).pending);
}

TEST_F(EventsTest, AHandlerSwitchingItsOwnKeyOnIsStillNotReentered) {
    onKey(KEY_LEFT, leftReleasesItself);
    keyOn(KEY_LEFT);
    press("LEFT");
    pollEvents();
    EXPECT_EQ(trail, (std::vector<std::string>{"left>", "<left"}));
    EXPECT_TRUE(eventSource(KEY_LEFT).on);
    EXPECT_FALSE(eventSource(KEY_LEFT).held);
    pollEvents();
    EXPECT_EQ(trail.size(), 4u) << "the press made during the run is delivered after it";
}

TEST_F(EventsTest, TimerRunsInsideAKeyHandler) {
    onTimer(1, tick);
    timerOn();
    onKey(KEY_LEFT, longLeft);
    keyOn(KEY_LEFT);
    press("LEFT");
    pollEvents();
    EXPECT_EQ(trail, (std::vector<std::string>{"left>", "tick", "<left"}));
}

TEST_F(EventsTest, KeyHandlerRunsInsideTheTimerHandlerWhichNeverRunsInsideItself) {
    onKey(KEY_LEFT, onLeft);
    keyOn(KEY_LEFT);
    onTimer(1, longTick);
    timerOn();
    idleFor(1000000);
    // Two more periods pass inside the handler: remembered once, run once after it.
    EXPECT_EQ(trail, (std::vector<std::string>{"tick>", "left", "<tick"}));
    pollEvents();
    ASSERT_GE(trail.size(), 4u);
    EXPECT_EQ(trail[3], "tick>");
}

TEST_F(EventsTest, TimerTicksOncePerWholePeriodOfTheHostClock) {
    onTimer(2, tick);
    timerOn();
    idleFor(1999900);
    EXPECT_TRUE(trail.empty());
    idleFor(100);
    EXPECT_EQ(trail.size(), 1u);
    idleFor(6000000);
    EXPECT_EQ(trail.size(), 4u);
}

TEST_F(EventsTest, HeldTimerRemembersOneTickAndOffTimerForgetsIt) {
    onTimer(1, tick);
    timerStop();
    idleFor(3000000);
    EXPECT_TRUE(trail.empty());
    EXPECT_TRUE(timerSource().pending);
    timerOn();
    pollEvents();
    EXPECT_EQ(trail.size(), 1u);

    timerStop();
    idleFor(1500000);
    timerOff();
    timerOn();
    idleFor(900000);
    EXPECT_EQ(trail.size(), 1u) << "switching off dropped the tick and restarted the period";
    idleFor(200000);
    EXPECT_EQ(trail.size(), 2u);
}

TEST_F(EventsTest, InkeyGivesTheMachinesStringsForEachKey) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"RETURN", "\r"},
        {"ESC", "\x1b"},
        {"SPACE", " "},
        {"LEFT", std::string("\0K", 2)},
        {"RIGHT", std::string("\0M", 2)},
        {"UP", std::string("\0H", 2)},
        {"DOWN", std::string("\0P", 2)},
        {"a", "a"},
        {"Z", "Z"},
        {"7", "7"},
        {"#", "#"},
    };
    for (const auto& c : cases) {
        press(c.name);
        EXPECT_EQ(inkey(), c.text) << c.name;
    }
    // Keys with no characters leave nothing to type.
    for (const char* name : {"F1", "F5", "F10", "STOP", "HELP"}) {
        press(name);
        EXPECT_EQ(inkey(), "") << name;
    }
}

TEST_F(EventsTest, KeyNamesMapToTheirEventNumbers) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"F1", 1},    {"F5", 5},    {"F10", 10},  {"UP", 11},    {"LEFT", 12}, {"RIGHT", 13},
                 {"DOWN", 14}, {"STOP", 30}, {"HELP", 31}, {"RETURN", 0}, {"ESC", 0},   {"x", 0}};
    for (const auto& c : cases) {
        KeyPress p;
        ASSERT_TRUE(keyPressForName(c.name, p)) << c.name;
        EXPECT_EQ(p.eventNumber, c.number) << c.name;
    }
    for (const char* bad : {"", "F0", "F11", "ENTER", "\x7f", "ab", "\t"}) {
        KeyPress p;
        EXPECT_FALSE(keyPressForName(bad, p)) << bad;
    }
}

TEST_F(EventsTest, InkeyOnAnEmptyBufferReturnsAtOnce) {
    int64_t before = host.now();
    EXPECT_EQ(inkey(), "");
    EXPECT_EQ(host.now() - before, 100);
}

TEST_F(EventsTest, BufferKeepsSixteenPressesAndDropsTheRest) {
    for (int i = 0; i < 20; ++i) press(std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(keyBufferCount(), KEY_BUFFER_SIZE);
    std::string typed;
    for (int i = 0; i < 200; ++i) typed += inkey();
    EXPECT_EQ(typed, "abcdefghijklmnop");
    EXPECT_EQ(keyBufferCount(), 0);
}

TEST_F(EventsTest, ScriptedPressArrivesAtTheFirstPollAtItsTime) {
    host.pressAt(1000, "RETURN");
    std::string key;
    int calls = 0;
    while (key.empty() && calls < 100) {
        key = inkey();
        ++calls;
    }
    EXPECT_EQ(key, "\r");
    EXPECT_EQ(calls, 10);  // 100 microseconds each
}

// Poll points with nothing to do pass without asking the host; however its
// clock reaches an action's time (a keyboard read, a pass of a delay loop,
// passes counted at once, a wait for a tone), the first poll point from then
// on runs the action, and one added when already due runs at the next one.
TEST_F(EventsTest, AHostActionRunsAtTheFirstPollPointFromItsTime) {
    const struct {
        const char* what;
        int64_t step;  // how far one step moves the clock
        std::function<void()> run;
    } cases[] = {
        {"inkey", 100, [] { inkey(); }},
        {"idlePass", 100, [] { idlePass(); }},
        {"a delay loop of 30 passes", 3000,
         [] {
             float index = 1, last = 30;
             delayLoop(index, last);
         }},
        {"a wait for a tone, then a poll point", 30,
         [this] {
             host.sleepUntil(host.now() + 30);
             pollEvents();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t due = host.now() + 1000;
        int64_t ranAt = -1;
        host.at(due, [&] { ranAt = host.now(); });
        for (int i = 0; i < 100 && ranAt < 0; ++i) c.run();
        ASSERT_GE(ranAt, due);
        // Within the step that reached the time: for the loops, at the very poll point.
        EXPECT_LT(ranAt, due + (c.step == 3000 ? 100 : c.step));
        int64_t again = -1;
        host.at(host.now(), [&] { again = host.now(); });
        pollEvents();
        EXPECT_EQ(again, host.now());
    }
    // Without a host a poll point stops the program.
    setHost(nullptr);
    EXPECT_THROW(pollEvents(), ProgramError);
    setHost(&host);
}

TEST_F(EventsTest, BadKeyNumbersAndTimerPeriodsStopTheProgram) {
    for (int key : {-1, 0, 26, 27, 28, 29, 32, 100}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(onKey(key, onLeft), ProgramError);
        EXPECT_THROW(keyOn(key), ProgramError);
        EXPECT_THROW(keyStop(key), ProgramError);
        EXPECT_THROW(keyOff(key), ProgramError);
    }
    for (int key : {1, 15, 25, 30, 31}) EXPECT_NO_THROW(keyOn(key)) << key;
    for (float seconds : {0.0f, 0.5f, -1.0f, 86401.0f}) EXPECT_THROW(onTimer(seconds, tick), ProgramError) << seconds;
    for (float seconds : {1.0f, 86400.0f}) EXPECT_NO_THROW(onTimer(seconds, tick)) << seconds;
    std::string message = errorOf([] { keyOn(27); });
    EXPECT_NE(message.find("27"), std::string::npos) << message;
}

TEST_F(EventsTest, ClearVariablesSwitchesEverythingOffButKeepsTypedKeys) {
    onKey(KEY_LEFT, onLeft);
    keyOn(KEY_LEFT);
    onTimer(1, tick);
    timerOn();
    press("LEFT");  // queued, not yet run
    press("x");
    game::clearVariables();
    idleFor(3000000);
    EXPECT_TRUE(trail.empty());
    for (int key : {KEY_LEFT, KEY_STOP}) {
        EXPECT_EQ(eventSource(key).handler, nullptr);
        EXPECT_FALSE(eventSource(key).on || eventSource(key).held || eventSource(key).pending);
    }
    EXPECT_FALSE(timerSource().on || timerSource().pending);
    EXPECT_EQ(inkey(), "x");
}

TEST_F(EventsTest, EndProgramEndsWithStatusZero) {
    try {
        endProgram();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.reason, ProgramEnd::ByProgram);
        return;
    }
    FAIL() << "endProgram returned";
}

}  // namespace
