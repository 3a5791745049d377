// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The timer tune, the two bonus sequences and the game-over sequence.

namespace game {

// The one-second timer's handler (effects/timer_tune.cpp).
void playTuneStep();

// Bonuses of a full gauge (effects/bonuses.cpp).
void runThunderBonus();
void runFireBonus();

// Game over and play again (effects/game_over.cpp): ends by a restart or the end of the program.
[[noreturn]] void runGameOver();

}  // namespace game
