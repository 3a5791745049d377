// SPDX-License-Identifier: GPL-3.0-or-later
// Key names of scripts, replays and hosts, and the presses they stand for.
#include "platform/keys.h"

#include <cctype>
#include <string>

namespace platform {

// `out` is written only when the name is known.
bool keyPressForName(const std::string& name, KeyPress& out) {
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        // One character stands for itself with its case kept, so "a" and "A" are different
        // presses; control characters and bytes above 0x7e are refused.
        if (c < 0x20 || c > 0x7e) return false;
        out = KeyPress{0, name};
        return true;
    }
    std::string upper;
    // `toupper` is undefined for negative values, which a plain char can hold.
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The cursor keys' texts begin with a zero byte, so they are built with their length;
    // otherwise they would be empty.
    static const struct {
        const char* name;
        KeyPress press;
    } named[] = {
        {"RETURN", {0, "\r"}},
        {"ESC", {0, "\x1b"}},
        {"SPACE", {0, " "}},
        {"UP", {KEY_UP, std::string("\0H", 2)}},
        {"LEFT", {KEY_LEFT, std::string("\0K", 2)}},
        {"RIGHT", {KEY_RIGHT, std::string("\0M", 2)}},
        {"DOWN", {KEY_DOWN, std::string("\0P", 2)}},
        {"STOP", {KEY_STOP, ""}},
        {"HELP", {KEY_HELP, ""}},
    };
    for (const auto& n : named) {
        if (upper == n.name) {
            out = n.press;
            return true;
        }
    }
    // A function key's event number is the number in its name: "f7" becomes "F7" and gives 7.
    for (int f = KEY_F1; f <= KEY_F10; ++f) {
        if (upper == "F" + std::to_string(f)) {
            out = KeyPress{f, ""};
            return true;
        }
    }
    return false;
}

// Runs the names back through keyPressForName, so the two directions agree. Names come before
// single characters: a space gives "SPACE", not " ".
std::string keyNameOf(const KeyPress& press) {
    static const char* const names[] = {"RETURN", "ESC", "SPACE", "UP", "LEFT", "RIGHT", "DOWN", "STOP", "HELP", "F1",
                                        "F2",     "F3",  "F4",    "F5", "F6",   "F7",    "F8",   "F9",   "F10"};
    KeyPress p;
    for (const char* name : names)
        if (keyPressForName(name, p) && p.eventNumber == press.eventNumber && p.text == press.text) return name;
    if (press.eventNumber == 0 && press.text.size() == 1 && keyPressForName(press.text, p)) return press.text;
    return "";
}

}  // namespace platform
