// Placeholder until this routine group is built.
#include "game/routines.h"
#include "game/state.h"
#include "platform/events.h"

namespace game {

void captureSprites() {}
const platform::Sprite& kindSpriteA(int) { return state.pieceSprite6; }
const platform::Sprite& kindSpriteB(int) { return state.pieceSprite6; }

}  // namespace game
