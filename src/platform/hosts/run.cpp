// The files a run reads before it starts: the script, the settings, and the
// paths given on the command line.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/hosts/run.h"
#include "platform/hosts/settings.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"

namespace platform {

std::string fromBase(const Options& options, const std::string& path) {
    if (path.empty() || options.baseDir.empty()) return path;
    std::filesystem::path p(path);
    return p.is_absolute() ? path : (std::filesystem::path(options.baseDir) / p).string();
}

bool readWhole(const std::string& path, std::string& text, std::string& why) {
    const os::FileRead read = os::readFile(path, SIZE_MAX, text);
    why = read.why;
    return read.ok();
}

std::string localToday() {
    const os::LocalTime local = os::localTime();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.year, local.month, local.day);
    return buf;
}

bool readInputFile(const Options& options, const std::string& path, const char* what, std::string& text) {
    std::string why;
    if (readWhole(fromBase(options, path), text, why)) return true;
    std::fprintf(stderr, "puffy_world: cannot read %s %s: %s\n", what, shownInput(path).c_str(), why.c_str());
    return false;
}

bool loadScript(const Options& options, std::vector<ScriptCommand>& commands) {
    std::string text, error;
    if (!readInputFile(options, options.script, "script", text)) return false;
    if (!parseScript(text, commands, error)) {
        std::fprintf(stderr, "puffy_world: %s: %s\n", shownInput(options.script).c_str(), error.c_str());
        return false;
    }
    for (ScriptCommand& command : commands) command.path = fromBase(options, command.path);
    if (options.replay.empty()) return true;
    for (const ScriptCommand& command : commands)
        if (command.kind == ScriptCommand::Press) {
            std::fprintf(stderr,
                         "puffy_world: %s: line %d: a replay brings its own keys: with --replay a script only waits, "
                         "takes shots and writes texts\n",
                         shownInput(options.script).c_str(), command.line);
            return false;
        }
    // A replay ends where its recording did, never because its script ran out first.
    ScriptCommand endless;
    endless.micros = INT64_MAX / 4;
    commands.push_back(endless);
    return true;
}

bool resolveSettings(Options& options, std::vector<std::string>* reports) {
    Settings settings;
    const std::string path = options.settingsFile.empty() ? std::string(SETTINGS_FILE_NAME)
                                                          : fromBase(options, options.settingsFile);
    std::string text, why;
    const bool exists = options.settingsFile.empty() ? std::filesystem::exists(path) : true;
    if (exists && readWhole(path, text, why)) {
        std::vector<SettingsProblem> problems, notes;
        parseSettings(text, settings, problems, &notes);
        // In the file's order: a line that was used and said something beside the lines that were not.
        struct Line {
            SettingsProblem said;
            bool unused;
        };
        std::vector<Line> lines;
        for (const SettingsProblem& p : problems) lines.push_back({{p.line, p.message + " (ignored)"}, true});
        for (const SettingsProblem& p : notes) lines.push_back({p, false});
        std::stable_sort(lines.begin(), lines.end(),
                         [](const Line& a, const Line& b) { return a.said.line < b.said.line; });
        for (const Line& l : lines) {
            const std::string report = shownInput(path) + ":" + std::to_string(l.said.line) + ": " + l.said.message;
            std::fprintf(stderr, "puffy_world: %s\n", report.c_str());
            // The window tells of the lines that could not be used.
            if (reports && l.unused) reports->push_back(report);
        }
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
    // "x": never replaces a file, not even one made a moment ago.
    std::FILE* f = std::fopen(SETTINGS_FILE_NAME, "wx");
    if (!f) {
        if (errno != EEXIST)
            std::fprintf(stderr, "puffy_world: cannot write %s: %s\n", SETTINGS_FILE_NAME, std::strerror(errno));
        return;
    }
    const std::string text = defaultSettingsText();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "puffy_world: cannot write %s\n", SETTINGS_FILE_NAME);
        std::remove(SETTINGS_FILE_NAME);
    }
}

}  // namespace platform
