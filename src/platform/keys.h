// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys of the machine: the event numbers of its function, cursor, STOP and
// HELP keys, a press as a host reports it, and the names scripts and replays
// give presses. The bottom floor of the machine: includes nothing of it.
#include <string>

namespace platform {

constexpr int KEY_F1 = 1;
constexpr int KEY_F5 = 5;
constexpr int KEY_F10 = 10;
constexpr int KEY_UP = 11;
constexpr int KEY_LEFT = 12;
constexpr int KEY_RIGHT = 13;
constexpr int KEY_DOWN = 14;
constexpr int KEY_STOP = 30;
constexpr int KEY_HELP = 31;

// A physical key press as the host reports it: its event number (0 for keys
// with none, such as RETURN or ESC) and the characters `inkey` returns for it
// when no event takes it.
struct KeyPress {
    int eventNumber = 0;
    std::string text;
};

// Key names used by scripts and hosts: RETURN, ESC, SPACE, LEFT, RIGHT, UP,
// DOWN, F1..F10, STOP, HELP (in any case), or one printable ASCII character.
// false when unknown. Keys without characters (F1..F10, STOP, HELP) type nothing.
bool keyPressForName(const std::string& name, KeyPress& out);

// A name scripts accept for the key ("RETURN", "LEFT", "a"); "" for none.
std::string keyNameOf(const KeyPress& press);

}  // namespace platform
