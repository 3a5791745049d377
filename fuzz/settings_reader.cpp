// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader on arbitrary text: it never writes past the reader's
// line buffer, reports each line too long for it and only those, names only
// lines the file has, and takes a file that is not text as one report.
#include <vector>

#include "fuzz_machine.h"
#include "platform/hosts/settings.h"

namespace {

constexpr int BUFFER = 200;  // inih's line buffer
constexpr char GUARD = '\x5a';

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::bytes(data, size);
    platform::Settings settings;
    std::vector<platform::SettingsProblem> problems;
    platform::parseSettings(text, settings, problems);

    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (!problems.empty() && problems[0].line == 0) {
        fuzz::require(problems.size() == 1, "a file that is not text is one report");
        return 0;
    }
    std::vector<bool> tooLong(lines.size() + 1, false);
    for (const platform::SettingsProblem& p : problems) {
        fuzz::require(p.line >= 1 && p.line <= static_cast<int>(lines.size()), "a report names a line of the file");
        if (p.message == "line too long") tooLong[p.line] = true;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string content = trimmed(lines[i]);
        if (i == 0 && content.rfind("\xEF\xBB\xBF", 0) == 0) content = trimmed(content.substr(3));
        // The line as the reader hands it on, into a buffer with a guard behind it.
        char buffer[BUFFER + 16];
        for (char& c : buffer) c = GUARD;
        const bool fits = platform::fillLineBuffer(content, buffer, BUFFER);
        for (int g = BUFFER; g < BUFFER + 16; ++g) fuzz::require(buffer[g] == GUARD, "nothing past the buffer");
        fuzz::require(fits == (content.size() + 2 <= BUFFER), "a line fits exactly when it and its end do");
        fuzz::require(tooLong[i + 1] == !fits, "line " + std::to_string(i + 1) +
                                                   " is reported too long exactly "
                                                   "when it does not fit");
    }
    return 0;
}
