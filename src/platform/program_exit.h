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

// Outside input (a data-file field, a script line, an option, a path) as a
// report shows it: printable ASCII and whole Shift-JIS characters as they are,
// any other byte as \xNN, cut after about 60 columns with "..." after the cut.
// A huge or hostile input neither floods the report nor reaches the terminal raw.
std::string shownInput(const std::string& text);
// The same between double quotes; "..." follows the closing quote when cut.
std::string quotedInput(const std::string& text);

}  // namespace platform
