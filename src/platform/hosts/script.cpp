// SPDX-License-Identifier: GPL-3.0-or-later
// Script parsing (no output: the browser build uses this file too).
#include "platform/hosts/script.h"

#include <algorithm>
#include <sstream>

#include "platform/quoted_input.h"

namespace platform {

namespace {

// Turns script text into ScriptCommand values. eachCommand cuts the text at line feeds, counts the
// lines from 1 and gives each to parseScriptLine, which tells a command from a line to skip and
// from an error; the running sum of the waits is checked after that. parseScript and checkScript
// share this loop and differ in whether they store a command or drop it. Times are whole
// microseconds throughout.
constexpr int64_t MICROS_PER_SECOND = 1000000;
constexpr int64_t LONGEST_WAIT_SECONDS = 100000000;  // keeps the sum of waits far from overflow

// "12", "0.25", ".5", "3." as whole microseconds, read digit by digit so that
// no binary fraction creeps in. false for anything else or below a microsecond.
bool parseSeconds(const std::string& s, int64_t& micros) {
    int64_t whole = 0, fraction = 0;
    int wholeDigits = 0, fractionDigits = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++wholeDigits) {
        whole = whole * 10 + (s[i] - '0');
        // Tested after each digit, so whole stays below about ten times the limit and a long run
        // of digits cannot overflow it.
        if (whole > LONGEST_WAIT_SECONDS) return false;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++fractionDigits) {
            // Past the sixth digit zeros alone are accepted: "0.2500000" passes, "0.0000001" does
            // not. The loop still counts these digits, hence the min() below.
            if (fractionDigits >= 6) {
                if (s[i] != '0') return false;  // finer than a microsecond
                continue;
            }
            fraction = fraction * 10 + (s[i] - '0');
        }
    }
    // Catches a sign, a second point or a trailing letter, and also an empty string or a lone ".";
    // micros is not written then.
    if (i != s.size() || wholeDigits + fractionDigits == 0) return false;
    // Scales the fraction to six digits: "0.25" gives 25 from two digits, and four more steps make
    // it 250000.
    for (int d = std::min(fractionDigits, 6); d < 6; ++d) fraction *= 10;
    micros = whole * MICROS_PER_SECOND + fraction;
    return true;
}

std::string lineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

bool parseScriptLine(std::string_view line, int number, ScriptCommand& command, bool& isCommand, std::string& error) {
    isCommand = false;
    std::string raw(line);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::istringstream words(raw);
    std::string word;
    // A blank or comment line is a success with isCommand still false, and command keeps what it
    // held.
    if (!(words >> word) || word[0] == '#') return true;
    command = ScriptCommand{};
    command.line = number;
    std::string rest;
    // The rest is taken as one piece, so a file name may hold blanks inside; those around it are
    // dropped.
    std::getline(words >> std::ws, rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    if (word == "wait") {
        command.kind = ScriptCommand::Wait;
        if (rest.empty() || !parseSeconds(rest, command.micros)) {
            error = lineError(number, "wait needs seconds such as 1 or 0.25, not " + quotedInput(rest));
            return false;
        }
    } else if (word == "press") {
        command.kind = ScriptCommand::Press;
        std::istringstream keys(rest);
        std::string name;
        while (keys >> name) {
            KeyPress press;
            if (!keyPressForName(name, press)) {
                error = lineError(number, "unknown key " + quotedInput(name));
                return false;
            }
            command.keys.push_back(press);
        }
        if (command.keys.empty()) {
            error = lineError(number, "press needs at least one key");
            return false;
        }
    } else if (word == "shot" || word == "text") {
        command.kind = word == "shot" ? ScriptCommand::Shot : ScriptCommand::Text;
        command.path = rest;
        if (rest.empty()) {
            error = lineError(number, word + " needs a file name");
            return false;
        }
    } else {
        error = lineError(number, "unknown command " + quotedInput(word));
        return false;
    }
    isCommand = true;
    return true;
}

namespace {

// Every line in order; `take` gets each command. false at the first bad line.
template <class Take>
bool eachCommand(const std::string& text, std::string& error, Take&& take) {
    int64_t waited = 0;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ScriptCommand command;
        bool isCommand = false;
        if (!parseScriptLine(std::string_view(text).substr(at, end - at), ++number, command, isCommand, error))
            return false;
        // Steps over the line feed. After a last line without one, at ends one past the size,
        // which also ends the loop.
        at = end + 1;
        if (!isCommand) continue;
        // Each wait is bounded, so their sum is checked before it could overflow.
        if (command.kind == ScriptCommand::Wait && (waited += command.micros) > LONGEST_SCRIPT_MICROS) {
            error = lineError(number, "the waits add up to more than " +
                                          std::to_string(LONGEST_SCRIPT_MICROS / MICROS_PER_SECOND) + " seconds");
            return false;
        }
        take(std::move(command));
    }
    return true;
}

}  // namespace

bool parseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error) {
    // Cleared before parsing, not on failure: after a bad line the list holds the commands read
    // before it.
    commands.clear();
    return eachCommand(text, error, [&](ScriptCommand&& command) { commands.push_back(std::move(command)); });
}

bool checkScript(const std::string& text, std::string& error) {
    return eachCommand(text, error, [](ScriptCommand&&) {});
}

}  // namespace platform
