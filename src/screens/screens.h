// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The menus and information screens.

namespace game {

// Title and instructions (screens/title.cpp).
void showTitle();
void drawTitleLettering();  // the lettering step of showTitle, also drawn alone (logoOnly 1) as the logo
void playTitleTune();

// Level select (screens/level_select.cpp).
void selectLevel();

// Speed select (screens/speed_select.cpp).
void selectSpeed();

// Ending screen (screens/ending.cpp).
[[noreturn]] void showEnding();

}  // namespace game
