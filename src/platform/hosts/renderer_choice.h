// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which SDL renderer draws the window's picture: the one asked for, or by
// what the display offers, found out before any OpenGL is loaded where it can be.
#include <SDL.h>

#include "platform/hosts/run.h"

namespace platform {

// A renderer for `window` (nullptr when none can be made). Auto takes the
// software one where OpenGL would be drawn by the processor anyway; a choice
// made through SDL_RENDER_DRIVER is left to SDL. An accelerated one that cannot
// be had is reported and drawn in software.
SDL_Renderer* createRenderer(SDL_Window* window, Renderer choice);

}  // namespace platform
