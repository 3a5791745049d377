// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's size and place on the desktop: the largest whole scale whose
// window, with the frame the window manager puts round it, fits the display's
// usable area (the screen less its panels), and the place that centres it
// there. Plain arithmetic, so it can be tested without a display.
#include <SDL.h>

#include <string>

namespace platform {

// What the window manager adds round the window's picture (SDL_GetWindowBordersSize).
struct WindowFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// The window's size (the picture only) at a whole `scale`: 640 x 400 times it,
// or 640 x 480 times it at 4:3.
SDL_Point windowSize(int scale, bool aspect);

// The largest scale from 1 to `most` whose window and frame fit `usable`; 1 when none does.
int largestFittingScale(const SDL_Rect& usable, const WindowFrame& frame, bool aspect, int most);

// The scale to open at: the largest that fits when `fit`, else `wanted`, made
// smaller when it does not fit, with `message` saying so ("" when it fits).
int chosenScale(int wanted, bool fit, const SDL_Rect& usable, const WindowFrame& frame, bool aspect,
                std::string& message);

// Where the window's picture goes so that it and its frame are centred in
// `usable`; a window larger than the area keeps its title bar and left edge in it.
SDL_Point centredPlace(SDL_Point size, const SDL_Rect& usable, const WindowFrame& frame);

}  // namespace platform
