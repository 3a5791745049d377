// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line-art pictures. They take no arguments (one exception: the page
// given to drawLightningBolt).

namespace game {

// The daifuku face (pictures/daifuku.cpp).
void drawDaifuku();
void drawPieceImage();

// The fire block (pictures/fire_block.cpp).
void drawFireBlock();

// The thunder bonus's bolt (pictures/lightning_bolt.cpp).
void drawLightningBolt(int page);

// GAME OVER (pictures/game_over_lettering.cpp).
void drawGameOverLettering();

}  // namespace game
