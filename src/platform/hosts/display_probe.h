// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the display can draw with, found out before any OpenGL is loaded.
#include <SDL.h>

#include <cstdint>

namespace platform {

// True when OpenGL on this display could only be drawn by the processor (no
// graphics driver, or an X server without direct rendering such as a virtual
// one). Loads nothing: once mapped, an OpenGL's libraries and idle worker
// threads stay for the whole run.
bool onlySoftwareOpenGl(SDL_Window* window);

}  // namespace platform

namespace platform {

// The window system's connection, where there is one to wait on (X11): a
// sleep can wake the moment a key arrives, and a poll point can see cheaply
// that nothing has, instead of asking SDL to pump every time.
class WindowSystemLink {
public:
    explicit WindowSystemLink(SDL_Window* window);
    ~WindowSystemLink();
    WindowSystemLink(const WindowSystemLink&) = delete;
    WindowSystemLink& operator=(const WindowSystemLink&) = delete;

    bool available() const { return fd_ >= 0; }
    // True when events wait on the connection or in the X library's own queue.
    bool hasInput() const;
    // Sleeps `micros` or until something arrives on the connection; true when it did.
    bool waitForInput(int64_t micros) const;

private:
    int fd_ = -1;
    void* display_ = nullptr;
    void* library_ = nullptr;
    int (*queued_)(void*) = nullptr;
};

}  // namespace platform
