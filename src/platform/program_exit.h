#pragma once
// The two ways out of the running program. They are plain values, not
// std::exception, so that nothing on the way catches them by accident:
// `main` is the only place that catches either.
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
