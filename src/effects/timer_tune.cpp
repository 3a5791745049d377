// SPDX-License-Identifier: GPL-3.0-or-later
// The one-second timer's bass line: one short tone a second, 24 steps round.
#include "effects/effects.h"
#include "platform/sound.h"
#include "shared/state.h"

namespace game {

namespace {

// Four times 199-165-132 Hz, then four times 172-145-117 Hz.
struct ToneGroup {
    int steps[4];
    int frequency;
};
constexpr ToneGroup TUNE[] = {
    {{1, 4, 7, 10}, 199},    {{2, 5, 8, 11}, 165},    {{3, 6, 9, 12}, 132},
    {{13, 16, 19, 22}, 172}, {{14, 17, 20, 23}, 145}, {{15, 18, 21, 24}, 117},
};
constexpr float LAST_STEP = 24;

}  // namespace

// Before the game's set-up has finished toneLength is 0, and a tone of no length sounds nothing.
void playTuneStep() {
    state.tuneStep += 1;
    for (const ToneGroup& group : TUNE) {
        bool match = false;
        for (int step : group.steps) match = match || state.tuneStep == step;
        if (match) {
            platform::sound(static_cast<float>(group.frequency), state.toneLength);
            break;
        }
    }
    if (state.tuneStep == LAST_STEP) state.tuneStep = 0;
}

}  // namespace game
