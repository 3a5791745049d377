// Placeholder until this routine group is built.
#include "game/routines.h"
#include "game/state.h"
#include "platform/events.h"

namespace game {

void showEnding() { platform::endProgram(); }

}  // namespace game
