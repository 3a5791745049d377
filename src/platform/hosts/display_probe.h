#pragma once
// What the display can draw with, found out before any OpenGL is loaded.
#include <SDL.h>

namespace platform {

// True when OpenGL on this display could only be drawn by the processor (no
// graphics driver, or an X server without direct rendering such as a virtual
// one). Loads nothing: once mapped, an OpenGL's libraries and idle worker
// threads stay for the whole run.
bool onlySoftwareOpenGl(SDL_Window* window);

}  // namespace platform
