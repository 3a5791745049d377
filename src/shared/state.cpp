#include "shared/state.h"

#include "platform/events.h"

namespace game {

GameState state;

void clearVariables() {
    state = GameState{};
    platform::resetMachineState();
}

}  // namespace game
