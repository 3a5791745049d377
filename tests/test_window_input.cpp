// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's input, in a window inside this process: keys by their
// place on the keyboard, bound keys and controllers, the volume keys, keys
// during a playback, and a key that arrives while the delay loop sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "records/records.h"
#include "shared/state.h"
#include "platform/events.h"
#include "platform/hosts/settings.h"
#include "platform/program_exit.h"
#include "platform/sjis.h"
#include "window_host_fixture.h"
#include "platform/machine.h"

TEST_F(WindowHostInProcess, HostKeysArriveAsTheMachinesKeys) {
    const std::vector<KeyCase> cases = {
        {"cursor left", {keyDown(SDLK_LEFT)}, {std::string("\0K", 2)}, platform::KEY_LEFT},
        {"cursor right", {keyDown(SDLK_RIGHT)}, {std::string("\0M", 2)}, platform::KEY_RIGHT},
        {"cursor up", {keyDown(SDLK_UP)}, {std::string("\0H", 2)}, platform::KEY_UP},
        {"cursor down", {keyDown(SDLK_DOWN)}, {std::string("\0P", 2)}, platform::KEY_DOWN},
        {"RETURN", {keyDown(SDLK_RETURN)}, {"\r"}, 0},
        {"keypad Enter", {keyDown(SDLK_KP_ENTER)}, {"\r"}, 0},
        {"ESC", {keyDown(SDLK_ESCAPE)}, {"\x1b"}, 0},
        {"f.5", {keyDown(SDLK_F5)}, {}, platform::KEY_F5},
        {"f.10", {keyDown(SDLK_F10)}, {}, platform::KEY_F10},
        {"F12 is STOP", {keyDown(SDLK_F12)}, {}, platform::KEY_STOP},
        {"End is STOP too", {keyDown(SDLK_END)}, {}, platform::KEY_STOP},
        {"Insert is HELP", {keyDown(SDLK_INSERT)}, {}, platform::KEY_HELP},
        {"typed characters, space included", {typed("a Z7")}, {"a", " ", "Z", "7"}, 0},
        {"characters the machine has no key for", {typed("\xc3\xa9")}, {}, 0},
        {"the key repeat counts",
         {keyDown(SDLK_LEFT), keyDown(SDLK_LEFT, KMOD_NONE, true)},
         {std::string("\0K", 2), std::string("\0K", 2)},
         platform::KEY_LEFT},
        {"Alt+Enter toggles fullscreen only", {keyDown(SDLK_RETURN, KMOD_LALT)}, {}, 0},
        {"desktop shortcuts are not the game's", {keyDown(SDLK_F4, KMOD_LALT), keyDown(SDLK_LEFT, KMOD_LGUI)}, {}, 0},
    };
    for (const KeyCase& c : cases) expectArrival(c);
    // Alt+Enter switches between window and fullscreen, each time it is pressed.
    for (int i = 0; i < 2; ++i) {
        const bool before = SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        deliver({keyDown(SDLK_KP_ENTER, KMOD_RALT)});
        EXPECT_NE(before, static_cast<bool>(SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP));
    }
    EXPECT_TRUE(drainKeys().empty());
}

// A replay brings its own keys: the player's go nowhere, but STOP leaves at once.
TEST_F(WindowHostInProcess, PlayingBackTheHostIgnoresKeysButStop) {
    platform::Options options;
    options.date = "2026-12-21";
    options.replay = "recorded.replay";
    platform::setHost(nullptr);
    host.reset();
    host = std::make_unique<platform::WindowHost>(options);
    ASSERT_TRUE(host->ok()) << host->error();
    platform::setHost(host.get());
    platform::resetMachine();
    deliver({keyDown(SDLK_RETURN), typed("a"), keyDown(SDLK_LEFT)});
    EXPECT_TRUE(drainKeys().empty());
    platform::keyStop(platform::KEY_LEFT);
    deliver({keyDown(SDLK_LEFT), keyDown(SDLK_F5)});
    EXPECT_FALSE(platform::eventSource(platform::KEY_LEFT).pending);
    for (SDL_Keycode stop : {SDLK_F12, SDLK_END}) {
        SDL_Event e = keyDown(stop);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        try {
            host->sleepUntil(host->now() + 60000000);
            ADD_FAILURE() << "STOP did not end the playback";
        } catch (const platform::ProgramEnd& end) {
            EXPECT_EQ(end.reason, platform::ProgramEnd::WindowClosed);
        }
        TearDown();
        SetUp();
        platform::setHost(nullptr);
        host.reset();
        host = std::make_unique<platform::WindowHost>(options);
        ASSERT_TRUE(host->ok()) << host->error();
        platform::setHost(host.get());
    }
}

// Keys are found by their place on the keyboard, whatever the layout prints on
// them; the controller gives the same machine keys. With the play keys off (as
// on every menu and in the name entry) they arrive through inkey; with every
// event held they are taken by their event.
TEST_F(WindowHostInProcess, BoundKeysAndControllerInputsArriveAsTheMachinesKeys) {
    platform::Settings settings;
    std::string error;
    // A player who turns on the key at the place of US "S", and moves with Q and D.
    for (const auto& [name, value] : {std::pair{"F5", "S"}, {"LEFT", "Left, Q"}, {"RIGHT", "D"}})
        ASSERT_TRUE(platform::applySetting(settings, "keys", name, value, platform::SettingSource::Option, 0, error))
            << error;
    ASSERT_TRUE(platform::applySetting(settings, "controller", "HELP", "y", platform::SettingSource::Option, 0, error));
    start(settings);
    const std::vector<KeyCase> cases = {
        // On a French layout the key at US "Q" prints "a", and types it: the binding wins, the text goes.
        {"a bound letter key by its place",
         {keyAt(SDL_SCANCODE_Q, SDLK_a), typed("a")},
         {CURSOR_LEFT},
         platform::KEY_LEFT},
        {"another bound place", {keyAt(SDL_SCANCODE_D, SDLK_d), typed("d")}, {CURSOR_RIGHT}, platform::KEY_RIGHT},
        {"a cursor key no longer bound", {keyAt(SDL_SCANCODE_RIGHT, SDLK_RIGHT)}, {}, 0},
        {"turn on a letter key", {keyAt(SDL_SCANCODE_S, SDLK_s), typed("s")}, {}, platform::KEY_F5},
        {"an unbound letter still types", {keyAt(SDL_SCANCODE_W, SDLK_z), typed("z")}, {"z"}, 0},
        {"a cursor key named with the letter",
         {keyAt(SDL_SCANCODE_LEFT, SDLK_LEFT)},
         {CURSOR_LEFT},
         platform::KEY_LEFT},
        {"the second Return key", {keyAt(SDL_SCANCODE_RETURN2, SDLK_RETURN2)}, {"\r"}, 0},
        {"d-pad left", {padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, {CURSOR_LEFT}, platform::KEY_LEFT},
        {"d-pad right", {padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, {CURSOR_RIGHT}, platform::KEY_RIGHT},
        {"d-pad down", {padButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN)}, {CURSOR_DOWN}, platform::KEY_DOWN},
        {"d-pad up", {padButton(SDL_CONTROLLER_BUTTON_DPAD_UP)}, {CURSOR_UP}, platform::KEY_UP},
        {"A is f.5", {padButton(SDL_CONTROLLER_BUTTON_A)}, {}, platform::KEY_F5},
        {"Start is RETURN", {padButton(SDL_CONTROLLER_BUTTON_START)}, {"\r"}, 0},
        {"Back is ESC", {padButton(SDL_CONTROLLER_BUTTON_BACK)}, {"\x1b"}, 0},
        {"Guide is STOP", {padButton(SDL_CONTROLLER_BUTTON_GUIDE)}, {}, platform::KEY_STOP},
        {"a button bound in the settings", {padButton(SDL_CONTROLLER_BUTTON_Y)}, {}, platform::KEY_HELP},
        {"an unbound button", {padButton(SDL_CONTROLLER_BUTTON_X)}, {}, 0},
        {"a release presses nothing", {padButton(SDL_CONTROLLER_BUTTON_START, false)}, {}, 0},
        {"stick left, past half way", {padAxis(SDL_CONTROLLER_AXIS_LEFTX, -20000)}, {CURSOR_LEFT}, platform::KEY_LEFT},
        {"stick right", {padAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000)}, {CURSOR_RIGHT}, platform::KEY_RIGHT},
        {"stick down", {padAxis(SDL_CONTROLLER_AXIS_LEFTY, 25000)}, {CURSOR_DOWN}, platform::KEY_DOWN},
        // Pressed beyond half way, released below a quarter: a stick wobbling in between presses once.
        {"a stick wobbling past the threshold presses once",
         {padAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 12000),
          padAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0),
          padAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0)},
         {CURSOR_RIGHT, CURSOR_RIGHT},
         platform::KEY_RIGHT},
        {"a stick resting a little off centre", {padAxis(SDL_CONTROLLER_AXIS_LEFTY, 9000)}, {}, 0},
    };
    // Between the two deliveries the sticks go back to the middle.
    for (const KeyCase& c : cases)
        expectArrival(c, {padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0), padAxis(SDL_CONTROLLER_AXIS_LEFTY, 0)});
    platform::resetEvents();
    drainKeys();
}

// A direction held on the controller repeats as a held key does; letting go stops it.
TEST_F(WindowHostInProcess, AHeldControllerDirectionRepeats) {
    platform::resetEvents();
    deliver({padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)});
    host->sleepUntil(host->now() + 100000);
    EXPECT_EQ(platform::keyBufferCount(), 1) << "no repeat before the delay";
    host->sleepUntil(host->now() + platform::WindowInput::REPEAT_DELAY + 150000);
    const int held = platform::keyBufferCount();
    EXPECT_GE(held, 2);
    deliver({padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false)});
    host->sleepUntil(host->now() + 200000);
    EXPECT_EQ(platform::keyBufferCount(), held);
    for (const std::string& key : drainKeys()) EXPECT_EQ(key, CURSOR_RIGHT);
}

// A controller plugged in while the game runs is opened and then works; pulled
// out, it is closed.
TEST_F(WindowHostInProcess, AControllerPluggedInWhileRunningIsTaken) {
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (int i = 0; i < 100 && host->controllerCount() == 0; ++i) host->sleepUntil(host->now() + 5000);
    ASSERT_EQ(host->controllerCount(), 1);

    platform::resetEvents();
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    for (int i = 0; i < 100 && platform::keyBufferCount() == 0; ++i) host->sleepUntil(host->now() + 5000);
    EXPECT_EQ(drainKeys(), std::vector<std::string>{"\r"});

    SDL_JoystickDetachVirtual(device);
    for (int i = 0; i < 100 && host->controllerCount() == 1; ++i) host->sleepUntil(host->now() + 5000);
    EXPECT_EQ(host->controllerCount(), 0);
}

// M mutes and unmutes, - and = step the volume by ten between 0 and 100; the
// keys type nothing and the sound's loudness changes at once.
TEST_F(WindowHostInProcess, VolumeAndMuteKeysChangeTheLoudnessOnly) {
    platform::Settings settings;
    settings.volume = 80;
    start(settings);
    platform::resetEvents();
    EXPECT_EQ(host->volume(), 80);
    EXPECT_FALSE(host->muted());
    deliver({keyAt(SDL_SCANCODE_M, SDLK_m), typed("m")});
    EXPECT_TRUE(host->muted());
    deliver({keyAt(SDL_SCANCODE_M, SDLK_m), typed("m")});
    EXPECT_FALSE(host->muted());
    deliver({keyAt(SDL_SCANCODE_MINUS, SDLK_MINUS), typed("-")});
    EXPECT_EQ(host->volume(), 70);
    for (int i = 0; i < 5; ++i) deliver({keyAt(SDL_SCANCODE_EQUALS, SDLK_EQUALS), typed("=")});
    EXPECT_EQ(host->volume(), 100);
    for (int i = 0; i < 12; ++i) deliver({keyAt(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS), typed("-")});
    EXPECT_EQ(host->volume(), 0);
    EXPECT_EQ(platform::keyBufferCount(), 0);
}

// The name entry with nothing but a controller: the d-pad and the stick move
// the mark, Start adds the letter under it, Back ends the entry.
TEST_F(WindowHostInProcess, TheNameEntryWorksWithTheControllerAlone) {
    game::state.newRank = 1;
    game::state.score = 3000;
    game::state.bestLevel[1] = 5;
    std::atomic<bool> returned{false};
    bool neededClose = false;
    std::thread player([&] {
        // Each after the entry has had time to open (it empties the key buffer first) and to sound the last key.
        const SDL_Event presses[] = {
            padButton(SDL_CONTROLLER_BUTTON_START),                                              // adds "Ａ"
            padAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000),   padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0),  // the mark to "Ｂ"
            padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false),  // to "Ｃ"
            padButton(SDL_CONTROLLER_BUTTON_START),  // adds "Ｃ"
            padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT),  padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),  // to "Ｂ"
            padButton(SDL_CONTROLLER_BUTTON_START),  // adds "Ｂ"
            padButton(SDL_CONTROLLER_BUTTON_BACK),   // ends the entry
        };
        for (SDL_Event e : presses) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            SDL_PushEvent(&e);
        }
        neededClose = closeUnlessReturned(returned);
    });
    try {
        game::enterName();
    } catch (const platform::ProgramEnd&) {
    }
    returned = true;
    player.join();
    EXPECT_FALSE(neededClose) << "Back did not end the entry";
    EXPECT_EQ(game::state.bestName[1], platform::sj("ＡＣＢ"));
}


// The delay loop's passes sleep on the window system's connection: a key that
// arrives during such a sleep is taken then, not only at a later poll point,
// and the sleep still lasts to its deadline.
TEST_F(WindowHostInProcess, AKeyArrivingWhileThePassesSleepIsTakenAtOnce) {
    XTestKeyboard keyboard(display_->name());
    if (!keyboard.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(host->window(), &x, &y);
    SDL_GetWindowSize(host->window(), &w, &h);
    keyboard.pointAt(x + w / 2, y + h / 2);
    host->sleepUntil(host->now() + 50000);  // the window system's own events of the move
    platform::resetEvents();
    drainKeys();

    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        keyboard.press("Left");
    });
    // Passes 1.5 s ahead of the clock: one long sleep, with the key in the middle of it.
    const int64_t start = host->now();
    host->pace(1500000);
    player.join();
    // The passes keep their average: a deadline up to 20 ms behind (the key reads just
    // before) is carried on, not restarted from now, so the sleep may end that much sooner;
    // one cut short by the key would end about 1.4 s early.
    EXPECT_GE(host->now(), start + 1500000 - 20000) << "the sleep ended before its deadline";
    EXPECT_EQ(platform::keyBufferCount(), 1) << "the key waited for a poll point";
    EXPECT_EQ(drainKeys(), std::vector<std::string>{std::string("\0K", 2)});
}
