// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window host's menu, opened with the pause: resume; sound; display;
// controls (every machine key and host action with its keys and controller
// inputs, bound anew on the spot); the controls at a glance; reset to the
// defaults; quit. It works on the live settings, so a change applies at once;
// the host applies and keeps what changed. No SDL here: inputs come in as
// the menu's own commands and the raw key or controller input being bound.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosts/settings.h"

namespace platform {

// What the player does in the menu, by keyboard or controller alike.
enum class MenuCommand { Up, Down, Left, Right, Select, Back, Clear };

// A key or controller input pressed while the menu waits for a new binding.
struct MenuInput {
    bool isKey = true;
    int scancode = 0;  // a key
    PadInput pad;      // a controller input
};

// One line of the menu as drawn: its text in a text-layer colour.
struct MenuLine {
    std::string text;
    int colour = 7;
};

class HostMenu {
public:
    // What the host has to do after a command.
    enum class Outcome { None, Resume, Quit, Hide };

    explicit HostMenu(Settings& settings) : settings_(settings) {}

    // Back to the first page, its first item.
    void open();
    Outcome command(MenuCommand command);
    // Waiting for the new key or input of a binding.
    bool binding() const { return page_ == Page::Binding; }
    // The input pressed while binding (`now` in microseconds, as for `expire`).
    void bind(const MenuInput& input);
    // Gives up waiting for a binding that has waited since before `now` - BIND_WAIT.
    void expire(int64_t now);
    // When the wait for a binding began (for expire).
    void bindingSince(int64_t now) { bindingSince_ = now; }
    int64_t bindingEndsAt() const { return binding() ? bindingSince_ + BIND_WAIT : INT64_MAX; }

    // The page's heading and lines, and the line to show at the foot.
    std::string heading() const;
    std::vector<MenuLine> lines() const;
    const std::string& note() const { return note_; }

    static constexpr int64_t BIND_WAIT = 5000000;
    // The most inputs a binding keeps, in each of its two lists.
    static constexpr std::size_t MOST_INPUTS = 4;
    // The controls page shows this many bindings at a time.
    static constexpr int ROWS_SHOWN = 12;

private:
    enum class Page { Main, Sound, Display, Controls, Glance, Binding, Confirm };
    enum class Asked { Reset, Quit, Undo };

    Outcome onMain(MenuCommand command);
    void onSound(MenuCommand command);
    void onDisplay(MenuCommand command);
    void onControls(MenuCommand command);
    Outcome onConfirm(MenuCommand command);
    void change(int& value, int by, int low, int high);
    void clearCell();
    // What binding `input` (the controls page's cell) would take from another, and whether STOP keeps one.
    bool leavesStopBound(const Settings& changed) const;
    std::vector<MenuLine> controlsLines() const;
    std::vector<MenuLine> glanceLines() const;
    std::vector<MenuLine> displayLines() const;
    std::string cellText(int binding, bool keys) const;

    Settings& settings_;
    Page page_ = Page::Main;
    int item_ = 0;            // the chosen line of the page
    bool keysColumn_ = true;  // on the controls page: the keyboard's list, else the controller's
    int firstRow_ = 0;        // the controls page's first binding shown
    Asked asked_ = Asked::Reset;
    bool yes_ = false;  // the answer chosen in a confirmation
    Page askedFrom_ = Page::Main;
    int64_t bindingSince_ = 0;
    std::optional<Settings> undo_;  // the settings before the last binding that took an input from another
    std::string note_;
};

// The name the menu gives a binding's use ("turn", "quit at once", ...).
const char* bindingUse(Binding binding);

}  // namespace platform
