// The files a run reads before it starts: the script, the settings, and the
// paths given on the command line.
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

bool loadScript(const Options& options, ScriptText& script) {
    std::string error;
    if (!readInputFile(options, options.script, "script", LONGEST_SCRIPT, script.text)) return false;
    if (!checkScript(script.text, error)) {
        std::fprintf(stderr, "puffy_world: %s: %s\n", shownInput(options.script).c_str(), error.c_str());
        return false;
    }
    script.base = options.baseDir;
    return true;
}

namespace {

// A handful of lines are reported: a file of many bad lines is plainly no settings file at all.
constexpr std::size_t MOST_SETTINGS_REPORTS = 8;

void reportSettingsProblems(const std::string& path, const std::vector<SettingsProblem>& problems) {
    for (std::size_t i = 0; i < problems.size() && i < MOST_SETTINGS_REPORTS; ++i) {
        const SettingsProblem& p = problems[i];
        if (p.line == 0)
            std::fprintf(stderr, "puffy_world: %s: %s; using the defaults\n", shownInput(path).c_str(),
                         p.message.c_str());
        else
            std::fprintf(stderr, "puffy_world: %s:%d: %s (ignored)\n", shownInput(path).c_str(), p.line,
                         p.message.c_str());
    }
    if (problems.size() > MOST_SETTINGS_REPORTS)
        std::fprintf(stderr, "puffy_world: %s: and %zu more lines that cannot be used (ignored)\n",
                     shownInput(path).c_str(), problems.size() - MOST_SETTINGS_REPORTS);
}

}  // namespace

bool resolveSettings(Options& options) {
    Settings settings;
    const std::string path = options.settingsFile.empty() ? std::string(SETTINGS_FILE_NAME)
                                                          : fromBase(options, options.settingsFile);
    std::string text, why;
    const bool exists = options.settingsFile.empty() ? std::filesystem::exists(path) : true;
    if (exists && readWhole(path, LONGEST_SETTINGS, "settings file", text, why)) {
        std::vector<SettingsProblem> problems;
        parseSettings(text, settings, problems);
        reportSettingsProblems(path, problems);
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
