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

// Outside input (a data-file field, a script line, an option value) as a
// report quotes it: between double quotes, printable ASCII and whole Shift-JIS
// characters as they are, any other byte as \xNN, cut after about 60 columns
// with "..." after the closing quote. A huge or hostile input neither floods
// the report nor reaches the terminal raw.
std::string quotedInput(const std::string& text);
// A path or a name from outside shown the same way without quotes; a long one
// keeps its start and its end (the file's own name) around "...".
std::string shownInput(const std::string& text);

}  // namespace platform
