// SPDX-License-Identifier: GPL-3.0-or-later
// The script parser on arbitrary text: it either refuses the script with a
// message naming the line, or gives commands that each carry what they need.
#include <vector>

#include "fuzz_machine.h"
#include "platform/hosts/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::bytes(data, size);
    std::vector<platform::ScriptCommand> commands;
    std::string error;
    if (!platform::parseScript(text, commands, error)) {
        fuzz::require(error.rfind("line ", 0) == 0, "a refused script's message names its line: " + error);
        return 0;
    }
    fuzz::require(error.empty(), "an accepted script has no error");
    int lines = 1;
    for (char c : text) lines += c == '\n';
    int previous = 0;
    for (const platform::ScriptCommand& command : commands) {
        fuzz::require(command.line > previous && command.line <= lines, "commands keep their lines, in order");
        previous = command.line;
        switch (command.kind) {
        case platform::ScriptCommand::Wait:
            fuzz::require(command.micros >= 0, "a wait is not negative");
            break;
        case platform::ScriptCommand::Press:
            fuzz::require(!command.keys.empty(), "a press has a key");
            break;
        case platform::ScriptCommand::Shot:
        case platform::ScriptCommand::Text:
            fuzz::require(!command.path.empty(), "shot and text have a path");
            break;
        }
    }
    return 0;
}
