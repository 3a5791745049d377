// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the game's routines share about the well on the screen: the colour of
// an empty cell and the two windows the well is drawn and read through.
#include "platform/display.h"
#include "platform/text_layer.h"
#include "shared/state.h"

namespace game {

// The screen is the board: a cell is free when its dot has this colour.
constexpr int EMPTY_CELL = 9;

// In force during play: well column k, row r has its top-left corner at (200 + 56k, 33.5r).
inline void setPlayWindow() { platform::setWindow(-203, -1, 800, 400); }
// The status panel's window, in which the well spans x 200 to 400 and a column is 33.5 wide.
inline void setPanelWindow() { platform::setWindow(-40, 0, 560, 400); }

// Top-left corner in the play window of the well cell in column 1..6, row 1..12.
inline float cellX(int column) { return 200 + 56.0f * (column - 1); }
inline float cellY(int row) { return 33.5f * (row - 1); }

// The score field of the status panel, rewritten whenever the score changes.
inline void showScore() {
    platform::locate(15, 17);
    platform::printFormatted("#######", state.score);
}

}  // namespace game
