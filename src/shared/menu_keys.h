// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the menus share: the strings inkey gives for the four keys they know,
// the 200 reads that empty the keyboard buffer before a screen waits, and the
// wait for the next key.
#include <string>

#include "platform/events.h"

namespace game {

inline const std::string KEY_TEXT_RETURN = "\r";
inline const std::string KEY_TEXT_ESC = "\x1b";
inline const std::string KEY_TEXT_LEFT = std::string("\0K", 2);
inline const std::string KEY_TEXT_RIGHT = std::string("\0M", 2);

constexpr int FLUSH_READS = 200;

// Keys typed on the screen before are not taken for an answer to this one.
inline void flushKeyboard() {
    const platform::KeyFlush flush;  // the machine is told: these reads do not wait
    for (int i = 0; i < FLUSH_READS; ++i) platform::inkey();
}

// Reads until a key comes; every read polls, so events still run meanwhile.
inline std::string waitForKey() {
    std::string key;
    while (key.empty()) key = platform::inkey();
    return key;
}

}  // namespace game
