// SPDX-License-Identifier: GPL-3.0-or-later
// The pause menu on its own: its pages, the settings each command changes, and
// binding keys and controller inputs anew, with the conflict shown and undone
// on the spot and STOP never left without a way to press it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/hosts/host_menu.h"
#include "platform/hosts/settings.h"

using platform::Binding;
using platform::HostMenu;
using platform::MenuCommand;
using platform::MenuInput;
using platform::PadInput;
using platform::Settings;

namespace {

using C = MenuCommand;

std::vector<int>& keysOf(Settings& s, Binding b) { return s.keys[static_cast<int>(b)]; }
std::vector<PadInput>& padOf(Settings& s, Binding b) { return s.buttons[static_cast<int>(b)]; }

MenuInput key(SDL_Scancode code) { return {true, code, {}}; }
MenuInput button(SDL_GameControllerButton b) { return {false, 0, {PadInput::Button, b}}; }

// The menu over a settings object of its own.
struct Menu {
    Settings settings;
    HostMenu menu{settings};
    Menu() { menu.open(); }
    HostMenu::Outcome run(const std::vector<MenuCommand>& commands) {
        HostMenu::Outcome last = HostMenu::Outcome::None;
        for (MenuCommand c : commands) last = menu.command(c);
        return last;
    }
    // From the first page to the controls page's line for `binding`, in the keyboard's list or the controller's.
    void toControls(Binding binding, bool keys = true) {
        menu.open();
        run({C::Down, C::Down, C::Down, C::Select});
        for (int i = 0; i < static_cast<int>(binding); ++i) run({C::Down});
        if (!keys) run({C::Right});
    }
    std::string text() const {
        std::string all = menu.heading() + "\n";
        for (const auto& line : menu.lines()) all += line.text + "\n";
        return all + menu.note();
    }
};

}  // namespace

// Each setting of the sound and display pages changes with left and right (and
// with Select), within its range, and nothing else changes with it.
TEST(HostMenu, TheSoundAndDisplayPagesChangeTheirSettingsWithinRange) {
    const struct {
        const char* what;
        std::vector<MenuCommand> commands;
        std::function<void(Settings&)> expected;
    } cases[] = {
        {"volume down", {C::Down, C::Select, C::Left, C::Left}, [](Settings& s) { s.volume = 80; }},
        {"volume stops at 100", {C::Down, C::Select, C::Right}, [](Settings&) {}},
        {"volume stops at 0",
         {C::Down, C::Select, C::Left, C::Left, C::Left, C::Left, C::Left, C::Left, C::Left, C::Left, C::Left, C::Left,
          C::Left, C::Left},
         [](Settings& s) { s.volume = 0; }},
        {"sound off", {C::Down, C::Select, C::Down, C::Right}, [](Settings& s) { s.mute = true; }},
        {"sound off and on again", {C::Down, C::Select, C::Down, C::Left, C::Select}, [](Settings&) {}},
        {"scale up", {C::Down, C::Down, C::Select, C::Right, C::Right}, [](Settings& s) { s.scale = 4; }},
        {"scale stops at 1",
         {C::Down, C::Down, C::Select, C::Left, C::Left, C::Left},
         [](Settings& s) { s.scale = 1; }},
        {"fullscreen", {C::Down, C::Down, C::Select, C::Down, C::Select}, [](Settings& s) { s.fullscreen = true; }},
        {"shape", {C::Down, C::Down, C::Select, C::Down, C::Down, C::Right}, [](Settings& s) { s.aspect = true; }},
        {"picture size",
         {C::Down, C::Down, C::Select, C::Up, C::Up, C::Up, C::Up, C::Up, C::Up, C::Left},
         [](Settings& s) { s.integerScale = false; }},
        {"screenshots",
         {C::Down, C::Down, C::Select, C::Up, C::Up, C::Up, C::Up, C::Up, C::Right},
         [](Settings& s) { s.scaleShots = true; }},
        {"messages",
         {C::Down, C::Down, C::Select, C::Up, C::Up, C::Up, C::Up, C::Right},
         [](Settings& s) { s.messages = false; }},
        {"pause on focus loss",
         {C::Down, C::Down, C::Select, C::Up, C::Up, C::Up, C::Right},
         [](Settings& s) { s.focusPause = false; }},
        {"remember the window",
         {C::Down, C::Down, C::Select, C::Up, C::Up, C::Right},
         [](Settings& s) { s.rememberWindow = false; }},
        {"back from a page changes nothing",
         {C::Down, C::Down, C::Select, C::Back, C::Down, C::Select, C::Back},
         [](Settings&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m;
        m.run(c.commands);
        Settings expected;
        c.expected(expected);
        for (const platform::SettingInfo& s : platform::settingTable()) {
            if (s.number) {
                EXPECT_EQ(m.settings.*s.number, expected.*s.number) << s.name;
            }
            if (s.flag) {
                EXPECT_EQ(m.settings.*s.flag, expected.*s.flag) << s.name;
            }
        }
        EXPECT_EQ(m.settings.keys, expected.keys);
    }
}

// The first page: resume, quit only when confirmed, and Back puts the menu away.
TEST(HostMenu, ResumeQuitAndBackFromTheFirstPage) {
    Menu m;
    EXPECT_EQ(m.run({C::Select}), HostMenu::Outcome::Resume);
    m.menu.open();
    EXPECT_EQ(m.run({C::Back}), HostMenu::Outcome::Hide);
    m.menu.open();
    // Up from the first line wraps round to the last: quit, asked first.
    EXPECT_EQ(m.run({C::Up, C::Select}), HostMenu::Outcome::None);
    EXPECT_NE(m.text().find("Quit the game now?"), std::string::npos) << m.text();
    EXPECT_EQ(m.run({C::Select}), HostMenu::Outcome::None) << "the first answer is no";
    EXPECT_EQ(m.run({C::Select, C::Right, C::Select}), HostMenu::Outcome::Quit);
    m.menu.open();
    EXPECT_EQ(m.run({C::Up, C::Select, C::Right, C::Back}), HostMenu::Outcome::None) << "Back is no";
}

// A key or input chosen for a binding joins that binding's list; one that
// belonged to another moves and says so, and can be undone on the spot.
TEST(HostMenu, BindingTakesTheNewInputAndOffersToUndoTakingIt) {
    Menu m;
    m.toControls(Binding::F5);
    m.run({C::Select});
    ASSERT_TRUE(m.menu.binding());
    m.menu.bind(key(SDL_SCANCODE_SPACE));
    EXPECT_EQ(keysOf(m.settings, Binding::F5), (std::vector<int>{SDL_SCANCODE_F5, SDL_SCANCODE_SPACE}));
    EXPECT_NE(m.menu.note().find("Space is F5's now"), std::string::npos) << m.menu.note();

    // M is MUTE's: it moves, the menu says whose it was and asks.
    m.run({C::Select});
    m.menu.bind(key(SDL_SCANCODE_M));
    EXPECT_NE(m.menu.note().find("M was MUTE's"), std::string::npos) << m.menu.note();
    EXPECT_TRUE(keysOf(m.settings, Binding::Mute).empty());
    EXPECT_NE(m.text().find("Keep the new binding?"), std::string::npos);
    m.run({C::Right, C::Select});  // undo
    EXPECT_EQ(keysOf(m.settings, Binding::Mute), std::vector<int>{SDL_SCANCODE_M});
    EXPECT_EQ(keysOf(m.settings, Binding::F5), (std::vector<int>{SDL_SCANCODE_F5, SDL_SCANCODE_SPACE}));

    // Kept, it stays moved.
    m.run({C::Select});
    m.menu.bind(key(SDL_SCANCODE_M));
    m.run({C::Select});
    EXPECT_TRUE(keysOf(m.settings, Binding::Mute).empty());
    EXPECT_EQ(keysOf(m.settings, Binding::F5).back(), SDL_SCANCODE_M);

    // The controller's list takes controller inputs the same way: y was PAUSE's.
    m.toControls(Binding::Help, false);
    m.run({C::Select});
    m.menu.bind(button(SDL_CONTROLLER_BUTTON_Y));
    EXPECT_NE(m.menu.note().find("y was PAUSE's"), std::string::npos) << m.menu.note();
    m.run({C::Select});
    EXPECT_EQ(padOf(m.settings, Binding::Help), (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_Y}}));
    EXPECT_TRUE(padOf(m.settings, Binding::Pause).empty());
}

// What a binding refuses leaves every binding as it was, with the reason.
TEST(HostMenu, BindingRefusesWhatCannotBeBound) {
    const struct {
        const char* what;
        Binding binding;
        bool keys;
        MenuInput input;
        const char* says;
    } cases[] = {
        {"a key already there", Binding::Left, true, key(SDL_SCANCODE_LEFT), "Left is LEFT's already"},
        {"a button for the keyboard's list", Binding::Left, true, button(SDL_CONTROLLER_BUTTON_X), "A key goes in"},
        {"a key for the controller's list", Binding::Left, false, key(SDL_SCANCODE_A), "A controller input goes in"},
        {"the desktop's Alt", Binding::F5, true, key(SDL_SCANCODE_LALT), "belong to the desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m;
        const Settings before = m.settings;
        m.toControls(c.binding, c.keys);
        m.run({C::Select});
        m.menu.bind(c.input);
        EXPECT_FALSE(m.menu.binding());
        EXPECT_NE(m.menu.note().find(c.says), std::string::npos) << m.menu.note();
        EXPECT_EQ(m.settings.keys, before.keys);
        EXPECT_EQ(m.settings.buttons, before.buttons);
    }

    // At most four in a list.
    Menu m;
    m.toControls(Binding::Help);
    for (SDL_Scancode code : {SDL_SCANCODE_H, SDL_SCANCODE_J, SDL_SCANCODE_K}) {
        m.run({C::Select});
        m.menu.bind(key(code));
    }
    EXPECT_EQ(keysOf(m.settings, Binding::Help).size(), HostMenu::MOST_INPUTS);
    m.run({C::Select});
    m.menu.bind(key(SDL_SCANCODE_L));
    EXPECT_EQ(keysOf(m.settings, Binding::Help).size(), HostMenu::MOST_INPUTS);
    EXPECT_NE(m.menu.note().find("clear them first"), std::string::npos) << m.menu.note();
}

// STOP keeps a key or a button whatever is cleared or taken from it.
TEST(HostMenu, StopIsNeverLeftWithoutAWayToPressIt) {
    Menu m;
    m.toControls(Binding::Stop);
    m.run({C::Clear});
    EXPECT_TRUE(keysOf(m.settings, Binding::Stop).empty()) << "the controller's guide is left";
    m.run({C::Right, C::Clear});
    EXPECT_EQ(padOf(m.settings, Binding::Stop),
              (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_GUIDE}}));
    EXPECT_NE(m.menu.note().find("STOP must keep"), std::string::npos) << m.menu.note();
    // Nor can another binding take its last input.
    m.toControls(Binding::Help, false);
    m.run({C::Select});
    m.menu.bind(button(SDL_CONTROLLER_BUTTON_GUIDE));
    EXPECT_EQ(padOf(m.settings, Binding::Stop),
              (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_GUIDE}}));
    EXPECT_TRUE(padOf(m.settings, Binding::Help).empty());
    EXPECT_NE(m.menu.note().find("STOP's last"), std::string::npos) << m.menu.note();
    // Given a key first, it may give up its button.
    m.toControls(Binding::Stop);
    m.run({C::Select});
    m.menu.bind(key(SDL_SCANCODE_Q));
    m.run({C::Right, C::Clear});
    EXPECT_TRUE(padOf(m.settings, Binding::Stop).empty());
    EXPECT_EQ(keysOf(m.settings, Binding::Stop), std::vector<int>{SDL_SCANCODE_Q});
}

// Waiting for a binding ends with Back, or by itself after a few seconds.
TEST(HostMenu, AWaitForABindingEndsWithBackOrByItself) {
    Menu m;
    const Settings before = m.settings;
    m.toControls(Binding::Esc);
    m.run({C::Select});
    m.menu.bindingSince(1000);
    m.menu.expire(1000 + HostMenu::BIND_WAIT - 1);
    EXPECT_TRUE(m.menu.binding());
    m.menu.expire(1000 + HostMenu::BIND_WAIT);
    EXPECT_FALSE(m.menu.binding());
    EXPECT_NE(m.menu.note().find("Nothing pressed"), std::string::npos);
    m.run({C::Select, C::Back});
    EXPECT_FALSE(m.menu.binding());
    m.menu.bind(key(SDL_SCANCODE_Z));  // too late: the wait is over
    EXPECT_EQ(m.settings.keys, before.keys);
}

// Reset brings every setting and binding back to its default, asked first; the
// window's kept place is no choice of the player's and stays.
TEST(HostMenu, ResetToDefaultsAskedFirst) {
    Menu m;
    m.settings.volume = 30;
    m.settings.aspect = true;
    keysOf(m.settings, Binding::F5) = {SDL_SCANCODE_SPACE};
    m.settings.window = {true, 800, 500, 1, 2, 0};
    const Settings before = m.settings;
    m.run({C::Up, C::Up, C::Select, C::Select});  // asked, answered no
    EXPECT_EQ(m.settings.volume, 30);
    m.run({C::Select, C::Left, C::Select});
    const Settings defaults;
    EXPECT_EQ(m.settings.volume, defaults.volume);
    EXPECT_EQ(m.settings.aspect, defaults.aspect);
    EXPECT_EQ(m.settings.keys, defaults.keys);
    EXPECT_EQ(m.settings.window, before.window);
}

// The controls page names every binding with what it does and both its lists;
// the page at a glance names the game's uses.
TEST(HostMenu, TheControlsPagesShowEveryBinding) {
    Menu m;
    m.toControls(Binding::Stop);
    std::string seen;
    for (int i = 0; i <= platform::BINDING_COUNT; ++i) {
        seen += m.text();
        m.run({C::Down});
    }
    for (int b = 0; b < platform::BINDING_COUNT; ++b)
        EXPECT_NE(seen.find(std::string(" ") + platform::bindingName(static_cast<Binding>(b)) + " "), std::string::npos)
            << platform::bindingName(static_cast<Binding>(b));
    for (const char* shown : {"F12, End, Stop", "guide", "dpleft, -leftx", "Pause", "turn", "quit at once"})
        EXPECT_NE(seen.find(shown), std::string::npos) << shown;

    m.menu.open();
    m.run({C::Down, C::Down, C::Down, C::Down, C::Select});
    const std::string glance = m.text();
    for (const char* shown : {"Move left", "Turn", "Quit at once (STOP)", "Pause and this menu", "F5", "y"})
        EXPECT_NE(glance.find(shown), std::string::npos) << shown << "\n" << glance;
    EXPECT_EQ(m.run({C::Back}), HostMenu::Outcome::None);
    EXPECT_EQ(m.menu.heading(), "PAUSED");
}
