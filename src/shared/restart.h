// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the game-over sequence throws when the player plays again.

namespace game {

// Raised by the game-over sequence when the player plays again; caught only by
// the loop around runProgram.
struct RestartProgram {};

}  // namespace game
