#pragma once
// What a poll point asks of a recording or a playback before anything else:
// kept apart from the replay's other hooks so the idle poll point can be inline.
#include <cstdint>

namespace platform {

struct ReplayGate {
    bool active = false;    // recording or playing back
    bool playing = false;   // ticks come from the replay, not the clock
    uint64_t due = UINT64_MAX;  // the next poll point with something to do
};
extern ReplayGate replayGate;

}  // namespace platform
