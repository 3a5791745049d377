// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's waits on the real clock, in a window inside this process:
// closing the window ends them at once, a script's commands come at their
// time, the closing screen waits for a fresh key, and the date is today's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/hosts/script.h"
#include "platform/program_exit.h"
#include "window_host_fixture.h"

TEST_F(WindowHostInProcess, ClosingTheWindowEndsTheProgramAtOnce) {
    struct Case {
        const char* what;
        SDL_Event event;
    };
    SDL_Event closeWindow{};
    closeWindow.type = SDL_WINDOWEVENT;
    closeWindow.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (const Case& c :
         {Case{"the window's close button", closeWindow}, Case{"the desktop quits the program", quit}}) {
        SCOPED_TRACE(c.what);
        SDL_Event e = c.event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        try {
            // A long tone: the close must not wait for its end.
            host->sleepUntil(host->now() + 60000000);
            ADD_FAILURE() << "the wait went on after the window was closed";
        } catch (const platform::ProgramEnd& end) {
            EXPECT_EQ(end.status, 0);
            EXPECT_EQ(end.reason, platform::ProgramEnd::WindowClosed);
        }
        // A new host: the old one has seen its window closed for good.
        TearDown();
        SetUp();
    }
    // The error screen after a failure waits for a key, and a close ends that wait too.
    SDL_Event e = closeWindow;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    host->holdErrorScreen("file not found: PUFFY_S.DAT");
}

TEST_F(WindowHostInProcess, ScriptCommandsRunAtTheirTimeAndTheEndOfTheScriptEndsTheProgram) {
    std::vector<platform::ScriptCommand> script;
    std::string error;
    ASSERT_TRUE(platform::parseScript("press RETURN A\nwait 100\npress ESC\n", script, error)) << error;
    host->setScript(script);
    host->poll();
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"\r", "A"}));
    // The wait is real time: the next press and the end of the script lie 100 s ahead.
    host->poll();
    EXPECT_TRUE(drainKeys().empty());

    ASSERT_TRUE(platform::parseScript("press ESC\n", script, error)) << error;
    host->setScript(script);
    try {
        host->poll();
        host->poll();
        ADD_FAILURE() << "the program went on after its script ran out";
    } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.reason, platform::ProgramEnd::ScriptDone);
    }
    // The last press still went in (reading it back would poll, and end again).
    EXPECT_EQ(platform::keyBufferCount(), 1);

    // On the final screen a scripted key ends the wait, as a real one would.
    ASSERT_TRUE(platform::parseScript("press SPACE\nwait 100\n", script, error)) << error;
    host->setScript(script);
    host->holdFinalScreen();
}

TEST_F(WindowHostInProcess, TodayIsTheGivenDateOrTheLocalOne) {
    EXPECT_EQ(host->today(), "2026-12-21");
    platform::Options options;
    TearDown();
    setenv("DISPLAY", display_->name().c_str(), 1);
    platform::WindowHost local(options);
    ASSERT_TRUE(local.ok()) << local.error();
    const std::string today = local.today();
    ASSERT_EQ(today.size(), 10u);
    char expected[16];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &tm);
    EXPECT_EQ(today, expected);
}

// The closing screen stays until a real key: keys typed before the end, a
// modifier alone and the desktop's key repeat do not count.
TEST_F(WindowHostInProcess, FinalScreenWaitsForAFreshKey) {
    SDL_Event early = keyDown(SDLK_RETURN);
    ASSERT_EQ(SDL_PushEvent(&early), 1);
    std::atomic<bool> returned{false};
    std::vector<std::string> endedBy;  // the keys after which the wait had already ended
    bool neededClose = false;
    std::thread desktop([&] {
        auto settle = [&] {  // the host looks at the window system at least every 50 ms while it holds
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };
        settle();
        if (returned) endedBy.push_back("RETURN typed before the end");
        const std::pair<const char*, SDL_Event> keys[] = {{"Shift alone", keyDown(SDLK_LSHIFT)},
                                                          {"a repeat", keyDown(SDLK_LEFT, KMOD_NONE, true)}};
        for (auto [name, e] : keys) {
            SDL_PushEvent(&e);
            settle();
            if (returned) endedBy.push_back(name);
        }
        SDL_Event esc = keyDown(SDLK_ESCAPE);
        SDL_PushEvent(&esc);
        // A wait that ignores the ESC as well is ended by closing the window, and fails below.
        neededClose = closeUnlessReturned(returned);
    });
    host->holdFinalScreen();
    returned = true;
    desktop.join();
    EXPECT_TRUE(endedBy.empty()) << "the wait ended after " << endedBy.front();
    EXPECT_FALSE(neededClose) << "the ESC did not end the wait";
    EXPECT_EQ(platform::keyBufferCount(), 0) << "keys on the final screen go nowhere";
}

// A wait for a long tone still ends at once for the window system: here the
// desktop closes the window while the game waits.
TEST_F(WindowHostInProcess, AWaitThroughALongToneWakesForTheWindowSystem) {
    const int64_t start = host->now();
    host->scheduleTone(440, start, start + 20000000);
    std::thread desktop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    bool closed = false;
    try {
        while (host->now() < start + 20000000) host->sleepUntil(std::min(start + 20000000, host->now() + 1000));
    } catch (const platform::ProgramEnd& end) {
        closed = end.reason == platform::ProgramEnd::WindowClosed;
    }
    desktop.join();
    EXPECT_TRUE(closed);
    EXPECT_LT(host->now() - start, 10000000) << "the wait did not wake for the close";
}
