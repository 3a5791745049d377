// The files a run reads before it starts: the script, the settings, and the
// paths given on the command line.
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
    const std::filesystem::path p = os::pathOf(path);
    return p.is_absolute() ? path : os::textOf(os::pathOf(options.baseDir) / p);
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
    return true;
}

bool resolveSettings(Options& options) {
    Settings settings;
    const std::string path = options.settingsFile.empty() ? std::string(SETTINGS_FILE_NAME)
                                                          : fromBase(options, options.settingsFile);
    std::string text, why;
    const bool exists = options.settingsFile.empty() ? std::filesystem::exists(os::pathOf(path)) : true;
    if (exists && readWhole(path, text, why)) {
        std::vector<SettingsProblem> problems;
        parseSettings(text, settings, problems);
        for (const SettingsProblem& p : problems)
            std::fprintf(stderr, "puffy_world: %s:%d: %s (ignored)\n", shownInput(path).c_str(), p.line,
                         p.message.c_str());
    } else if (!options.settingsFile.empty()) {
        std::fprintf(stderr, "puffy_world: cannot read settings file %s: %s\n",
                     shownInput(options.settingsFile).c_str(), why.c_str());
        return false;
    } else if (exists) {
        // The data folder's own file is only a convenience: the defaults do without it.
        std::fprintf(stderr, "puffy_world: cannot read %s: %s; using the defaults\n", SETTINGS_FILE_NAME, why.c_str());
    }
    std::string error;
    if (!applyOverrides(options, settings, error)) {
        std::fprintf(stderr, "puffy_world: %s\n", error.c_str());
        return false;
    }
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
