// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scripted input, the same on the three hosts: one command a line (wait S,
// press K..., shot PATH, text PATH), each run at the first poll point at which
// the host clock has reached the sum of the waits before it (ScriptPlayer).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events.h"

namespace platform {

struct ScriptCommand {
    enum Kind { Wait, Press, Shot, Text } kind = Wait;
    int64_t micros = 0;          // Wait: its length
    std::vector<KeyPress> keys;  // Press
    std::string path;            // Shot, Text
    int line = 0;
};

// The waits of one script add up to at most this (about three years).
constexpr int64_t LONGEST_SCRIPT_MICROS = int64_t{100000000} * 1000000;

// Parses a script. On an unknown command or key, or waits that add up to
// more than LONGEST_SCRIPT_MICROS, returns false and sets `error` to a
// message naming the line.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);
// The same check of a whole script, keeping nothing.
bool checkScript(const std::string& text, std::string& error);

// A script's text, checked whole by checkScript before it is played: the
// player reads its commands from it one at a time, so that a long script
// costs no more than its text. Relative shot and text paths are taken from
// `base` (when it is not empty).
struct ScriptText {
    std::string text;
    std::string base;
    bool endless = false;  // its end is a wait that never ends (a script beside a replay)
};

// One line of a script (without its line end), number `number`: a command in
// `command` (`isCommand`), or nothing for a blank or comment line; false
// with `error` naming the line for a bad one.
bool parseScriptLine(std::string_view line, int number, ScriptCommand& command, bool& isCommand, std::string& error);

}  // namespace platform
