// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a host must give the machine layer: a clock, waiting, input, a picture
// and sound. The machine layer calls these and nothing else of the outside.
// Above program_exit only; installing a host is the machine's (setHost, machine.h).
#include <cstdint>
#include <string>

namespace platform {

class Host {
public:
    virtual ~Host() = default;

    // The host clock in microseconds: virtual in the headless host, steady real time in the window host.
    virtual int64_t now() = 0;
    // One pass of a delay loop or one inkey call lasts `micros` (100). The
    // program waits in it (a delay loop's pass, a key loop's read that finds
    // the buffer empty): what it shows now is a finished picture.
    virtual void pace(int64_t micros) = 0;
    // A read in which the program does not wait (one of the reads that empty
    // the keyboard buffer before a screen waits, or one that finds a key
    // waiting): lasts `micros` as pace, but the picture may be half drawn.
    virtual void paceBusy(int64_t micros) { pace(micros); }
    // Waits until the clock reaches `when` (a tone's end); may return a little early
    // so that events keep being polled, the caller loops. The program waits:
    // what it shows is a finished picture.
    virtual void sleepUntil(int64_t when) = 0;
    // A tone of `frequency` Hz (0 = silence) from `start` to `end` on the host clock.
    virtual void scheduleTone(int frequency, int64_t start, int64_t end) = 0;
    // Called at every poll point: deliver queued key presses (platform::hostPress),
    // run script commands that are due, show the picture when it changed.
    virtual void poll() = 0;
    // "YYYY-MM-DD".
    virtual std::string today() = 0;
    // How late after the previous tone's end a tone may still be started at
    // that end: a real clock wakes up late now and then, and a run of short
    // tones must not grow by those delays. 0 on a virtual clock.
    virtual int64_t toneCatchUp() { return 0; }
    // True while nothing can fall due at a poll point (a headless replay: no
    // script, no actions): poll points then leave the host alone.
    bool pollFree = false;
    // A host on a virtual clock may keep it here, in sight of the machine,
    // with the time before which its poll returns at once: the poll points
    // before then skip the call. (A host on a real clock may set them so that
    // its poll is skipped while it knows nothing is waiting for it, as the
    // browser's does; any other keeps quietBefore at INT64_MIN.)
    // After changing quietBefore, or moving the clock to or past it, the host
    // calls detail::refreshPollGate (events.h).
    int64_t virtualClock = 0;
    int64_t quietBefore = INT64_MIN;
    // The virtual clock moves only by pace: the machine may add a pass to it directly.
    bool pacedByMachine = false;
    // A host whose clock moves only by pace (pace(a) then pace(b) is pace(a + b))
    // gives the clock time before which its poll has nothing to do, so that
    // passes of a delay loop before it are taken at once; INT64_MIN on a
    // clock that moves by itself.
    virtual int64_t pollQuietUntil() { return INT64_MIN; }
    // A save of the data file `name` has completed: the new file has replaced
    // the old one. A host that keeps the data files elsewhere copies it now.
    virtual void fileSaved(const std::string& /*name*/) {}
};

namespace detail {
extern Host* currentHost;  // set by setHost (machine.h), which also refreshes the poll gate
[[noreturn]] void noHost();
}  // namespace detail

// Inline: every poll point asks for the host a few times.
inline Host& host() {
    if (!detail::currentHost) detail::noHost();
    return *detail::currentHost;
}

}  // namespace platform
