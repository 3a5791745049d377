// Kept apart from the window host: the X headers SDL's window-system
// information brings in define names that clash with the machine's.
#include "platform/hosts/display_probe.h"

#ifdef __linux__
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <ctime>

#include <filesystem>
#include <string>
#include <system_error>
#endif

namespace platform {

#ifdef __linux__

namespace {

// A graphics driver shows itself as a render node (or as the device files of
// a driver that makes none).
bool hasGraphicsDevice() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return access("/dev/nvidia0", F_OK) == 0;
}

// Asked through the X library SDL has already loaded, so nothing new is mapped.
bool xServerWithoutDirectRendering(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return false;
    using QueryExtension = int (*)(::Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
    bool without = false;
    if (query) {
        int opcode = 0, event = 0, error = 0;
        without = !query(wm.info.x11.display, "DRI3", &opcode, &event, &error) &&
                  !query(wm.info.x11.display, "DRI2", &opcode, &event, &error);
    }
    dlclose(x11);
    return without;
}

}  // namespace

bool onlySoftwareOpenGl(SDL_Window* window) { return !hasGraphicsDevice() || xServerWithoutDirectRendering(window); }

WindowSystemLink::WindowSystemLink(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    library_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library_) return;
    auto connection = reinterpret_cast<int (*)(void*)>(dlsym(library_, "XConnectionNumber"));
    queued_ = reinterpret_cast<int (*)(void*)>(dlsym(library_, "XQLength"));
    if (!connection || !queued_) return;
    display_ = wm.info.x11.display;
    fd_ = connection(display_);
}

WindowSystemLink::~WindowSystemLink() {
    if (library_) dlclose(library_);
}

bool WindowSystemLink::hasInput() const {
    if (fd_ < 0) return true;
    // Events the library has already read (while waiting for a reply) no longer show on the connection.
    if (queued_(display_) > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool WindowSystemLink::waitForInput(int64_t micros) const {
    if (fd_ < 0 || queued_(display_) > 0) return fd_ >= 0;
    pollfd p{fd_, POLLIN, 0};
    const timespec wait{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    return ::ppoll(&p, 1, &wait, nullptr) > 0;
}

#else

bool onlySoftwareOpenGl(SDL_Window*) { return false; }

WindowSystemLink::WindowSystemLink(SDL_Window*) {}
WindowSystemLink::~WindowSystemLink() {}
bool WindowSystemLink::hasInput() const { return true; }
bool WindowSystemLink::waitForInput(int64_t) const { return false; }

#endif

}  // namespace platform
