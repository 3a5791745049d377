// Placeholder until this routine group is built.
#include "game/routines.h"
#include "game/state.h"
#include "platform/events.h"

namespace game {

void runGameLoop() { showEnding(); }
void newPair() {}
void playFrame() {}
void pairLanded() {}

}  // namespace game
