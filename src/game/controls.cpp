// Placeholder until this routine group is built.
#include "game/routines.h"
#include "game/state.h"
#include "platform/events.h"

namespace game {

void holdPlayKeys() {}
void releasePlayKeys() {}
void onLeftKey() {}
void onRightKey() {}
void onDownKey() {}
void onTurnKey() {}
void dropPair() {}

}  // namespace game
