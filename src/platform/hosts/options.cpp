// The command line, and the headless way of running the program.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>

#include "platform/hosts/headless_host.h"
#include "platform/hosts/replay_run.h"
#include "platform/hosts/run.h"
#include "platform/hosts/script.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"
#include "platform/record_file.h"

namespace platform {

namespace {

bool validDate(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    int year = std::stoi(d.substr(0, 4)), month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

bool parseScale(const std::string& s, int& scale) {
    if (s.empty() || s.size() > 2) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    scale = std::stoi(s);
    return scale >= 1 && scale <= 16;
}

bool parseIconSize(const std::string& s, int& size) {
    if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    size = std::stoi(s);
    return size >= 16 && size <= 256;
}

}  // namespace

std::string fromBase(const Options& options, const std::string& path) {
    if (path.empty() || options.baseDir.empty()) return path;
    std::filesystem::path p(path);
    return p.is_absolute() ? path : (std::filesystem::path(options.baseDir) / p).string();
}

// The whole file, or false with the reason: a folder opens like a file and
// fails only when read, so the read itself is checked.
bool readWhole(const std::string& path, std::string& text, std::string& why) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    text.clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool ok = !std::ferror(f);
    if (!ok) why = std::strerror(errno);
    std::fclose(f);
    return ok;
}

std::string localToday() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buf;
}

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    // The options that stand for a setting; checked here against a scratch copy.
    struct Switch {
        const char* option;
        const char* section;
        const char* name;
        const char* value;
    };
    static const Switch switches[] = {
        {"--windowed", "display", "fullscreen", "no"},   {"--aspect", "display", "aspect", "yes"},
        {"--no-aspect", "display", "aspect", "no"},      {"--scale-shots", "display", "scale_shots", "yes"},
        {"--no-scale-shots", "display", "scale_shots", "no"}, {"--mute", "sound", "mute", "yes"},
        {"--no-mute", "sound", "mute", "no"},
    };
    Settings scratch;
    auto override = [&](const std::string& option, const std::string& section, const std::string& name,
                        const std::string& value) {
        std::string why;
        if (!applySetting(scratch, section, name, value, SettingSource::Option, 0, why)) {
            error = option + ": " + why;
            return false;
        }
        options.overrides.push_back({option, section, name, value});
        return true;
    };
    bool iconSizeGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool hasValue = false;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        auto takeValue = [&](const char* what) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = arg + " needs " + what;
                    return false;
                }
                value = argv[++i];
            }
            // "--audio-out=" would otherwise quietly mean "no sound file".
            if (value.empty()) {
                error = arg + " needs " + what + ", not an empty one";
                return false;
            }
            return true;
        };
        auto noValue = [&] {
            if (hasValue) error = arg + " takes no value";
            return !hasValue;
        };
        if (arg == "--headless") {
            if (!noValue()) return false;
            options.headless = true;
        } else if (arg == "--fullscreen") {
            if (!noValue()) return false;
            options.fullscreen = true;
            if (!override(arg, "display", "fullscreen", "yes")) return false;
        } else if (const Switch* sw = std::find_if(std::begin(switches), std::end(switches),
                                                   [&](const Switch& s) { return arg == s.option; });
                   sw != std::end(switches)) {
            if (!noValue() || !override(arg, sw->section, sw->name, sw->value)) return false;
        } else if (arg == "--volume") {
            if (!takeValue("a number from 0 to 100") || !override(arg, "sound", "volume", value)) return false;
        } else if (arg == "--key" || arg == "--button") {
            if (!takeValue("NAME=KEY")) return false;
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = arg + " needs NAME=" + (arg == "--key" ? "KEY" : "BUTTON") + ", not " + quotedInput(value);
                return false;
            }
            if (!override(arg, arg == "--key" ? "keys" : "controller", value.substr(0, eq), value.substr(eq + 1)))
                return false;
        } else if (arg == "--settings") {
            if (!takeValue("a file name")) return false;
            options.settingsFile = value;
        } else if (arg == "--help" || arg == "-h") {
            if (!noValue()) return false;
            options.help = true;
        } else if (arg == "--version") {
            if (!noValue()) return false;
            options.version = true;
        } else if (arg == "--make-icon") {
            if (!takeValue("a file name")) return false;
            options.makeIcon = value;
        } else if (arg == "--icon-size") {
            if (!takeValue("a number")) return false;
            if (!parseIconSize(value, options.iconSize)) {
                error = "--icon-size needs a whole number from 16 to 256, not " + quotedInput(value);
                return false;
            }
            iconSizeGiven = true;
        } else if (arg == "--script") {
            if (!takeValue("a file name")) return false;
            options.script = value;
        } else if (arg == "--audio-out") {
            if (!takeValue("a file name")) return false;
            options.audioOut = value;
        } else if (arg == "--record" || arg == "--replay") {
            if (!takeValue("a file name")) return false;
            (arg == "--record" ? options.record : options.replay) = value;
        } else if (arg == "--final-shot" || arg == "--final-text") {
            if (!takeValue("a file name")) return false;
            (arg == "--final-shot" ? options.finalShot : options.finalText) = value;
        } else if (arg == "--timedemo") {
            if (!noValue()) return false;
            options.timedemo = true;
        } else if (arg == "--data-dir") {
            if (!takeValue("a folder")) return false;
            options.dataDir = value;
        } else if (arg == "--date") {
            if (!takeValue("a date YYYY-MM-DD")) return false;
            if (!validDate(value)) {
                error = "--date needs a real date as YYYY-MM-DD, not " + quotedInput(value);
                return false;
            }
            options.date = value;
        } else if (arg == "--scale") {
            if (!takeValue("a number")) return false;
            if (!parseScale(value, options.scale)) {
                error = "--scale needs a whole number from 1 to 16, not " + quotedInput(value);
                return false;
            }
            if (!override(arg, "display", "scale", value)) return false;
        } else if (arg == "--timing-log") {
            if (!takeValue("a file name")) return false;
            options.timingLog = value;
        } else if (arg == "--renderer") {
            if (!takeValue("auto, software or accelerated")) return false;
            if (value == "auto") {
                options.renderer = Renderer::Auto;
            } else if (value == "software") {
                options.renderer = Renderer::Software;
            } else if (value == "accelerated") {
                options.renderer = Renderer::Accelerated;
            } else {
                error = "--renderer needs auto, software or accelerated, not " + quotedInput(value);
                return false;
            }
        } else {
            error = "unknown option " + quotedInput(arg);
            return false;
        }
    }
    if (options.help || options.version) return true;
    if (iconSizeGiven && options.makeIcon.empty()) {
        error = "--icon-size works only with --make-icon";
        return false;
    }
    if (!options.audioOut.empty() && !options.headless) {
        error = "--audio-out works only with --headless";
        return false;
    }
    if (!options.replay.empty() && !options.record.empty()) {
        error = "--replay and --record cannot be used together";
        return false;
    }
    if (!options.replay.empty() && !options.script.empty()) {
        error = "--replay brings its own input: no --script with it";
        return false;
    }
    if (options.timedemo && (options.replay.empty() || !options.headless)) {
        error = "--timedemo works only with --headless and --replay";
        return false;
    }
    if (options.headless && options.script.empty() && options.replay.empty()) {
        error = "--headless needs --script FILE or --replay FILE (nothing else can press keys)";
        return false;
    }
    return true;
}

std::string usageText() {
    return "usage: puffy_world [options]\n"
           "  --headless           run without a window or sound device, on a virtual clock\n"
           "                       (needs --script or --replay)\n"
           "  --script FILE        scripted input: lines of wait S, press K..., shot PATH, text PATH\n"
           "  --audio-out FILE     with --headless: write everything sounded as a mono 16-bit WAV\n"
           "  --date YYYY-MM-DD    the date the game sees (for the best-players table)\n"
           "  --data-dir DIR       the folder holding PUFFY_S.DAT and PUFFY_W.DAT\n"
           "  --scale N            window size as a whole multiple of 640 x 400 (1 to 16, default 2)\n"
           "  --fullscreen         start in fullscreen (Alt+Enter toggles)\n"
           "  --renderer KIND      how the window is drawn: auto (default; the graphics card where\n"
           "                       there is one), software or accelerated\n"
           "  --timing-log FILE    in a window: write when each picture was made and shown, each\n"
           "                       key taken and each wait woke, for scripts/measure_cpu.sh\n"
           "  --windowed           start in a window\n"
           "  --aspect             show the picture at 4:3, the shape of the monitors of its time\n"
           "  --no-aspect          show it at 640 x 400's own shape (the default)\n"
           "  --volume N           sound volume, 0 to 100 (default 100)\n"
           "  --mute               start with the sound off (M switches)\n"
           "  --no-mute            start with the sound on\n"
           "  --scale-shots        screenshot keys save the window as shown, not 640 x 400\n"
           "  --no-scale-shots     screenshot keys save the 640 x 400 screen (the default)\n"
           "  --key NAME=KEY[,KEY] bind a machine key or action to host keys, e.g. --key F5=Space\n"
           "  --button NAME=INPUT  bind a machine key or action to controller inputs, e.g. --button F5=b\n"
           "  --settings FILE      read the settings from FILE instead of the data folder's puffy_world.ini\n"
           "  --record FILE        write a replay of the run (keys, ticks, date and data files)\n"
           "  --replay FILE        play a replay back (headless: at full speed; window: at its pace,\n"
           "                       STOP leaves); its data files go to a temporary folder or --data-dir\n"
           "  --timedemo           with --headless --replay: print the speed and a SHA-256 digest\n"
           "  --final-shot PATH    write the screen as a PNG when the program ends\n"
           "  --final-text PATH    write the text layer when the program ends\n"
           "  --make-icon FILE     write the program's icon, a daifuku drawn by the game, as an\n"
           "                       RGBA PNG and end\n"
           "  --icon-size N        with --make-icon: the icon's width and height (16 to 256,\n"
           "                       default 256)\n"
           "  --version            print the version\n"
           "  --help               this text\n"
           "exit status: 0 at the end of the program, 1 after an error (or a replay that went otherwise),\n"
           "             2 for a bad command line, script or replay file\n";
}

std::string versionText() { return "puffy_world " PUFFY_WORLD_VERSION "\n"; }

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
    const std::string path =
        options.settingsFile.empty() ? std::string(SETTINGS_FILE_NAME) : fromBase(options, options.settingsFile);
    std::string text, why;
    const bool exists = options.settingsFile.empty() ? std::filesystem::exists(path) : true;
    if (exists && readWhole(path, text, why)) {
        std::vector<SettingsProblem> problems;
        parseSettings(text, settings, problems);
        for (const SettingsProblem& p : problems)
            std::fprintf(stderr, "puffy_world: %s:%d: %s (ignored)\n", shownInput(path).c_str(), p.line,
                         p.message.c_str());
    } else if (!options.settingsFile.empty()) {
        std::fprintf(stderr, "puffy_world: cannot read settings file %s: %s\n", shownInput(options.settingsFile).c_str(),
                     why.c_str());
        return false;
    } else if (exists) {
        // The data folder's own file is only a convenience: the defaults do without it.
        std::fprintf(stderr, "puffy_world: cannot read %s: %s; using the defaults\n", SETTINGS_FILE_NAME, why.c_str());
    }
    for (const Options::SettingOverride& o : options.overrides) {
        std::string error;
        if (!applySetting(settings, o.section, o.name, o.value, SettingSource::Option, 0, error)) {
            std::fprintf(stderr, "puffy_world: %s: %s\n", o.option.c_str(), error.c_str());
            return false;
        }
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

int runHeadless(const Options& given, const std::function<void()>& program) {
    // Read for its reports only: nothing the headless host has depends on a setting.
    Options options = given;
    if (!resolveSettings(options)) return 2;
    std::vector<ScriptCommand> commands;
    if (!options.script.empty() && !loadScript(options, commands)) return 2;
    ReplayRun run(options);
    if (!run.load()) return 2;

    HeadlessHost host(run.date(options.date.empty() ? localToday() : options.date));
    host.keepTones(false);
    setHost(&host);
    int status = 0;
    bool ended = false;
    // An error of the program still ends a recording or a playback, and gets its final shot.
    auto finishAfterError = [&] {
        if (ended) return;
        ended = true;
        try {
            run.finish("error", 1);
        } catch (const ProgramError& e) {
            std::fprintf(stderr, "puffy_world: error: %s\n", e.message.c_str());
        }
    };
    try {
        std::string how;
        try {
            if (!options.audioOut.empty()) host.streamWav(fromBase(options, options.audioOut));
            resetMachine();
            run.begin("headless", false);
            if (!run.playing()) host.setScript(std::move(commands));
            program();
        } catch (const ProgramEnd& end) {
            status = end.status;
            how = endHow(end.reason);
        }
        // However it ended, a save in progress never replaces the old file.
        abandonOutput();
        closeFile();
        host.finishScript();
        ended = true;
        status = run.finish(how, status);
        host.finishWav();
    } catch (const ProgramError& e) {
        abandonOutput();
        host.dropWav();
        std::fprintf(stderr, "puffy_world: error: %s\n", e.message.c_str());
        status = 1;
        finishAfterError();
    } catch (const std::exception& e) {
        abandonOutput();
        host.dropWav();
        std::fprintf(stderr, "puffy_world: error: %s\n", e.what());
        status = 1;
        finishAfterError();
    }
    setHost(nullptr);
    return status;
}

}  // namespace platform
