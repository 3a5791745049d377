// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the window was when the player last left it: its size, its place and
// the display it was on, as the settings file keeps them. Text only: no SDL.
#include <string>

namespace platform {

struct WindowPlace {
    bool known = false;  // false until a run has kept one
    int width = 0, height = 0;
    int x = 0, y = 0;  // the top left corner, in the desktop's coordinates
    int display = 0;
    bool operator==(const WindowPlace& other) const {
        return known == other.known && (!known || (width == other.width && height == other.height && x == other.x &&
                                                   y == other.y && display == other.display));
    }
};

// "1280 x 800 at 320, 112 on display 0", or "" for a place not known.
std::string formatWindowPlace(const WindowPlace& place);
// The text formatWindowPlace writes (blanks anywhere between its parts), or
// "" for none; false for anything else, `place` then unchanged.
bool parseWindowPlace(const std::string& text, WindowPlace& place);

}  // namespace platform
