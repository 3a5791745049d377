// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two ways out of the running program. They are plain values, not
// std::exception, so that nothing on the way catches them by accident: only
// the hosts' functions that run the machine catch them (runHeadless, runWindow,
// the browser's entry points, writeIcon); a poll point merely notes an end
// inside the host's poll and throws it on.
// The bottom floor of the machine: includes nothing of it.
#include <string>

namespace platform {

// The program ends (ending screen, window closed, script run out).
struct ProgramEnd {
    enum Reason { ByProgram, ScriptDone, WindowClosed, TimeLimit };
    int status = 0;
    Reason reason = ByProgram;
};

// An error of the machine layer: file not found, input past end, a bad
// argument. `message` names the error and, for files, the file.
struct ProgramError {
    std::string message;
};

// Stops the program with an error report.
[[noreturn]] void fail(const std::string& message);

}  // namespace platform
