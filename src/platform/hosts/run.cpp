// SPDX-License-Identifier: GPL-3.0-or-later
// The files a run reads before it starts: the script, the settings, and the
// paths given on the command line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosts/run.h"
#include "platform/hosts/settings.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"

namespace platform {

std::string fromBase(const Options& options, const std::string& path) {
    if (path.empty() || options.baseDir.empty()) return path;
    const std::filesystem::path p = os::pathOf(path);
    return p.is_absolute() ? path : os::textOf(os::pathOf(options.baseDir) / p);
}

bool readWhole(const std::string& path, std::size_t limit, const char* what, std::string& text, std::string& why) {
    const os::FileRead read = os::readFile(path, limit, text);
    switch (read.outcome) {
    case os::FileRead::Read:
        return true;
    case os::FileRead::TooBig:
        why = "at " + std::to_string(read.size) + " bytes or more it is too big for a " + what + " (at most " +
              std::to_string(limit) + ")";
        return false;
    case os::FileRead::NotRegular:
        why = "it is " + read.why + ", not a " + what;
        return false;
    default:
        why = read.why;
        return false;
    }
}

std::string localToday() {
    const os::LocalTime local = os::localTime();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year, local.month, local.day);
    return buf;
}

bool readInputFile(const Options& options, const std::string& path, const char* what, std::size_t limit,
                   std::string& text) {
    std::string why;
    if (readWhole(fromBase(options, path), limit, what, text, why)) return true;
    std::fprintf(stderr, "puffy_world: cannot read %s %s: %s\n", what, shownInput(path).c_str(), why.c_str());
    return false;
}

namespace {

// The line of a checked script's first press, or 0 when it presses nothing.
int firstPressLine(const std::string& text) {
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ScriptCommand command;
        bool isCommand = false;
        std::string error;
        parseScriptLine(std::string_view(text).substr(at, end - at), ++number, command, isCommand, error);
        at = end + 1;
        if (isCommand && command.kind == ScriptCommand::Press) return number;
    }
    return 0;
}

}  // namespace

bool loadScript(const Options& options, ScriptText& script) {
    std::string error;
    if (!readInputFile(options, options.script, "script", LONGEST_SCRIPT, script.text)) return false;
    if (!checkScript(script.text, error)) {
        std::fprintf(stderr, "puffy_world: %s: %s\n", shownInput(options.script).c_str(), error.c_str());
        return false;
    }
    script.base = options.baseDir;
    if (options.replay.empty()) return true;
    if (const int line = firstPressLine(script.text)) {
        std::fprintf(stderr,
                     "puffy_world: %s: line %d: a replay brings its own keys: with --replay a script only waits, "
                     "takes shots and writes texts\n",
                     shownInput(options.script).c_str(), line);
        return false;
    }
    // A replay ends where its recording did, never because its script ran out first.
    script.endless = true;
    return true;
}

namespace {

// A handful of unused lines are told: a file of many bad lines is plainly no settings file at all.
constexpr std::size_t MOST_SETTINGS_REPORTS = 8;

// In the file's order: a line that was used and said something (a key taken
// from another binding) beside the first few lines that were not, then how
// many more were not. Every unused line's report goes to `reports`, for the
// window's count of them.
void reportSettingsLines(const std::string& path, const std::vector<SettingsProblem>& problems,
                         const std::vector<SettingsProblem>& notes, std::vector<std::string>* reports) {
    struct Line {
        SettingsProblem said;
        bool unused;
    };
    std::vector<Line> lines;
    for (const SettingsProblem& p : problems) lines.push_back({p, true});
    for (const SettingsProblem& p : notes) lines.push_back({p, false});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.said.line < b.said.line; });
    std::size_t unusedTold = 0;
    for (const Line& l : lines) {
        std::string report = shownInput(path);
        if (l.said.line == 0)
            report += ": " + l.said.message + "; using the defaults";
        else
            report += ":" + std::to_string(l.said.line) + ": " + l.said.message + (l.unused ? " (ignored)" : "");
        if (l.unused && reports) reports->push_back(report);
        if (l.unused && ++unusedTold > MOST_SETTINGS_REPORTS) continue;
        std::fprintf(stderr, "puffy_world: %s\n", report.c_str());
    }
    if (problems.size() > MOST_SETTINGS_REPORTS)
        std::fprintf(stderr, "puffy_world: %s: and %zu more lines that cannot be used (ignored)\n",
                     shownInput(path).c_str(), problems.size() - MOST_SETTINGS_REPORTS);
}

}  // namespace

bool resolveSettings(Options& options, std::vector<std::string>* reports) {
    Settings settings;
    const std::string path = options.settingsFile.empty() ? std::string(SETTINGS_FILE_NAME)
                                                          : fromBase(options, options.settingsFile);
    std::string text, why;
    const bool exists = options.settingsFile.empty() ? std::filesystem::exists(os::pathOf(path)) : true;
    if (exists && readWhole(path, LONGEST_SETTINGS, "settings file", text, why)) {
        std::vector<SettingsProblem> problems, notes;
        parseSettings(text, settings, problems, &notes);
        reportSettingsLines(path, problems, notes, reports);
    } else if (!options.settingsFile.empty()) {
        std::fprintf(stderr, "puffy_world: cannot read settings file %s: %s\n",
                     shownInput(options.settingsFile).c_str(), why.c_str());
        return false;
    } else if (exists) {
        // The data folder's own file is only a convenience: the defaults do without it.
        std::fprintf(stderr, "puffy_world: cannot read %s: %s; using the defaults\n", SETTINGS_FILE_NAME, why.c_str());
    }
    std::string error;
    std::vector<std::string> notes;
    if (!applyOverrides(options, settings, error, &notes)) {
        std::fprintf(stderr, "puffy_world: %s\n", error.c_str());
        return false;
    }
    for (const std::string& note : notes) std::fprintf(stderr, "puffy_world: %s\n", note.c_str());
    options.settings = settings;
    return true;
}

void writeDefaultSettingsFile() {
    // Never replaces a file, not even one made a moment ago.
    std::string why;
    switch (os::writeNewFile(SETTINGS_FILE_NAME, defaultSettingsText(), why)) {
    case os::NewFile::Written:
    case os::NewFile::Exists:
        return;
    case os::NewFile::CannotCreate:
        std::fprintf(stderr, "puffy_world: cannot write %s: %s\n", SETTINGS_FILE_NAME, why.c_str());
        return;
    case os::NewFile::CannotWrite:
        std::fprintf(stderr, "puffy_world: cannot write %s\n", SETTINGS_FILE_NAME);
        return;
    }
}

}  // namespace platform
