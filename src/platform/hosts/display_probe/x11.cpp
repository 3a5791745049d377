// SPDX-License-Identifier: GPL-3.0-or-later
// The display probe and the window system's connection on X11. Kept apart
// from the window host: the X headers SDL's window-system information brings
// in define names that clash with the machine's.
#include <SDL_syswm.h>

#include <filesystem>
#include <string>

#include "platform/hosts/display_probe.h"
#include "platform/os/os.h"

namespace platform {

namespace {

// Asked through the X library SDL has already loaded, so nothing new is mapped.
bool xServerWithoutDirectRendering(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
    void* x11 = os::loadedLibrary("libX11.so.6");
    if (!x11) return false;
    using QueryExtension = int (*)(::Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(os::librarySymbol(x11, "XQueryExtension"));
    bool without = false;
    if (query) {
        int opcode = 0, event = 0, error = 0;
        without = !query(wm.info.x11.display, "DRI3", &opcode, &event, &error) &&
                  !query(wm.info.x11.display, "DRI2", &opcode, &event, &error);
    }
    os::closeLibrary(x11);
    return without;
}

}  // namespace

bool onlySoftwareOpenGl(SDL_Window* window) {
    return !os::hasGraphicsDevice() || xServerWithoutDirectRendering(window);
}

WindowSystemLink::WindowSystemLink(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    library_ = os::loadedLibrary("libX11.so.6");
    if (!library_) return;
    auto connection = reinterpret_cast<int (*)(void*)>(os::librarySymbol(library_, "XConnectionNumber"));
    queued_ = reinterpret_cast<int (*)(void*)>(os::librarySymbol(library_, "XQLength"));
    if (!connection || !queued_) return;
    display_ = wm.info.x11.display;
    fd_ = connection(display_);
}

WindowSystemLink::~WindowSystemLink() { os::closeLibrary(library_); }

bool WindowSystemLink::hasInput() const {
    if (fd_ < 0) return true;
    // Events the library has already read (while waiting for a reply) no longer show on the connection.
    if (queued_(display_) > 0) return true;
    return os::readable(fd_);
}

bool WindowSystemLink::waitForInput(int64_t micros) const {
    if (fd_ < 0 || queued_(display_) > 0) return fd_ >= 0;
    return os::waitReadable(fd_, micros);
}

}  // namespace platform
