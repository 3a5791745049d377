// SPDX-License-Identifier: GPL-3.0-or-later
// Event sources, their delivery at poll points, and the keyboard buffer.
#include "platform/events.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

#include "platform/host.h"
#include "platform/number_forms.h"
#include "platform/poll_gate.h"
#include "platform/program_exit.h"
#include "platform/random_state.h"
#include "platform/text_grid.h"

namespace platform {

namespace {

constexpr int KEY_COUNT = 31;
constexpr int TIMER = 0;  // the timer's slot beside keys 1..31
constexpr int64_t MICROS_PER_SECOND = 1000000;
using detail::events;
using detail::PASS_MICROS;
static_assert(detail::EVENT_SLOTS == KEY_COUNT + 1);

uint64_t bit(int slot) { return uint64_t{1} << slot; }

bool validKey(int key) { return (key >= 1 && key <= 25) || key == KEY_STOP || key == KEY_HELP; }

EventSource& keySource(int key) {
    if (!validKey(key)) fail("bad key number " + std::to_string(key) + " (keys are 1 to 25, 30 and 31)");
    return events.sources[key];
}

// A handler waits to run when its source is on, not held, and has an occurrence queued.
bool waiting(int slot) {
    const EventSource& s = events.sources[slot];
    return s.on && !s.held && s.pending && (events.queued & bit(slot)) && s.handler && !events.running[slot];
}

// The remembered occurrence of an enabled source with a handler is queued.
void queueIfEnabled(int slot) {
    const EventSource& s = events.sources[slot];
    if (s.on && !s.held && s.pending && s.handler) events.queued |= bit(slot);
    detail::refreshPollGate();
}

// A key press or a timer tick taken by its source.
void occur(int slot) {
    EventSource& s = events.sources[slot];
    if (s.pending) return;  // a second occurrence before delivery is not counted twice
    s.pending = true;
    events.occurredAt[slot] = ++events.occurrences;
    queueIfEnabled(slot);  // without a handler nothing is queued
}

void switchOn(int slot) {
    EventSource& s = events.sources[slot];
    s.on = true;
    s.held = false;
    queueIfEnabled(slot);
}

void switchStop(int slot) {
    events.sources[slot].held = true;  // remembered, delivered at the next switch-on
    detail::refreshPollGate();
}

void switchOff(int slot) {
    EventSource& s = events.sources[slot];
    s.on = s.held = s.pending = false;
    events.queued &= ~bit(slot);
    detail::refreshPollGate();
}

bool timerCounts() { return events.sources[TIMER].on || events.sources[TIMER].held; }

// The timer starts counting its period when it leaves the off state.
void startTimerIfStopped() {
    if (!events.timerRunning) {
        events.timerRunning = true;
        events.timerNext = host().now() + events.timerPeriod;
    }
}

[[gnu::noinline]] void checkTimer() {
    if (!events.timerRunning) return;
    int64_t now = host().now();
    while (now >= events.timerNext) {
        occur(TIMER);
        if (PollObserver* observer = pollGate.observer) observer->tickTaken(events.pollPoint);
        events.timerNext += events.timerPeriod;
    }
}

[[gnu::noinline]] void deliverOne() {
    if (!events.queued) return;
    int slot = -1;
    for (int i = 0; i <= KEY_COUNT; ++i)
        if (waiting(i) && (slot < 0 || events.occurredAt[i] < events.occurredAt[slot])) slot = i;
    if (slot < 0) return;
    EventSource& s = events.sources[slot];
    s.pending = false;
    s.held = true;
    events.queued &= ~bit(slot);
    ++events.deliveries;
    detail::refreshPollGate();
    events.running[slot] = true;
    // A handler's own reads are not the flush it interrupted.
    struct Finish {
        int slot;
        int flushing;
        ~Finish() {
            events.running[slot] = false;
            events.flushing = flushing;
        }
    } finish{slot, events.flushing};
    events.flushing = 0;
    s.handler();
    // A handler that switched its own source off keeps it off; one remembered
    // meanwhile waits for the next poll.
    if (s.on) {
        s.held = false;
        queueIfEnabled(slot);
    }
}

// The clock time before which the host's poll, the timer and the handlers
// have nothing to do at a poll point: INT64_MAX for ever, INT64_MIN when it
// cannot be told (a clock that moves by itself, a handler queued).
int64_t quietUntil(Host& h) {
    if (events.queued) return INT64_MIN;
    const int64_t hostQuiet = h.pollQuietUntil();
    if (hostQuiet == INT64_MIN) return INT64_MIN;
    int64_t until = events.inHostPoll || h.pollFree ? INT64_MAX : hostQuiet;
    if (timerCounts() && !pollGate.bringsTicks && events.timerRunning) until = std::min(until, events.timerNext);
    return until;
}

// How many of the next delay-loop passes would find nothing due at their poll
// point: nothing for the observer, nothing for the host, no timer tick, no handler waiting.
uint64_t quietPasses() {
    if (events.queued) return 0;
    const uint64_t next = events.pollPoint + 1;
    if (next >= pollGate.due) return 0;
    const uint64_t quiet = pollGate.due - next;
    Host& h = host();
    const int64_t until = quietUntil(h);
    if (until == INT64_MIN) return 0;
    if (until == INT64_MAX) return quiet;
    // Pass j polls at now + j passes: quiet while that is before `until`.
    const int64_t now = h.now();
    if (until <= now) return 0;
    return std::min(quiet, static_cast<uint64_t>((until - now - 1) / PASS_MICROS));
}

// Passes with nothing due move the clock and the count of poll points, no more.
void skipQuietPasses(uint64_t passes) {
    host().pace(static_cast<int64_t>(passes) * PASS_MICROS);
    events.pollPoint += passes;
}

// How many more passes like the last one (`points` poll points each, its read
// 100 microseconds after the one before) would find nothing due anywhere.
uint64_t quietKeyLoopPasses(Host& h, uint64_t points) {
    const uint64_t point = events.pollPoint;
    if (point + points >= pollGate.due) return 0;
    uint64_t passes = pollGate.due == UINT64_MAX ? UINT64_MAX : (pollGate.due - 1 - point) / points;
    const int64_t until = quietUntil(h);
    if (until == INT64_MIN) return 0;
    if (until != INT64_MAX) {
        // The last poll point of pass j comes at now + j passes.
        const int64_t now = h.now();
        if (until <= now) return 0;
        passes = std::min(passes, static_cast<uint64_t>((until - now - 1) / PASS_MICROS));
    }
    // A bound that keeps the clock and the counts far from overflowing.
    constexpr uint64_t MOST_PASSES = uint64_t{1} << 40;
    return std::min(passes, MOST_PASSES);
}

struct HostPollGuard {
    HostPollGuard() { events.inHostPoll = true; }
    ~HostPollGuard() { events.inHostPoll = false; }
};

// The host's part of a poll point. It, checkTimer and deliverOne stay out of
// line: a poll point that finds nothing to do then saves no registers.
[[gnu::noinline]] void pollHost(Host& h) {
    HostPollGuard guard;
    try {
        h.poll();
    } catch (const ProgramEnd&) {
        events.endedInHostPoll = true;
        throw;
    }
}

}  // namespace

void onKey(int key, Handler handler) {
    keySource(key).handler = handler;
    pollEvents();
}

void keyOn(int key) {
    keySource(key);
    switchOn(key);
    pollEvents();
}

void keyStop(int key) {
    keySource(key);
    switchStop(key);
    pollEvents();
}

void keyOff(int key) {
    keySource(key);
    switchOff(key);
    pollEvents();
}

void onTimer(float seconds, Handler handler) {
    if (!(seconds >= 1 && seconds <= 86400))
        fail("bad timer period " + numberPlainForm(seconds) + " (1 to 86400 seconds)");
    events.sources[TIMER].handler = handler;
    events.timerPeriod = static_cast<int64_t>(static_cast<double>(seconds) * MICROS_PER_SECOND);
    if (events.timerRunning) events.timerNext = host().now() + events.timerPeriod;
    pollEvents();
}

void timerOn() {
    startTimerIfStopped();
    switchOn(TIMER);
    pollEvents();
}

void timerStop() {
    startTimerIfStopped();
    switchStop(TIMER);
    pollEvents();
}

void timerOff() {
    switchOff(TIMER);
    events.timerRunning = false;
    pollEvents();
}


namespace detail {

Events events;

void refreshPollGate() {
    const bool timerTicksHere = timerCounts() && !pollGate.bringsTicks;
    const Host* h = currentHost;
    const bool hostQuiet = h && h->virtualClock < h->quietBefore;
    events.fullPollFrom = events.queued || timerTicksHere || !hostQuiet ? 0 : pollGate.due;
}

#ifdef PUFFY_CHECK_POLL_GATE
void checkPollGate() {
    const uint64_t kept = events.fullPollFrom;
    refreshPollGate();
    const uint64_t now = events.fullPollFrom;
    events.fullPollFrom = kept;
    if (kept > now) fail("poll gate out of date: kept " + std::to_string(kept) + ", now " + std::to_string(now));
    if (pollGate.due != UINT64_MAX && !pollGate.observer)
        fail("poll gate due at " + std::to_string(pollGate.due) + " without an observer");
}
#endif

void pollEventsAt(uint64_t point) {
    if (point >= pollGate.due) pollGate.observer->atPoll(point);
    if (Host& h = host(); !events.inHostPoll && !h.pollFree && !(h.virtualClock < h.quietBefore)) pollHost(h);
    // An observer that plays a run back brings the ticks the recorded run took.
    if (timerCounts() && !pollGate.bringsTicks) checkTimer();
    if (events.queued) deliverOne();
    refreshPollGate();
}

void idleRead(Host& h) {
    Events::KeyLoop& loop = events.keyLoop;
    const uint64_t points = events.pollPoint - loop.point;
    const uint64_t draws = randomDraws - loop.draws;
    // Since the last read: only plain poll points, no cell changed, no key or
    // tick taken and no handler run, the cursor and the colour back where they
    // were, and no time passed but this read's.
    const bool idle = loop.seen && events.plainPolls - loop.plainPolls == points && gridEdits == loop.gridEdits &&
                      events.occurrences == loop.occurrences && events.deliveries == loop.deliveries &&
                      text.row == loop.row && text.column == loop.column && text.colour == loop.colour &&
                      h.virtualClock - loop.clock == PASS_MICROS;
    // A pass that is the read alone costs a few nanoseconds as it is: only
    // passes that also redraw (the level select, the name entry) are counted.
    const bool alike = idle && loop.idle && points == loop.passPoints && draws == loop.passDraws && points > 1;
#ifdef PUFFY_CHECK_POLL_GATE
    // The checked build runs the passes it would count, and fails unless each is like the one before.
    if (loop.checkedUntil >= events.pollPoint && !alike)
        fail("a key loop's pass counted at once would have differed, at poll point " +
             std::to_string(events.pollPoint));
    if (alike)
        loop.checkedUntil = std::max(loop.checkedUntil, events.pollPoint + points * quietKeyLoopPasses(h, points));
#else
    if (alike) {
        // The passes in which nothing can fall due are counted, not run: the
        // poll points and the clock as they would have moved, the random
        // numbers as they would have been drawn; everything else is as it was.
        if (const uint64_t passes = quietKeyLoopPasses(h, points)) {
            events.pollPoint += passes * points;
            events.plainPolls += passes * points;
            skipRandomDraws(passes * draws);
            h.pace(static_cast<int64_t>(passes) * PASS_MICROS);
        }
    }
#endif
    loop.seen = true;
    loop.idle = idle;
    loop.passPoints = points;
    loop.passDraws = draws;
    loop.point = events.pollPoint;
    loop.plainPolls = events.plainPolls;
    loop.draws = randomDraws;
    loop.gridEdits = gridEdits;
    loop.occurrences = events.occurrences;
    loop.deliveries = events.deliveries;
    loop.clock = h.virtualClock;
    loop.row = text.row;
    loop.column = text.column;
    loop.colour = text.colour;
}

void paceRead(Host& h) {
    if (events.buffer.empty() && !events.flushing)
        h.pace(PASS_MICROS);
    else
        h.paceBusy(PASS_MICROS);
}

std::string takeKey() {
    std::string key = std::move(events.buffer.front());
    events.buffer.pop_front();
    return key;
}

}  // namespace detail

KeyFlush::KeyFlush() { ++events.flushing; }

KeyFlush::~KeyFlush() { --events.flushing; }

uint64_t pollPoint() { return events.pollPoint; }

bool endedInHostPoll() { return events.endedInHostPoll; }

bool hostTimerTick() {
    if (!timerCounts()) return false;
    occur(TIMER);
    return true;
}

int64_t timerDue() {
    if (!timerCounts() || pollGate.bringsTicks || !events.timerRunning) return INT64_MAX;
    return events.timerNext;
}

void idlePass() {
    host().pace(PASS_MICROS);
    pollEvents();
}

void delayLoop(float& index, const float& last) {
    constexpr float WHOLE_LIMIT = 16777216.0f;  // 2^24: from here on index + 1 is index
    while (index <= last) {
        // Passes in which nothing runs are counted at once; before any pass that
        // runs something, index holds what stepping by 1 would have made it.
        if (index >= 0 && index == std::floor(index) && index < WHOLE_LIMIT) {
            const float end = std::min(std::floor(last), WHOLE_LIMIT - 1);
            const uint64_t quiet = std::min(static_cast<uint64_t>(end - index) + 1, quietPasses());
            if (quiet > 0) {
                skipQuietPasses(quiet);
                index += static_cast<float>(quiet);  // whole numbers up to 2^24: exact
                continue;
            }
        }
        idlePass();
        index = index + 1;
    }
}

void hostPress(const KeyPress& press) {
    // A press between two poll points is taken by the next one: the machine
    // does nothing in between.
    if (PollObserver* observer = pollGate.observer)
        observer->keyTaken(events.pollPoint + (events.inHostPoll ? 0 : 1), press);
    int n = press.eventNumber;
    if (n >= 1 && n <= KEY_COUNT && (events.sources[n].on || events.sources[n].held)) {
        occur(n);
        return;
    }
    // Keys without characters (function keys, STOP, HELP) have nothing to type.
    if (press.text.empty() || events.buffer.size() >= KEY_BUFFER_SIZE) return;
    events.buffer.push_back(press.text);
}

void clearEventSources() {
    for (int slot = 0; slot <= KEY_COUNT; ++slot) {
        events.sources[slot] = EventSource{};
    }
    events.queued = 0;
    events.timerRunning = false;
    events.timerPeriod = MICROS_PER_SECOND;
    detail::refreshPollGate();
}

const EventSource& eventSource(int key) {
    if (key < 1 || key > KEY_COUNT) fail("bad key number " + std::to_string(key));
    return events.sources[key];
}

const EventSource& timerSource() { return events.sources[TIMER]; }

int keyBufferCount() { return static_cast<int>(events.buffer.size()); }

void resetEvents() {
    // What the calls now running keep: their host poll, their flushes.
    const bool inHostPoll = events.inHostPoll;
    const int flushing = events.flushing;
    events = detail::Events{};
    events.inHostPoll = inHostPoll;
    events.flushing = flushing;
    detail::refreshPollGate();
}

}  // namespace platform
