// SPDX-License-Identifier: GPL-3.0-or-later
// The window's size and place on the desktop.
#include "platform/hosts/window_fit.h"

#include <algorithm>

#include "platform/display.h"

namespace platform {

// Sizes the picture for a whole scale, searches downwards for a scale whose framed window fits the
// usable area, and centres the result there. Sizes stay picture-only throughout; the frame is
// added just where something is compared with or placed in that area.
SDL_Point windowSize(int scale, bool aspect) {
    return {SCREEN_WIDTH * scale, (aspect ? SCREEN_WIDTH * 3 / 4 : SCREEN_HEIGHT) * scale};
}

int largestFittingScale(const SDL_Rect& usable, const WindowFrame& frame, bool aspect, int most) {
    // Stops before 1, which is returned unchecked. With 1920 x 1040 usable, a 30-high top border
    // and 4:3, scale 3 needs 1470 rows and fails; scale 2 needs 990 and is taken.
    for (int scale = most; scale > 1; --scale) {
        const SDL_Point size = windowSize(scale, aspect);
        if (size.x + frame.left + frame.right <= usable.w && size.y + frame.top + frame.bottom <= usable.h)
            return scale;
    }
    return 1;
}

int chosenScale(int wanted, bool fit, const SDL_Rect& usable, const WindowFrame& frame, bool aspect,
                std::string& message) {
    message.clear();
    // The search starts at 16, so a larger `wanted` is cut down even on a screen with room for it.
    const int most = largestFittingScale(usable, frame, aspect, 16);
    if (fit) return most;
    if (wanted <= most) return wanted;
    const SDL_Point size = windowSize(wanted, aspect);
    message = "scale " + std::to_string(wanted) + " does not fit the screen (its window is " +
              std::to_string(size.x + frame.left + frame.right) + " x " +
              std::to_string(size.y + frame.top + frame.bottom) + " with its frame, the screen has " +
              std::to_string(usable.w) + " x " + std::to_string(usable.h) + " free): the window opens at scale " +
              std::to_string(most);
    return most;
}

SDL_Point centredPlace(SDL_Point size, const SDL_Rect& usable, const WindowFrame& frame) {
    const int outerW = size.x + frame.left + frame.right, outerH = size.y + frame.top + frame.bottom;
    // An oversized window would give a negative margin; zero pins its frame to the area's corner.
    // Adding the border turns the frame's corner into the picture's: (1040 - 990) / 2 + 30 = 55.
    return {usable.x + std::max(0, (usable.w - outerW) / 2) + frame.left,
            usable.y + std::max(0, (usable.h - outerH) / 2) + frame.top};
}

}  // namespace platform
