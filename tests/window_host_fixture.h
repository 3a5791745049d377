// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window host inside the test's own process, in a window on a virtual X
// server, and the window system's events a test puts in SDL's queue as the
// desktop, the keyboard or a controller would send them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/hosts/settings.h"
#include "platform/hosts/window_host.h"
#include "platform/machine.h"
#include "window_support.h"

// From a thread playing the desktop: waits up to five seconds for the host's
// wait to return, and otherwise closes the window to end it; true when it had to.
inline bool closeUnlessReturned(const std::atomic<bool>& returned) {
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (returned) return false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return true;
}

inline SDL_Event keyAt(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

inline SDL_Event padButton(SDL_GameControllerButton button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

inline SDL_Event padAxis(SDL_GameControllerAxis axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

inline const std::string CURSOR_LEFT("\0K", 2), CURSOR_RIGHT("\0M", 2), CURSOR_UP("\0H", 2), CURSOR_DOWN("\0P", 2);

// The host inside this process, in a window on a virtual X server: window
// system events are put in SDL's queue as the desktop would send them.
class WindowHostInProcess : public ::testing::Test {
protected:
    static inline VirtualDisplay* display_ = nullptr;

    static void SetUpTestSuite() {
        if (onPath("Xvfb")) display_ = new VirtualDisplay;
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    std::unique_ptr<platform::WindowHost> host;
    RunFolders runFolders;  // the test's run folders, removed when it ends

    void SetUp() override { start(platform::Settings()); }
    // A fresh host on these settings.
    void start(const platform::Settings& settings) {
        if (!display_) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        platform::setHost(nullptr);
        host.reset();
        setenv("DISPLAY", display_->name().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::Options options;
        options.date = "2026-12-21";
        options.settings = settings;
        host = std::make_unique<platform::WindowHost>(options);
        ASSERT_TRUE(host->ok()) << host->error();
        platform::setHost(host.get());
        platform::resetMachine();
    }
    void TearDown() override {
        platform::setHost(nullptr);
        host.reset();
    }

    static SDL_Event keyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event typed(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        return e;
    }
    // Hands the events to the host the way a wait does: it takes the window
    // system's events before it sleeps.
    void deliver(std::vector<SDL_Event> events) {
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        // Until the host has taken them all (it asks the window system every few milliseconds).
        for (int tries = 0;
             tries < 1000 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++tries)
            host->sleepUntil(host->now() + 5000);
        ASSERT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    }
    static std::vector<std::string> drainKeys() {
        std::vector<std::string> keys;
        for (std::string k = platform::inkey(); !k.empty(); k = platform::inkey()) keys.push_back(k);
        return keys;
    }

    struct KeyCase {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::string> typedKeys;  // what inkey returns, all events off
        int event;                           // the event number taken while every event is held, or 0
    };
    // Delivers the case's events with every event off, then again with every
    // event held, where they are taken by their event and not typed;
    // `settle` follows each delivery.
    void expectArrival(const KeyCase& c, const std::vector<SDL_Event>& settle = {}) {
        static const int events[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 30, 31};
        SCOPED_TRACE(c.what);
        platform::resetEvents();
        deliver(c.events);
        EXPECT_EQ(drainKeys(), c.typedKeys);
        if (!settle.empty()) deliver(settle);

        platform::resetEvents();
        for (int key : events) platform::keyStop(key);
        deliver(c.events);
        for (int key : events) EXPECT_EQ(platform::eventSource(key).pending, key == c.event) << "event " << key;
        if (c.event) {
            EXPECT_TRUE(drainKeys().empty());
        }
        if (!settle.empty()) deliver(settle);
    }
};
