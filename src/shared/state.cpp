// SPDX-License-Identifier: GPL-3.0-or-later
#include "shared/state.h"

#include "platform/machine.h"

namespace game {

// Holds the one shared state; resetting assigns in place, so references stay valid.
GameState state;

void clearVariables() {
    state = GameState{};
    platform::resetMachineState();
}

}  // namespace game
