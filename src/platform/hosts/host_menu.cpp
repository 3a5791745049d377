// SPDX-License-Identifier: GPL-3.0-or-later
// The pause menu's pages and what each command does on them.
#include "platform/hosts/host_menu.h"

#include <SDL.h>

#include <algorithm>

#include "platform/hosts/host_screen.h"

namespace platform {

namespace {

// Runs the pause menu as a state machine: the page and the chosen line decide what a command
// means, and the lines to draw are built afresh from that state and the live settings. Commands
// change the settings directly; the returned outcome tells the host when to resume, hide or quit.
// A new binding starts with Select on the controls page, then the host gives the time through
// bindingSince, and bind, expire or Back ends the wait. Binding changes are tried on a copy first,
// so a refused one leaves the live settings alone.
constexpr int WHITE = 7, YELLOW = 6, CYAN = 3, GREEN = 2;
constexpr int MOST_SCALE = 16;

// The order must match the cases in onMain, and MAIN_COUNT the length. The pages also go back to
// their own line here by number, such as 1 for Sound and 4 for the glance.
const char* const MAIN_ITEMS[] = {
    "Resume", "Sound", "Display", "Controls", "Controls at a glance", "Reset to defaults", "Quit the game"};
constexpr int MAIN_COUNT = 7;
constexpr int SOUND_COUNT = 3;    // volume, sound on or off, back
constexpr int DISPLAY_COUNT = 9;  // eight settings and back

// A Shift-JIS character takes as many bytes as columns, so the byte size serves as the width. Text
// that is too long is cut first; the resize then only adds blanks, also the one left when a
// two-column character did not fit.
std::string padded(std::string text, std::size_t width) {
    text = fitColumns(text, width);
    text.resize(width, ' ');
    return text;
}

std::string onOff(bool on) { return on ? "on" : "off"; }
std::string yesNo(bool yes) { return yes ? "yes" : "no"; }

// Joins the names with commas, so two inputs named A and B give "A, B"; an empty list gives "-",
// so that an unbound cell still shows something.
template <class Input, class Name>
std::string listOf(const std::vector<Input>& inputs, Name name) {
    std::string text;
    for (const Input& input : inputs) text += (text.empty() ? "" : ", ") + name(input);
    return text.empty() ? "-" : text;
}

// The chosen line is marked with the game's own arrow (two columns wide).
MenuLine item(bool chosen, const std::string& text) {
    // The arrow's two bytes and a blank make three columns, the same as the three blanks of the
    // other lines, so the text does not shift when the choice moves.
    return {(chosen ? "\x81\xA8 " : "   ") + text, chosen ? YELLOW : WHITE};
}

// The desktop's keys: a key held with Alt or the logo key never reaches the game.
bool desktopKey(int scancode) {
    return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT || scancode == SDL_SCANCODE_LGUI ||
           scancode == SDL_SCANCODE_RGUI;
}

}  // namespace

// The controls page gives this text 13 columns. The longest here has 12, which leaves a blank
// before the next column; one of more than 13 would be cut with "...".
const char* bindingUse(Binding binding) {
    switch (binding) {
    case Binding::Stop:
        return "quit at once";
    case Binding::Help:
        return "HELP key";
    case Binding::Up:
        return "cursor up";
    case Binding::Down:
        return "drop";
    case Binding::Left:
        return "move left";
    case Binding::Right:
        return "move right";
    case Binding::Return:
        return "confirm";
    case Binding::Esc:
        return "back, end";
    case Binding::F5:
        return "turn";
    case Binding::Mute:
        return "sound off/on";
    case Binding::VolumeDown:
        return "volume down";
    case Binding::VolumeUp:
        return "volume up";
    case Binding::Screenshot:
        return "screenshot";
    case Binding::Pause:
        return "pause, menu";
    default:
        return "function key";
    }
}

// Also drops a wait or a question left from last time. If that question was about a binding taken
// from another, the new binding stays, as with Keep. The controls page's column and scroll
// position are set on entering that page instead.
void HostMenu::open() {
    page_ = Page::Main;
    item_ = 0;
    note_.clear();
    undo_.reset();
}

// Only the main page and a confirmation can return something other than None; the other pages
// change state or settings and fall through to the end.
HostMenu::Outcome HostMenu::command(MenuCommand command) {
    // A note lasts until the next command. While a binding is awaited it is the prompt, and during
    // a confirmation it says what was just bound, so there it has to stay.
    if (page_ != Page::Binding && page_ != Page::Confirm) note_.clear();
    switch (page_) {
    case Page::Main:
        return onMain(command);
    case Page::Sound:
        onSound(command);
        break;
    case Page::Display:
        onDisplay(command);
        break;
    case Page::Controls:
        onControls(command);
        break;
    case Page::Glance:
        if (command == MenuCommand::Back || command == MenuCommand::Select) page_ = Page::Main, item_ = 4;
        break;
    case Page::Binding:
        // Other commands do nothing here: the new input arrives through bind, not as a command.
        // The chosen line still holds the binding being changed, since entering the wait leaves it
        // alone.
        if (command == MenuCommand::Back) {
            page_ = Page::Controls;
            note_ = std::string(bindingName(static_cast<Binding>(item_))) + " is as it was";
        }
        break;
    case Page::Confirm:
        return onConfirm(command);
    }
    return Outcome::None;
}

HostMenu::Outcome HostMenu::onMain(MenuCommand command) {
    switch (command) {
    case MenuCommand::Up:
        item_ = (item_ + MAIN_COUNT - 1) % MAIN_COUNT;
        break;
    case MenuCommand::Down:
        item_ = (item_ + 1) % MAIN_COUNT;
        break;
    case MenuCommand::Back:
        return Outcome::Hide;
    case MenuCommand::Select:
    case MenuCommand::Right:
        switch (item_) {
        case 0:
            return Outcome::Resume;
        case 1:
            page_ = Page::Sound, item_ = 0;
            break;
        case 2:
            page_ = Page::Display, item_ = 0;
            break;
        case 3:
            // Each visit starts at the top with the keyboard's list; the scroll position has to go
            // back to 0 together with the chosen line, or that line could be out of sight.
            page_ = Page::Controls, item_ = 0, keysColumn_ = true, firstRow_ = 0;
            break;
        case 4:
            page_ = Page::Glance;
            break;
        default:
            askedFrom_ = Page::Main;
            asked_ = item_ == 5 ? Asked::Reset : Asked::Quit;
            yes_ = false;
            page_ = Page::Confirm;
            break;
        }
        break;
    default:
        break;
    }
    return Outcome::None;
}

// Stops at the ends instead of wrapping: a volume of 95 raised by 10 becomes 100.
void HostMenu::change(int& value, int by, int low, int high) { value = std::clamp(value + by, low, high); }

void HostMenu::onSound(MenuCommand command) {
    const int step = command == MenuCommand::Left ? -1 : 1;
    switch (command) {
    case MenuCommand::Up:
    case MenuCommand::Down:
        item_ = (item_ + (command == MenuCommand::Up ? SOUND_COUNT - 1 : 1)) % SOUND_COUNT;
        return;
    case MenuCommand::Back:
        page_ = Page::Main, item_ = 1;
        return;
    case MenuCommand::Left:
    case MenuCommand::Right:
    case MenuCommand::Select:
        // Left and Right stop at 0 and 100, but Select, the only way to change it with one button,
        // goes round: 90, 100, then 0.
        if (item_ == 0 && command != MenuCommand::Select) change(settings_.volume, 10 * step, 0, 100);
        if (item_ == 0 && command == MenuCommand::Select)
            settings_.volume = settings_.volume >= 100 ? 0 : std::min(100, settings_.volume + 10);
        // With two states, Left, Right and Select all do the same: switch to the other one.
        if (item_ == 1) settings_.mute = !settings_.mute;
        // Back needs Select; Left and Right on that line do nothing.
        if (item_ == 2 && command == MenuCommand::Select) page_ = Page::Main, item_ = 1;
        return;
    default:
        return;
    }
}

void HostMenu::onDisplay(MenuCommand command) {
    switch (command) {
    case MenuCommand::Up:
    case MenuCommand::Down:
        item_ = (item_ + (command == MenuCommand::Up ? DISPLAY_COUNT - 1 : 1)) % DISPLAY_COUNT;
        return;
    case MenuCommand::Back:
        page_ = Page::Main, item_ = 2;
        return;
    case MenuCommand::Left:
    case MenuCommand::Right:
    case MenuCommand::Select: {
        if (item_ == 0) {
            const int by = command == MenuCommand::Left ? -1 : 1;
            // As with the volume, Select goes round from the largest scale to 1, while Left and
            // Right stop at the ends.
            if (command == MenuCommand::Select)
                settings_.scale = settings_.scale >= MOST_SCALE ? 1 : settings_.scale + 1;
            else
                change(settings_.scale, by, 1, MOST_SCALE);
            return;
        }
        bool* const flags[] = {&settings_.fullscreen,    &settings_.aspect,   &settings_.integerScale,
                               &settings_.scaleShots,    &settings_.messages, &settings_.focusPause,
                               &settings_.rememberWindow};
        if (item_ >= 1 && item_ <= 7) *flags[item_ - 1] = !*flags[item_ - 1];
        if (item_ == 8 && command == MenuCommand::Select) page_ = Page::Main, item_ = 2;
        return;
    }
    default:
        return;
    }
}

void HostMenu::onControls(MenuCommand command) {
    const int count = BINDING_COUNT + 1;  // and back
    switch (command) {
    case MenuCommand::Up:
    case MenuCommand::Down:
        item_ = (item_ + (command == MenuCommand::Up ? count - 1 : 1)) % count;
        break;
    case MenuCommand::Left:
    case MenuCommand::Right:
        // There are two columns, so either direction goes to the other one.
        keysColumn_ = !keysColumn_;
        break;
    case MenuCommand::Back:
        page_ = Page::Main, item_ = 3;
        return;
    case MenuCommand::Clear:
        // The line Back has no cell, and its number would be past the end of the lists.
        if (item_ < BINDING_COUNT) clearCell();
        break;
    case MenuCommand::Select:
        if (item_ == BINDING_COUNT) {
            page_ = Page::Main, item_ = 3;
            return;
        }
        // Only the page changes here. The host has to give the start of the wait through
        // bindingSince, or expire would measure from an earlier one.
        page_ = Page::Binding;
        note_ = std::string("Press the new ") + (keysColumn_ ? "key" : "button or stick") + " for " +
                bindingName(static_cast<Binding>(item_)) + " (" + (keysColumn_ ? "Esc, or " : "") +
                "wait 5 s: no change)";
        break;
    }
    // The chosen binding stays in sight.
    const int row = std::min(item_, BINDING_COUNT - 1);
    if (row < firstRow_) firstRow_ = row;
    // Scrolls just far enough to make the row the last one shown: with 12 rows from row 0,
    // choosing row 12 gives 12 - 12 + 1 = 1, so rows 1 to 12 show.
    if (row >= firstRow_ + ROWS_SHOWN) firstRow_ = row - ROWS_SHOWN + 1;
}

// One input in either list is enough, so STOP may lose all its keys while it has a controller
// input, and the other way round. It looks at the proposed settings, before they are taken over.
bool HostMenu::leavesStopBound(const Settings& changed) const {
    const int stop = static_cast<int>(Binding::Stop);
    return !changed.keys[stop].empty() || !changed.buttons[stop].empty();
}

void HostMenu::clearCell() {
    // The cell is emptied in a copy, so that the check on STOP sees the result while the live
    // settings are still whole.
    Settings changed = settings_;
    if (keysColumn_)
        changed.keys[item_].clear();
    else
        changed.buttons[item_].clear();
    const char* name = bindingName(static_cast<Binding>(item_));
    if (!leavesStopBound(changed)) {
        note_ = "STOP must keep a key or a button: it stays as it was";
        return;
    }
    settings_.keys = changed.keys;
    settings_.buttons = changed.buttons;
    note_ = std::string(name) + (keysColumn_ ? " has no key now" : " has no controller input now");
}

// Takes the input for the chosen cell, removing it from any other binding in the same list. The
// checks run from the input itself to the result, and each refusal leaves a note and the old
// bindings.
void HostMenu::bind(const MenuInput& input) {
    if (!binding()) return;
    // The wait ends here whatever the input turns out to be, so a refused one has to be started
    // again with Select. Setting the page first covers every return below.
    page_ = Page::Controls;
    const int target = item_;
    const char* name = bindingName(static_cast<Binding>(target));
    // A key cannot go in the controller's list nor a controller input in the keyboard's, so an
    // input from the wrong device is refused.
    if (input.isKey != keysColumn_) {
        note_ = std::string(keysColumn_ ? "A key" : "A controller input") + " goes in this list: " + name +
                " is as it was";
        return;
    }
    if (input.isKey && desktopKey(input.scancode)) {
        note_ = "Alt and the logo keys belong to the desktop: " + std::string(name) + " is as it was";
        return;
    }
    const std::string inputName = input.isKey ? keyName(input.scancode) : padInputName(input.pad);
    Settings changed = settings_;
    int from = -1;
    // Works on the key table or the button table of the copy alike. It returns false, with nothing
    // changed, if the binding has the value already; otherwise it takes the value from every other
    // binding, notes in from whose it was, and appends it.
    auto move = [&](auto& table, const auto& value) {
        auto& own = table[target];
        if (std::find(own.begin(), own.end(), value) != own.end()) return false;
        for (int other = 0; other < BINDING_COUNT; ++other) {
            auto& list = table[other];
            const auto at = std::find(list.begin(), list.end(), value);
            if (other != target && at != list.end()) {
                list.erase(at);
                from = other;
            }
        }
        own.push_back(value);
        return true;
    };
    // Counted in the live settings, as move has already appended to the copy: a binding with 3
    // inputs may get its fourth, one with 4 is refused.
    const std::size_t had = input.isKey ? settings_.keys[target].size() : settings_.buttons[target].size();
    const bool added = input.isKey ? move(changed.keys, input.scancode) : move(changed.buttons, input.pad);
    // Tested before the limit, so pressing an input that a full list already holds says so, and
    // does not ask for the list to be cleared.
    if (!added) {
        note_ = inputName + " is " + name + "'s already";
        return;
    }
    if (had >= MOST_INPUTS) {
        note_ = std::string(name) + " has " + std::to_string(MOST_INPUTS) + " already: clear them first";
        return;
    }
    // Only the result of the move shows this: giving STOP's last input to another binding would
    // leave both of its lists empty.
    if (!leavesStopBound(changed)) {
        note_ = inputName + " is STOP's last: STOP must keep a key or a button";
        return;
    }
    // The input was free, so no other binding lost anything and there is nothing to ask.
    if (from < 0) {
        settings_.keys = changed.keys;
        settings_.buttons = changed.buttons;
        note_ = inputName + " is " + name + "'s now";
        return;
    }
    // Must be kept before the new lists are written, as the undo needs the ones from before. The
    // new binding applies at once, and the question only decides whether it stays.
    undo_ = settings_;
    settings_.keys = changed.keys;
    settings_.buttons = changed.buttons;
    note_ = inputName + " was " + bindingName(static_cast<Binding>(from)) + "'s: it is " + name + "'s now";
    askedFrom_ = Page::Controls;
    asked_ = Asked::Undo;
    // No means Keep for this question, so Back or a plain Select leaves the new binding in place.
    yes_ = false;
    page_ = Page::Confirm;
}

// Meant to be called again and again; outside a wait it does nothing. The time is up at the very
// microsecond of the end: a wait begun at 2000000 ends once now is 7000000.
void HostMenu::expire(int64_t now) {
    if (!binding() || now < bindingEndsAt()) return;
    page_ = Page::Controls;
    note_ = std::string("Nothing pressed: ") + bindingName(static_cast<Binding>(item_)) + " is as it was";
}

HostMenu::Outcome HostMenu::onConfirm(MenuCommand command) {
    switch (command) {
    case MenuCommand::Left:
    case MenuCommand::Right:
    case MenuCommand::Up:
    case MenuCommand::Down:
        // There are two answers side by side, so any direction goes to the other one.
        yes_ = !yes_;
        return Outcome::None;
    case MenuCommand::Select:
        break;
    case MenuCommand::Back:
        // Going back counts as answering no, and then takes the same way out as Select.
        yes_ = false;
        break;
    default:
        return Outcome::None;
    }
    // The chosen line was not touched by the question, so the page it came from shows the same
    // line as before.
    page_ = askedFrom_;
    switch (asked_) {
    case Asked::Quit:
        if (yes_) return Outcome::Quit;
        break;
    case Asked::Reset:
        if (yes_) {
            // Where the window was is no choice of the player's: it stays.
            const WindowPlace place = settings_.window;
            settings_ = Settings();
            settings_.window = place;
            note_ = "Every setting is at its default";
        }
        break;
    case Asked::Undo:
        // Only the two binding tables are put back, not the whole kept copy, so the other settings
        // keep their present values.
        if (yes_ && undo_) {
            settings_.keys = undo_->keys;
            settings_.buttons = undo_->buttons;
            note_ = "Undone: the bindings are as they were";
        }
        // Dropped after either answer, so a later question cannot bring back old bindings.
        undo_.reset();
        break;
    }
    return Outcome::None;
}

std::string HostMenu::heading() const {
    switch (page_) {
    case Page::Main:
        return "PAUSED";
    case Page::Sound:
        return "SOUND";
    case Page::Display:
        return "DISPLAY";
    case Page::Glance:
        return "CONTROLS AT A GLANCE";
    case Page::Confirm:
        return asked_ == Asked::Quit ? "QUIT" : asked_ == Asked::Reset ? "RESET" : "CONTROLS";
    // The controls page and its wait for an input share a heading, as they show the same list.
    default:
        return "CONTROLS";
    }
}

std::string HostMenu::cellText(int binding, bool keys) const {
    return keys ? listOf(settings_.keys[binding], keyName) : listOf(settings_.buttons[binding], padInputName);
}

std::vector<MenuLine> HostMenu::controlsLines() const {
    std::vector<MenuLine> lines = {
        {"   " + padded("", 12) + padded("", 13) + padded("keyboard", 25) + "controller", CYAN}};
    const bool choosing = page_ == Page::Controls || page_ == Page::Binding;
    // The list ends early if fewer bindings are left than the page has rows.
    for (int b = firstRow_; b < std::min(BINDING_COUNT, firstRow_ + ROWS_SHOWN); ++b) {
        const bool chosen = choosing && b == item_;
        auto cell = [&](bool keys, std::size_t width) {
            const std::string text = cellText(b, keys);
            const bool mark = chosen && keys == keysColumn_;
            // Brackets mark the chosen cell, or stand alone with dots while it waits. The text
            // gets 3 columns less than the cell: of 25 it may fill 22, the brackets take 2, and
            // one blank still parts it from the next column.
            return padded(mark ? (page_ == Page::Binding ? "[...]" : "[" + fitColumns(text, width - 3) + "]") : text,
                          width);
        };
        lines.push_back(item(chosen, padded(bindingName(static_cast<Binding>(b)), 12) +
                                         padded(bindingUse(static_cast<Binding>(b)), 13) + cell(true, 25) +
                                         cell(false, 21)));
    }
    const bool more = firstRow_ + ROWS_SHOWN < BINDING_COUNT;
    // Tells that more bindings follow below. At the end of the list the line is still there but
    // empty, so Back does not jump up a row.
    lines.push_back({more ? "   ..." : "", CYAN});
    lines.push_back(item(choosing && item_ == BINDING_COUNT, "Back"));
    return lines;
}

std::vector<MenuLine> HostMenu::glanceLines() const {
    const std::pair<const char*, Binding> rows[] = {
        {"Move left", Binding::Left},
        {"Move right", Binding::Right},
        {"Drop", Binding::Down},
        {"Turn", Binding::F5},
        {"Confirm", Binding::Return},
        {"Back, end", Binding::Esc},
        {"Quit at once (STOP)", Binding::Stop},
        {"Pause and this menu", Binding::Pause},
        {"Sound off / on", Binding::Mute},
        {"Volume down", Binding::VolumeDown},
        {"Volume up", Binding::VolumeUp},
        {"Screenshot", Binding::Screenshot},
    };
    std::vector<MenuLine> lines = {{padded("", 22) + padded("keyboard", 28) + "controller", CYAN}};
    for (const auto& [use, binding] : rows) {
        const int b = static_cast<int>(binding);
        // 22, 28 and 24 columns make 74, the same width as a line of the controls page with its
        // arrow. The last column is only cut, as nothing follows it.
        lines.push_back({padded(use, 22) + padded(cellText(b, true), 28) + fitColumns(cellText(b, false), 24), WHITE});
    }
    lines.push_back({"Always: Alt+Enter fullscreen, Ctrl+S screenshot", GREEN});
    lines.push_back({"", WHITE});
    // Back is the one line that can be chosen here, so it is marked whatever the chosen line's
    // number is.
    lines.push_back(item(true, "Back"));
    return lines;
}

std::vector<MenuLine> HostMenu::displayLines() const {
    const Settings& s = settings_;
    // The same order as the names below and, after the scale, as the flags in onDisplay. The scale
    // shows the size it gives: 2 is 1280 x 960 with the 4:3 shape and 1280 x 800 without.
    const std::string values[] = {
        std::to_string(s.scale) + " (" + std::to_string(640 * s.scale) + " x " +
            std::to_string((s.aspect ? 480 : 400) * s.scale) + ")",
        onOff(s.fullscreen),
        s.aspect ? "4:3, as its monitors showed it" : "640 x 400, square dots",
        s.integerScale ? "whole multiples, crisp" : "as large as the window allows",
        s.scaleShots ? "the window as shown" : "640 x 400",
        onOff(s.messages),
        yesNo(s.focusPause),
        yesNo(s.rememberWindow),
    };
    const char* names[] = {"Scale",
                           "Fullscreen",
                           "Shape",
                           "Picture size",
                           "Screenshots",
                           "Messages",
                           "Pause when the window loses the focus",
                           "Remember the window"};
    std::vector<MenuLine> lines;
    for (int i = 0; i < DISPLAY_COUNT - 1; ++i)
        lines.push_back(item(item_ == i, padded(names[i], 40) + "< " + values[i] + " >"));
    lines.push_back(item(item_ == DISPLAY_COUNT - 1, "Back"));
    return lines;
}

std::vector<MenuLine> HostMenu::lines() const {
    std::vector<MenuLine> lines;
    switch (page_) {
    case Page::Main:
        for (int i = 0; i < MAIN_COUNT; ++i) lines.push_back(item(item_ == i, MAIN_ITEMS[i]));
        break;
    case Page::Sound:
        lines.push_back(item(item_ == 0, padded("Volume", 20) + "< " + std::to_string(settings_.volume) + " >"));
        lines.push_back(item(item_ == 1, padded("Sound", 20) + "< " + onOff(!settings_.mute) + " >"));
        lines.push_back(item(item_ == 2, "Back"));
        break;
    case Page::Display:
        return displayLines();
    case Page::Controls:
    case Page::Binding:
        return controlsLines();
    case Page::Glance:
        return glanceLines();
    case Page::Confirm: {
        // The question, the two answers and the heading all follow from what was asked; the undo
        // is the last case of each choice.
        const char* question = asked_ == Asked::Quit    ? "Quit the game now?"
                               : asked_ == Asked::Reset ? "Set every setting and binding back to its default?"
                                                        : "Keep the new binding?";
        const char* yes = asked_ == Asked::Quit ? "Quit" : asked_ == Asked::Reset ? "Reset" : "Undo";
        const char* no = asked_ == Asked::Undo ? "Keep" : "Cancel";
        lines.push_back({question, WHITE});
        lines.push_back({"", WHITE});
        // The answer that changes something is on the right and no on the left. The arrow stands
        // before the chosen one, and three blanks hold its place at the other.
        lines.push_back(
            {std::string(yes_ ? "   " : "\x81\xA8 ") + no + "    " + (yes_ ? "\x81\xA8 " : "   ") + yes, YELLOW});
        break;
    }
    }
    return lines;
}

}  // namespace platform
