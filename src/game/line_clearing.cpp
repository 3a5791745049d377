// Placeholder until this routine group is built.
#include "game/routines.h"
#include "game/state.h"
#include "platform/events.h"

namespace game {

void readBoard() {}
void clearLines() {}

}  // namespace game
