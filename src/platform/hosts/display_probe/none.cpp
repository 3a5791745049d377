// SPDX-License-Identifier: GPL-3.0-or-later
// The display probe on window systems without a connection to wait on: OpenGL
// is taken as it comes, and every poll point asks SDL.
#include "platform/hosts/display_probe.h"

namespace platform {

bool onlySoftwareOpenGl(SDL_Window*) { return false; }

WindowSystemLink::WindowSystemLink(SDL_Window*) {}
WindowSystemLink::~WindowSystemLink() {}
bool WindowSystemLink::hasInput() const { return true; }
bool WindowSystemLink::waitForInput(int64_t) const { return false; }

}  // namespace platform
