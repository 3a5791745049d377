// Placeholder until this routine group is built.
#include "game/routines.h"
#include "game/state.h"
#include "platform/events.h"

namespace game {

void runThunderBonus() {}
void runFireBonus() {}

}  // namespace game
