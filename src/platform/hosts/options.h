// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: what each option sets, the usage text made from the same
// list, and the settings the options override.
#include <string>
#include <vector>

#include "platform/hosts/icon.h"
#include "platform/hosts/settings.h"

namespace platform {

// How the window's picture is drawn: chosen by what the machine offers, or forced.
enum class Renderer { Auto, Software, Accelerated };

struct Options {
    bool headless = false;
    std::string script;                  // --script FILE
    std::string audioOut;                // --audio-out FILE.wav (headless)
    std::string date;                    // --date YYYY-MM-DD, fixes dateString
    std::string dataDir;                 // --data-dir DIR: the folder holding the data files
    Renderer renderer = Renderer::Auto;  // --renderer auto|software|accelerated (window)
    std::string timingLog;               // --timing-log FILE (window): presents and keys, for measurements
    bool help = false;
    std::string record;             // --record FILE: write a replay of the run
    std::string replay;             // --replay FILE: play one back
    bool timedemo = false;          // --timedemo: with --replay, headless: time it and print a digest
    bool info = false;              // --info: with --replay: tell what it holds, show nothing
    std::string finalShot;          // --final-shot PATH: the screen as shown when the program ends
    std::string finalText;          // --final-text PATH: the text layer then
    bool version = false;           // --version
    std::string makeIcon;           // --make-icon FILE.png: write the icon and end
    int iconSize = ICON_DRAW_SIZE;  // --icon-size N for --make-icon
    std::string settingsFile;       // --settings FILE, read instead of the data folder's puffy_world.ini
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
// The line after a bad command line's error: where the options are listed.
std::string usageHint();
std::string versionText();  // "puffy_world 1.0.0"
// The options that set the setting of `section` and `name` ("" for a [keys] or
// [controller] binding), as the usage names them: "--fullscreen", "--windowed".
std::vector<std::string> settingOptions(const std::string& section, const std::string& name);

// Applies the overrides, in their order, over `settings`; false with `error`
// ("--key: ...") at the first that cannot apply. What a binding takes from
// another goes to `notes` ("--key F5=Left: Left moves from LEFT to F5 ...").
bool applyOverrides(const Options& options, Settings& settings, std::string& error,
                    std::vector<std::string>* notes = nullptr);

}  // namespace platform
