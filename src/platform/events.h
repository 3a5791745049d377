// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Event sources (keys 1 to 31 and the one-second timer), their delivery at
// poll points, and the 16-entry keyboard buffer read by `inkey`. Above the
// host, the keys, the poll gate and the number forms.
#include <cstdint>
#include <deque>
#include <string>

#include "platform/host.h"
#include "platform/keys.h"

namespace platform {

constexpr int KEY_BUFFER_SIZE = 16;

using Handler = void (*)();

struct EventSource {
    Handler handler = nullptr;
    bool on = false;
    bool held = false;
    bool pending = false;
};

void onKey(int key, Handler handler);
void keyOn(int key);
void keyStop(int key);
void keyOff(int key);
void onTimer(float seconds, Handler handler);
void timerOn();
void timerStop();
void timerOff();

// Runs at most one waiting handler; takes the host's input first.
inline void pollEvents();
// Next key of the buffer, or "" at once. Each call lasts 100 microseconds;
// on a clock the machine moves, a key loop's read whose passes redraw what
// they found (changing nothing) may count the passes after it at once, and
// lasts as long as they would have (idleRead).
inline std::string inkey();
// While one lives, inkey's reads are those that empty the keyboard buffer
// before a screen waits (a fixed count of them), not a key loop's: the
// program does not wait in them.
class KeyFlush {
public:
    KeyFlush();
    ~KeyFlush();
    KeyFlush(const KeyFlush&) = delete;
    KeyFlush& operator=(const KeyFlush&) = delete;
};
// One pass of an empty delay loop: 100 microseconds, then a poll.
void idlePass();
// A counted delay loop of idle passes, counted in single precision as the
// program's loops count: for index = index to last, one pass each, index
// stepped by 1 (from 2^24 on the step no longer moves it and the loop does not
// end). Whatever runs inside it sees index as that loop would have it; on a
// virtual clock the passes at which nothing can fall due are counted at once.
void delayLoop(float& index, const float& last);

// The events' part of clearVariables: every event source off and without a
// handler, nothing queued for delivery (the keyboard buffer keeps its keys).
void clearEventSources();

// --- host side ---------------------------------------------------------
// Routes a press as the machine would: taken by its event when that is on or
// held, else queued in the keyboard buffer (dropped when the buffer is full).
void hostPress(const KeyPress& press);

// A tick of the timer as a replay brings it: taken as a tick of the clock
// would be; false when the timer is off.
bool hostTimerTick();

// When the timer's next tick falls due on the host clock; INT64_MAX while no
// tick can come from the clock (the timer off, or a replay bringing them). A
// host that sleeps through quiet stretches wakes by then.
int64_t timerDue();

// How many poll points (pollEvents calls) the run has passed, and whether it
// ended inside the host's part of the last one.
uint64_t pollPoint();
bool endedInHostPoll();

// For tests.
const EventSource& eventSource(int key);  // 1..31
const EventSource& timerSource();
int keyBufferCount();
void resetEvents();

// --- the inline part of a poll point ---------------------------------------
// The menus' key loops pass a dozen poll points every 100 microseconds of the
// machine's time, nearly all with nothing to do: that case is decided here,
// inline, and everything else is done out of line.
namespace detail {

constexpr int EVENT_SLOTS = 32;       // [0] the timer, [1..31] the keys
constexpr int64_t PASS_MICROS = 100;  // one pass of a delay loop, one inkey call

struct Events {
    EventSource sources[EVENT_SLOTS];
    int64_t timerPeriod = 1000000;
    int64_t timerNext = 0;  // host time of the next tick while the timer runs
    bool timerRunning = false;
    // When each source's remembered occurrence happened: waiting handlers run
    // oldest first, also when a held key is switched on after others.
    uint64_t occurredAt[EVENT_SLOTS] = {};
    uint64_t occurrences = 0;
    // Sources whose handler is running: even switched on again inside itself
    // (dropPair opens key windows inside onDownKey), a handler never runs inside itself.
    bool running[EVENT_SLOTS] = {};
    // Sources whose handler has been queued for their remembered occurrence
    // (bit = slot): at the occurrence when on with a handler, else at the next
    // switch-on or return. A poll with none queued has nothing to deliver.
    uint64_t queued = 0;
    std::deque<std::string> buffer;
    bool inHostPoll = false;
    // pollEvents calls since the machine started: the point of the run at which
    // input is taken, for recording and playing back.
    uint64_t pollPoint = 0;
    bool endedInHostPoll = false;  // the program ended inside the host's poll
    // The first poll point with anything to do: 0 while a handler is queued,
    // the timer counts on the clock or the host's poll may have something due
    // (a clock of its own, or a virtual one at or past its quiet time), else the
    // poll gate's due point. refreshPollGate keeps it after every change of
    // those; a virtual clock reaching the quiet time sets it to 0 until the
    // next full poll point.
    uint64_t fullPollFrom = 0;
    int flushing = 0;  // KeyFlush objects alive outside the handler now running
    // Poll points of the operations that change nothing but the text cursor
    // and colour, the clock and the random numbers: inkey, locate,
    // setTextColour, the text and number prints, random. A key loop's pass
    // made of these alone, leaving every cell as it was, changes nothing else.
    uint64_t plainPolls = 0;
    uint64_t deliveries = 0;  // handlers run: one may change what the next passes do
    // The key loop as its last read that found no key left it.
    struct KeyLoop {
        bool seen = false;  // a read was noted
        uint64_t point = 0, plainPolls = 0, draws = 0, gridEdits = 0, occurrences = 0, deliveries = 0;
        int64_t clock = 0;
        int row = 0, column = 0, colour = 0;
        // The pass that ended at that read: made of plain poll points only,
        // changing nothing, and how many poll points and draws it had.
        bool idle = false;
        uint64_t passPoints = 0, passDraws = 0;
#ifdef PUFFY_CHECK_POLL_GATE
        uint64_t checkedUntil = 0;  // passes up to this poll point were found countable: each must be idle
#endif
    } keyLoop;
};
extern Events events;

#ifdef PUFFY_CHECK_POLL_GATE
void checkPollGate();  // fails when fullPollFrom lets a poll point pass that has something to do
#endif

// Brings fullPollFrom up to date (after a change of the sources, the host or
// the poll gate's observer).
void refreshPollGate();
// The rest of poll point `point` once the inline part found something that may be due.
void pollEventsAt(uint64_t point);
std::string takeKey();
// A read's pass on a host whose clock the machine does not move: a wait
// unless the read empties the buffer or finds a key.
void paceRead(Host& h);
// A key loop's read that found no key on a clock the machine moves: once two
// passes in a row were alike and changed nothing, the passes after them in
// which nothing can fall due are counted at once.
void idleRead(Host& h);

}  // namespace detail

inline void pollEvents() {
    detail::Events& e = detail::events;
    const uint64_t point = ++e.pollPoint;
#ifdef PUFFY_CHECK_POLL_GATE
    detail::checkPollGate();
#endif
    // Nothing due for the observer, nothing queued, the timer not counting, and a
    // host whose poll has nothing to do yet.
    if (__builtin_expect(point >= e.fullPollFrom, 0)) detail::pollEventsAt(point);
}

inline std::string inkey() {
    Host& h = host();
    detail::Events& e = detail::events;
    ++e.plainPolls;
    // A clock that moves only by passes is moved here, without a call.
    if (h.pacedByMachine) {
        h.virtualClock += detail::PASS_MICROS;
        if (h.virtualClock >= h.quietBefore) detail::refreshPollGate();
    } else
        detail::paceRead(h);
    pollEvents();
    if (e.buffer.empty()) {
        if (h.pacedByMachine && !e.flushing) detail::idleRead(h);
        return std::string();
    }
    return detail::takeKey();
}

}  // namespace platform
