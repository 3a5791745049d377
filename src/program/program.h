// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's top-level sequence: title, level select, set-up, game loop.

namespace game {

// Start-up and main sequence (program/program.cpp).
[[noreturn]] void runProgram();         // one pass; ends by a restart or the end of the program
[[noreturn]] void runProgramForever();  // runProgram again after every restart
// Steps 9 to 19 of runProgram: play events, colours, play screen on both pages,
// sprites, level start values. Tests call it to get a game's start position.
void setUpGame();

}  // namespace game
