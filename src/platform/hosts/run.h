#pragma once
// Command-line options and the two ways of running the program.
#include <functional>
#include <string>
#include <vector>

#include "platform/hosts/script.h"
#include "platform/hosts/settings.h"

namespace platform {

// How the window's picture is drawn: chosen by what the machine offers, or forced.
enum class Renderer { Auto, Software, Accelerated };

struct Options {
    bool headless = false;
    std::string script;    // --script FILE
    std::string audioOut;  // --audio-out FILE.wav (headless)
    std::string date;      // --date YYYY-MM-DD, fixes dateString
    std::string dataDir;   // --data-dir DIR: the folder holding the data files
    int scale = 2;         // --scale N (window)
    bool fullscreen = false;
    Renderer renderer = Renderer::Auto;  // --renderer auto|software|accelerated (window)
    std::string timingLog;  // --timing-log FILE (window): presents and keys, for measurements
    bool help = false;
    std::string record;     // --record FILE: write a replay of the run
    std::string replay;     // --replay FILE: play one back
    bool timedemo = false;  // --timedemo: with --replay, headless: time it and print a digest
    std::string finalShot;  // --final-shot PATH: the screen as shown when the program ends
    std::string finalText;  // --final-text PATH: the text layer then
    bool version = false;      // --version
    std::string makeIcon;      // --make-icon FILE.png: write the icon and end
    int iconSize = 256;        // --icon-size N (16 to 256) for --make-icon
    std::string settingsFile;  // --settings FILE, read instead of the data folder's puffy_world.ini
    // The options that override a setting (--scale, --aspect, --key, ...), in their order.
    struct SettingOverride {
        std::string option, section, name, value;
    };
    std::vector<SettingOverride> overrides;
    // The settings file under the overrides; runWindow and runHeadless fill it in (resolveSettings).
    Settings settings;
    // The caller's folder: relative paths of the script, the WAV and the
    // script's shot and text commands are taken from here.
    std::string baseDir;
};

// false with `error` set on a bad command line (unknown option, missing or bad
// value, --audio-out without --headless, --headless without --script).
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
std::string usageText();
std::string versionText();  // "puffy_world 1.0.0"

// Reads the settings file (--settings, or puffy_world.ini in the current
// folder when there is one), reports its bad lines on stderr, and applies the
// overrides over it into `options.settings`; false after saying why when the
// file of --settings cannot be read.
bool resolveSettings(Options& options);
// Writes the commented default settings file into the current folder unless
// one is there; a failure is only reported.
void writeDefaultSettingsFile();

// The local date as YYYY-MM-DD, for a run without --date.
std::string localToday();

// A path given on the command line or in a script, taken from the caller's folder.
std::string fromBase(const Options& options, const std::string& path);
// The whole file; false with the reason in `why` when it cannot be read.
bool readWhole(const std::string& path, std::string& text, std::string& why);
// The whole input file named by an option (`what`: "script", "replay"), taken
// from the caller's folder; false after saying why on stderr.
bool readInputFile(const Options& options, const std::string& path, const char* what, std::string& text);

// Reads and parses the script of --script, its shot and text paths taken from
// the caller's folder; false after saying why on stderr.
bool loadScript(const Options& options, std::vector<ScriptCommand>& commands);

// Each sets up its host, resets the machine, runs `program` until the program
// ends, reports a machine error (stderr; also on screen in the window), and
// returns the exit status: 0 at the end of the program, 1 after an error,
// 2 for a bad script.
int runHeadless(const Options& options, const std::function<void()>& program);
int runWindow(const Options& options, const std::function<void()>& program);

}  // namespace platform
