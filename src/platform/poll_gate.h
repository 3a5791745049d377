// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The poll points' observer: what a recorder or a player of runs hears of the
// input the machine takes, and what it is asked, registered here so that the
// events and the sound name no observer. A poll point reads only the gate on
// its way through: the observer is reached when its due point comes, or, with
// one set, when a key, a tick, a tone or a tone wait is taken.
// Above keys; below the events and the sound.
#include <cstdint>

#include "platform/keys.h"

namespace platform {

class PollObserver {
public:
    // At poll point `point` once it reaches pollGate.due (before the host's poll).
    virtual void atPoll(uint64_t point) = 0;
    // A key press taken at `point`, a timer tick taken at `point`.
    virtual void keyTaken(uint64_t point, const KeyPress& press) = 0;
    virtual void tickTaken(uint64_t point) = 0;
    // A tone wait begins after poll point `point`: how many times it must poll
    // (0: as long as it takes). waitEnds tells how many times it did.
    virtual uint64_t waitBegins(uint64_t point) = 0;
    virtual void waitEnds(uint64_t point, uint64_t iterations) = 0;
    // A tone of `units` and `silentUnits` queued.
    virtual void toneQueued(int frequency, int units, int silentUnits) = 0;

protected:
    ~PollObserver() = default;
};

// Whoever changes the gate then calls detail::refreshPollGate (events.h).
struct PollGate {
    PollObserver* observer = nullptr;  // set while a run is recorded or played back
    bool bringsTicks = false;          // the observer brings the timer's ticks, the clock's do not count
    uint64_t due = UINT64_MAX;         // the observer's next poll point; UINT64_MAX while none is set
};
extern PollGate pollGate;

}  // namespace platform
