#pragma once
// Scripted input, the same on the three hosts: one command a line (wait S,
// press K..., shot PATH, text PATH), each run at the first poll point at which
// the host clock has reached the sum of the waits before it (ScriptPlayer).
#include <cstdint>
#include <string>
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

// Parses a script. On an unknown command or key returns false and sets `error`
// to a message naming the line.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

}  // namespace platform
