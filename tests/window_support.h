// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window tests share: a virtual X server for the window to open on,
// child processes waited for with a time limit, run folders that go with the
// test however it ends, and reading a file back.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "executable_run.h"

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Waits for `pid` at most `seconds`; its exit status, or -1 when it had to be killed.
inline int waitFor(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A virtual X server on a display number it picks itself, with one screen of
// `screen` ("WIDTHxHEIGHTxDEPTH").
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1280x1024x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // A test process killed at its time limit takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets when its last client leaves refuses the next one for a moment.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitFor(pid_, 10);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The run folders a test makes (see makeRunFolder), removed when it ends,
// also when an assertion stopped it half way.
class RunFolders {
public:
    RunFolders() = default;
    RunFolders(const RunFolders&) = delete;
    RunFolders& operator=(const RunFolders&) = delete;
    ~RunFolders() {
        std::error_code ignored;
        for (const std::filesystem::path& folder : made_) std::filesystem::remove_all(folder, ignored);
    }
    // A fresh run folder in `dir`; false when none could be made.
    bool make(std::filesystem::path& dir) {
        if (!makeRunFolder(dir)) return false;
        made_.push_back(dir);
        return true;
    }

private:
    std::vector<std::filesystem::path> made_;
};

// Key presses through the X server's test extension, as a player's keys
// arrive; empty when the library is not installed.
struct XTestKeyboard {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    unsigned long (*stringToKeysym)(const char*) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    int (*sync)(void*, int) = nullptr;
    int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    unsigned long (*rootWindow)(void*) = nullptr;
    void* (*getImage)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    unsigned long (*getPixel)(void*, int, int) = nullptr;
    int (*destroyImage)(void*) = nullptr;
    int (*queryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    int (*fetchName)(void*, unsigned long, char**) = nullptr;
    int (*xFree)(void*) = nullptr;

    explicit XTestKeyboard(const std::string& name) {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(x11, "XCloseDisplay"));
        stringToKeysym = reinterpret_cast<decltype(stringToKeysym)>(dlsym(x11, "XStringToKeysym"));
        keysymToKeycode = reinterpret_cast<decltype(keysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(x11, "XSync"));
        fakeKey = reinterpret_cast<decltype(fakeKey)>(dlsym(xtst, "XTestFakeKeyEvent"));
        fakeMotion = reinterpret_cast<decltype(fakeMotion)>(dlsym(xtst, "XTestFakeMotionEvent"));
        rootWindow = reinterpret_cast<decltype(rootWindow)>(dlsym(x11, "XDefaultRootWindow"));
        getImage = reinterpret_cast<decltype(getImage)>(dlsym(x11, "XGetImage"));
        getPixel = reinterpret_cast<decltype(getPixel)>(dlsym(x11, "XGetPixel"));
        destroyImage = reinterpret_cast<decltype(destroyImage)>(dlsym(x11, "XDestroyImage"));
        queryTree = reinterpret_cast<decltype(queryTree)>(dlsym(x11, "XQueryTree"));
        fetchName = reinterpret_cast<decltype(fetchName)>(dlsym(x11, "XFetchName"));
        xFree = reinterpret_cast<decltype(xFree)>(dlsym(x11, "XFree"));
        if (openDisplay && closeDisplay && stringToKeysym && keysymToKeycode && sync && fakeKey && fakeMotion)
            display = openDisplay(name.c_str());
    }
    ~XTestKeyboard() {
        if (display) closeDisplay(display);
    }
    // Without a window manager the keys go to the window under the pointer.
    void pointAt(int x, int y) {
        fakeMotion(display, -1, x, y, 0);
        sync(display, 0);
    }
    void press(const char* key) {
        const unsigned code = keysymToKeycode(display, stringToKeysym(key));
        fakeKey(display, code, 1, 0);
        fakeKey(display, code, 0, 0);
        sync(display, 0);
    }
    // What the screen shows in a rectangle, as 0xRRGGBB, row by row; empty when it cannot be read.
    std::vector<uint32_t> grab(int x, int y, int width, int height) {
        std::vector<uint32_t> dots;
        if (!display || !rootWindow || !getImage || !getPixel || !destroyImage) return dots;
        sync(display, 0);
        void* image = getImage(display, rootWindow(display), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), ~0ul, 2 /* ZPixmap */);
        if (!image) return dots;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                dots.push_back(static_cast<uint32_t>(getPixel(image, column, row) & 0xFFFFFF));
        destroyImage(image);
        return dots;
    }
    // The titles of the windows on the screen.
    std::vector<std::string> windowTitles() {
        std::vector<std::string> titles;
        if (!display || !queryTree || !fetchName || !xFree) return titles;
        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!queryTree(display, rootWindow(display), &root, &parent, &children, &count)) return titles;
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (fetchName(display, children[i], &name) && name) {
                titles.push_back(name);
                xFree(name);
            }
        }
        if (children) xFree(children);
        return titles;
    }
};
