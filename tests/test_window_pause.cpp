// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's pause and its menu, in a window inside this process: a
// pause changes nothing in the game's timeline, the menu works with the
// keyboard alone and with a controller alone, losing the focus pauses, and the
// messages show over the picture for a few seconds but never in a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/hosts/screen_files.h"
#include "platform/hosts/settings.h"
#include "platform/os/os.h"
#include "platform/poll_gate.h"
#include "platform/program_exit.h"
#include "platform/sound.h"
#include "window_host_fixture.h"

namespace fs = std::filesystem;
using platform::Binding;

namespace {

// The real time of every poll point, heard at the poll gate as a recorder would.
class PollTimes final : public platform::PollObserver {
public:
    PollTimes() {
        platform::pollGate = platform::PollGate{};
        platform::pollGate.observer = this;
        platform::pollGate.due = 0;
        platform::detail::refreshPollGate();
    }
    ~PollTimes() {
        platform::pollGate = platform::PollGate{};
        platform::detail::refreshPollGate();
    }
    void atPoll(uint64_t) override { times.push_back(platform::os::steadyMicros()); }
    void keyTaken(uint64_t, const platform::KeyPress&) override {}
    void tickTaken(uint64_t) override {}
    uint64_t waitBegins(uint64_t) override { return 0; }
    void waitEnds(uint64_t, uint64_t) override {}
    void toneQueued(int, int, int) override {}
    std::vector<int64_t> times;
};

int ticks = 0;
void countTick() { ++ticks; }

SDL_Event focusLost(SDL_Window* window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(window);
    return e;
}

std::vector<int>& keysOf(platform::Settings& s, Binding b) { return s.keys[static_cast<int>(b)]; }

}  // namespace

// A pause in the middle of a tone and of the timer's seconds: afterwards the
// tone has lasted its length on the host clock, the timer has ticked once a
// second of the host clock, and no poll point ran while it lasted.
TEST_F(WindowHostInProcess, APauseChangesNothingInTheGamesTimeline) {
    platform::resetEvents();
    ticks = 0;
    platform::onTimer(1, countTick);
    platform::timerOn();
    PollTimes polls;
    // Two seconds: the clock is held the same way for any length.
    // PUFFY_PAUSED_SECONDS=60 makes it the paused minute.
    const char* asked = std::getenv("PUFFY_PAUSED_SECONDS");
    const int64_t PAUSED_FOR = (asked ? std::max(1, std::atoi(asked)) : 2) * int64_t{1000000};
    std::atomic<int64_t> pausedAt{0}, resumedAt{0};
    std::thread desktop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        SDL_Event pause = keyDown(SDLK_PAUSE);
        pausedAt = platform::os::steadyMicros();
        SDL_PushEvent(&pause);
        std::this_thread::sleep_for(std::chrono::microseconds(PAUSED_FOR));
        resumedAt = platform::os::steadyMicros();
        SDL_PushEvent(&pause);
    });
    const int64_t hostStart = host->now(), realStart = platform::os::steadyMicros();
    platform::sound(440, 27);  // 594 units of 2.5 ms: the pause comes in the middle of it
    const int64_t toneOnHost = host->now() - hostStart;
    while (host->now() < hostStart + 3500000) platform::idlePass();
    desktop.join();
    const int64_t onHost = host->now() - hostStart, real = platform::os::steadyMicros() - realStart;

    EXPECT_GE(toneOnHost, 594 * platform::MICROS_PER_UNIT);
    EXPECT_LT(toneOnHost, 594 * platform::MICROS_PER_UNIT + 50000) << "the pause did not stretch the tone";
    EXPECT_EQ(ticks, 3) << "one tick a second of the host clock, none for the pause";
    EXPECT_NEAR(static_cast<double>(real - onHost), static_cast<double>(resumedAt - pausedAt), 60000);
    const auto during = std::count_if(polls.times.begin(), polls.times.end(),
                                      [&](int64_t t) { return t > pausedAt + 50000 && t < resumedAt; });
    EXPECT_EQ(during, 0) << "poll points ran during the pause";
    EXPECT_GT(polls.times.size(), 1000u);
    platform::timerOff();
}

// The keyboard alone: the pause key opens the menu, which changes the sound,
// binds a key anew, takes a key from another binding and gives it back; the
// pause key goes on, and the changes hold at once.
TEST_F(WindowHostInProcess, TheKeyboardAloneWorksTheMenu) {
    platform::resetEvents();
    std::vector<SDL_Event> keys = {
        keyDown(SDLK_PAUSE),  keyDown(SDLK_DOWN),   keyDown(SDLK_RETURN),  // the sound page
        keyDown(SDLK_LEFT),                                                // volume 90
        keyDown(SDLK_DOWN),   keyDown(SDLK_RETURN),                        // sound off
        keyDown(SDLK_ESCAPE),                                              // back to the first page, on "Sound"
        keyDown(SDLK_DOWN),   keyDown(SDLK_DOWN),   keyDown(SDLK_RETURN),  // the controls, on STOP
    };
    for (int i = 0; i < static_cast<int>(Binding::F5); ++i) keys.push_back(keyDown(SDLK_DOWN));
    for (const SDL_Event& e : {keyDown(SDLK_RETURN), keyDown(SDLK_SPACE),  // F5 takes Space
                               keyDown(SDLK_RETURN), keyDown(SDLK_m),      // and M, MUTE's:
                               keyDown(SDLK_RIGHT), keyDown(SDLK_RETURN),  // undone
                               keyDown(SDLK_ESCAPE), keyDown(SDLK_PAUSE)})
        keys.push_back(e);
    deliver(keys);
    EXPECT_FALSE(host->paused());
    EXPECT_EQ(host->volume(), 90);
    EXPECT_TRUE(host->muted());
    platform::Settings expected;
    keysOf(expected, Binding::F5) = {SDL_SCANCODE_F5, SDL_SCANCODE_SPACE};
    EXPECT_EQ(host->settings().keys, expected.keys);
    EXPECT_EQ(host->settings().volume, 90);
    EXPECT_TRUE(host->settings().mute);
    // The space bar turns now, and types nothing.
    platform::keyStop(platform::KEY_F5);
    deliver({keyDown(SDLK_SPACE), typed(" ")});
    EXPECT_TRUE(platform::eventSource(platform::KEY_F5).pending);
    EXPECT_EQ(platform::keyBufferCount(), 0);
    EXPECT_TRUE(drainKeys().empty()) << "no key pressed during the pause reached the machine";
}

// The display page's changes hold at once: the scale and the shape resize the
// window, fullscreen goes full screen, and all of it back.
TEST_F(WindowHostInProcess, DisplayChangesInTheMenuApplyAtOnce) {
    auto size = [&] {
        int w = 0, h = 0;
        SDL_GetWindowSize(host->window(), &w, &h);
        return std::vector<int>{w, h};
    };
    ASSERT_EQ(size(), (std::vector<int>{1280, 800}));
    const SDL_Event open[] = {keyDown(SDLK_PAUSE), keyDown(SDLK_DOWN), keyDown(SDLK_DOWN), keyDown(SDLK_RETURN)};
    auto inDisplay = [&](std::vector<SDL_Event> keys) {
        keys.insert(keys.begin(), std::begin(open), std::end(open));
        keys.push_back(keyDown(SDLK_PAUSE));
        deliver(keys);
        host->sleepUntil(host->now() + 100000);
    };
    inDisplay({keyDown(SDLK_LEFT)});
    EXPECT_EQ(size(), (std::vector<int>{640, 400}));
    inDisplay({keyDown(SDLK_DOWN), keyDown(SDLK_DOWN), keyDown(SDLK_RIGHT)});
    EXPECT_TRUE(host->settings().aspect);
    EXPECT_EQ(size(), (std::vector<int>{640, 480}));
    inDisplay({keyDown(SDLK_DOWN), keyDown(SDLK_RETURN)});
    EXPECT_TRUE(SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_TRUE(host->settings().fullscreen);
    inDisplay({keyDown(SDLK_DOWN), keyDown(SDLK_RETURN)});
    EXPECT_FALSE(SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(host->settings().scale, 1);
}

// A controller alone, plugged in as SDL's virtual controller: Y pauses, the
// d-pad and A and B work the menu, a controller input is bound anew, Y goes on.
TEST_F(WindowHostInProcess, TheControllerAloneWorksTheMenu) {
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (int i = 0; i < 100 && host->controllerCount() == 0; ++i) host->sleepUntil(host->now() + 5000);
    ASSERT_EQ(host->controllerCount(), 1);
    SDL_Joystick* pad = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(pad, nullptr);
    platform::resetEvents();
    using B = SDL_GameControllerButton;
    const std::vector<B> presses = {
        SDL_CONTROLLER_BUTTON_Y,                                            // pause
        SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_A,          // the sound page
        SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,  // volume 80
        SDL_CONTROLLER_BUTTON_B,                                            // back
        SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_A,                                               // controls
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_DOWN,     // HELP's controller inputs
        SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER,  // bound to the left shoulder
        SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_Y,             // back, and go on
    };
    std::atomic<bool> pressed{false}, returned{false};
    bool neededClose = false;
    std::thread player([&] {
        for (B b : presses) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            SDL_JoystickSetVirtualButton(pad, b, SDL_PRESSED);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            SDL_JoystickSetVirtualButton(pad, b, SDL_RELEASED);
        }
        pressed = true;
        // A host still paused never comes back by itself.
        neededClose = closeUnlessReturned(returned);
    });
    try {
        while (!pressed) host->sleepUntil(host->now() + 5000);
        host->sleepUntil(host->now() + 100000);
    } catch (const platform::ProgramEnd&) {
    }
    returned = true;
    player.join();
    EXPECT_FALSE(neededClose) << "Y did not end the pause";
    SDL_JoystickDetachVirtual(device);
    EXPECT_FALSE(host->paused());
    EXPECT_EQ(host->volume(), 80);
    EXPECT_EQ(host->settings().buttons[static_cast<int>(Binding::Help)],
              (std::vector<platform::PadInput>{{platform::PadInput::Button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}}));
    EXPECT_TRUE(drainKeys().empty()) << "no button pressed during the pause reached the machine";
}

// Losing the focus pauses until the player goes on, unless the settings say
// otherwise or a script plays (nobody is there to come back).
TEST_F(WindowHostInProcess, LosingTheFocusPausesUnlessTurnedOffOrScripted) {
    const struct {
        const char* what;
        bool focusPause;
        bool scripted;
        bool pauses;
    } cases[] = {
        {"by default", true, false, true},
        {"turned off", false, false, false},
        {"under a script", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Options options;
        options.date = "2026-12-21";
        options.settings.focusPause = c.focusPause;
        if (c.scripted) options.script = "run.txt";
        platform::setHost(nullptr);
        host.reset();
        host = std::make_unique<platform::WindowHost>(options);
        ASSERT_TRUE(host->ok()) << host->error();
        platform::setHost(host.get());
        platform::resetMachine();
        // Only a paused host needs the player to come back.
        std::thread desktop([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            SDL_Event pause = keyDown(SDLK_PAUSE);
            if (c.pauses) SDL_PushEvent(&pause);
        });
        const int64_t hostStart = host->now(), realStart = platform::os::steadyMicros();
        deliver({focusLost(host->window())});
        desktop.join();
        EXPECT_FALSE(host->paused());
        const int64_t stood = (platform::os::steadyMicros() - realStart) - (host->now() - hostStart);
        if (c.pauses) {
            EXPECT_GT(stood, 400000) << "the host clock went on while the window had no focus";
        } else {
            EXPECT_LT(stood, 100000);
        }
    }
}

// Messages show over the picture in the window for a few seconds, for the
// volume, the mute key, a screenshot (with its name, or why there is none) and
// a controller that comes or goes; never in the screenshot; none with messages
// turned off.
TEST_F(WindowHostInProcess, MessagesShowOverThePictureButNeverInAScreenshot) {
    fs::path dir;
    ASSERT_TRUE(runFolders.make(dir));
    host->setScreenshotFolder((dir / "shots").string());
    platform::writeScreenshotPng((dir / "shot.png").string());
    XTestKeyboard screen(display_->name());
    int x = 0, y = 0;
    SDL_GetWindowPosition(host->window(), &x, &y);
    // Yellow dots in the window's top left corner, where the messages go.
    auto messageShown = [&] {
        host->sleepUntil(host->now() + 50000);
        const std::vector<uint32_t> dots = screen.grab(x, y, 400, 60);
        return std::count(dots.begin(), dots.end(), 0xFFFF00u);
    };
    if (screen.display) {
        EXPECT_EQ(messageShown(), 0);
    }

    platform::resetEvents();
    deliver({keyAt(SDL_SCANCODE_MINUS, SDLK_MINUS), typed("-")});
    EXPECT_EQ(host->messages(), std::vector<std::string>{"Volume 90"});
    if (screen.display) {
        EXPECT_GT(messageShown(), 100);
    }
    deliver({keyAt(SDL_SCANCODE_M, SDLK_m), typed("m")});
    deliver({keyAt(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN)});
    std::vector<std::string> shown = host->messages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "Sound off (volume 90)");
    EXPECT_EQ(shown[2].rfind("Screenshot saved: puffy_world_20", 0), 0u) << shown[2];
    // The shot holds the machine's picture alone, as a script's shot does.
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(dir / "shots")) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(readBytes(saved[0]), readBytes(dir / "shot.png"));
    EXPECT_NE(shown[2].find(saved[0].filename().string()), std::string::npos);

    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    for (int i = 0; i < 100 && host->controllerCount() == 0; ++i) host->sleepUntil(host->now() + 5000);
    EXPECT_EQ(host->messages().back().rfind("controller connected: ", 0), 0u) << host->messages().back();
    SDL_JoystickDetachVirtual(device);
    for (int i = 0; i < 100 && host->controllerCount() == 1; ++i) host->sleepUntil(host->now() + 5000);
    EXPECT_EQ(host->messages().back(), "controller disconnected");

    // A few seconds later they have gone, from the window too.
    host->sleepUntil(host->now() + platform::ScreenMessages::SHOWN_FOR + 100000);
    EXPECT_TRUE(host->messages().empty());
    if (screen.display) {
        EXPECT_EQ(messageShown(), 0);
    }

    // A screenshot that cannot be saved says so there too, naming the folder that could not be made.
    std::ofstream(dir / "a file") << "not a folder";
    host->setScreenshotFolder((dir / "a file" / "shots").string());
    deliver({keyAt(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN)});
    ASSERT_FALSE(host->messages().empty());
    // Cut to the picture's width, as every message is.
    EXPECT_EQ(host->messages().back().rfind("No screenshot: cannot make the folder " + dir.string(), 0), 0u)
        << host->messages().back();

    platform::Settings quiet;
    quiet.messages = false;
    start(quiet);
    deliver({keyAt(SDL_SCANCODE_MINUS, SDLK_MINUS), typed("-")});
    EXPECT_TRUE(host->messages().empty());
    EXPECT_EQ(host->volume(), 90);
}

// The window opens where it was left, at its size; where it has been moved to
// since is kept in the settings file when it goes, and nothing when it stayed.
TEST_F(WindowHostInProcess, TheWindowOpensWhereItWasLeftAndKeepsWhereItGoes) {
    fs::path dir;
    ASSERT_TRUE(runFolders.make(dir));
    const fs::path file = dir / "mine.ini";
    std::ofstream(file) << "; mine\n[display]\nscale = 1\n";
    platform::Settings settings;
    settings.scale = 1;
    settings.fitScale = false;  // as the file's "scale = 1" makes it
    settings.window = {true, 700, 450, 30, 40, 0};
    start(settings);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(host->window(), &x, &y);
    SDL_GetWindowSize(host->window(), &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{30, 40, 700, 450}));
    host->keepSettingsIn(file.string());
    host->keepWindowPlace();
    EXPECT_EQ(readBytes(file), "; mine\n[display]\nscale = 1\n") << "not moved: nothing to keep";
    SDL_SetWindowPosition(host->window(), 100, 120);
    SDL_SetWindowSize(host->window(), 800, 500);
    host->sleepUntil(host->now() + 100000);
    host->keepWindowPlace();
    EXPECT_EQ(readBytes(file), "; mine\n[display]\nscale = 1\nwindow = 800 x 500 at 100, 120 on display 0\n");

    // Turned off, or far off every display, the kept place is not used.
    for (const platform::WindowPlace& place :
         {platform::WindowPlace{true, 700, 450, 30, 40, 0}, platform::WindowPlace{true, 700, 450, 90000, 40, 0},
          platform::WindowPlace{true, 700, 450, 30, 40, 9}}) {
        settings.window = place;
        settings.rememberWindow = place.x == 90000 || place.display == 9;
        start(settings);
        SDL_GetWindowSize(host->window(), &w, &h);
        EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{640, 400}));
    }
}
