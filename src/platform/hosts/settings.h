// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player's settings: the file puffy_world.ini in the data folder
// ([display], [sound], [keys], [controller]) and the command-line options that
// override it for one run. Parsing needs no window: key and button names are
// SDL's own name tables.
#include <string>
#include <vector>

#include "platform/hosts/window_place.h"

namespace platform {

inline constexpr const char* SETTINGS_FILE_NAME = "puffy_world.ini";

// What a host key or a controller input can be bound to: the machine's keys
// (by their script names) and the window host's own actions.
enum class Binding {
    Stop,
    Help,
    Up,
    Down,
    Left,
    Right,
    Return,
    Esc,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    Mute,
    VolumeDown,
    VolumeUp,
    Screenshot,
    Pause,
};
inline constexpr int BINDING_COUNT = static_cast<int>(Binding::Pause) + 1;

// The name used in the settings file and in scripts ("STOP", "F5", "MUTE", ...).
const char* bindingName(Binding binding);
// The machine's key for a binding, or false for a host action.
bool isMachineKey(Binding binding);

// A controller input: a button, or one half of an axis (a stick direction, a trigger).
struct PadInput {
    enum Kind { Button, AxisPlus, AxisMinus } kind = Button;
    int index = 0;  // SDL_GameControllerButton or SDL_GameControllerAxis
    bool operator==(const PadInput& other) const { return kind == other.kind && index == other.index; }
};

// Where a setting came from, weakest first. A stronger source takes a key from
// a weaker one's binding, and says so; two settings of one source may not bind
// one key, nor name one binding twice.
enum class SettingSource { Default, File, Option };

// What each of these takes, and its default, is in settingTable().
struct Settings {
    int scale;            // [display] scale, when not fitScale
    bool fitScale;        // [display] scale = fit: the largest whole scale that fits the screen
    bool fullscreen;      // [display] fullscreen
    bool aspect;          // [display] aspect: the picture at 4:3
    bool scaleShots;      // [display] scale_shots: screenshots of the scaled window
    int volume;           // [sound] volume
    bool mute;            // [sound] mute
    bool integerScale;    // [display] integer_scale: whole multiples only, else as large as the window allows
    bool messages;        // [display] messages: short lines over the picture
    bool focusPause;      // [display] pause_on_focus_loss
    bool rememberWindow;  // [display] remember_window
    WindowPlace window;   // [display] window: where the window was left, written by the game

    // Per binding (in Binding order): the SDL scancodes of [keys] and the inputs of [controller].
    std::vector<std::vector<int>> keys;
    std::vector<std::vector<PadInput>> buttons;

    // Bookkeeping for the checks: the source of each binding and the file line
    // that set each setting (0 when none did).
    struct Origin {
        std::vector<SettingSource> keys, buttons;
        std::vector<int> keyLines, buttonLines;
        std::vector<std::pair<std::string, int>> lines;  // "section.name" -> line
    } origin;

    Settings();  // the defaults
};

// [keys] binds host keys and [controller] controller inputs, each to the names of the bindings.
// A Place is the window's, as formatWindowPlace writes it.
enum class SettingKind { Number, YesNo, Place, HostKeys, PadInputs };

// One setting of the file, as the parser, the default file and the options'
// texts and checks all take it.
struct SettingInfo {
    const char* section;
    const char* name;  // "" for a section of bindings, whose names are the bindings
    SettingKind kind;
    int low = 0, high = 0;  // a Number's range
    int byDefault = 0;      // a Number's default, or a YesNo's (0 or 1)
    int Settings::*number = nullptr;
    bool Settings::*flag = nullptr;
    // A word a Number also takes instead of a number ("fit"), the flag it sets
    // (a number clears it), and whether it is the default.
    const char* word = nullptr;
    bool Settings::*byWord = nullptr;
    bool wordByDefault = false;
    WindowPlace Settings::*place = nullptr;
    // Written above it in the default file, with its facts filled into "{values}" and "{default}".
    const char* comment = "";
};

// Every setting, in the default file's order.
const std::vector<SettingInfo>& settingTable();
// The setting of `section` and `name` (in any case), or null.
const SettingInfo* findSetting(const std::string& section, const std::string& name);
// What a setting takes, as every text says it: a Number's range (and its word), or "yes or no".
std::string settingValues(const SettingInfo& setting);
// The default as the file writes it: a number (or its word), or "yes" or "no".
std::string settingDefault(const SettingInfo& setting);
std::string numberRange(int low, int high);  // "LOW to HIGH"
// `text` with each "{values}" and "{default}" in it replaced.
std::string fillFacts(std::string text, const std::string& values, const std::string& byDefault);

struct SettingsProblem {
    int line = 0;
    std::string message;
};

// Applies one setting (`section` and `name` in any case) from `source`; false
// with `error` saying why (unknown section or name, bad value, a key bound or
// listed twice, a binding or setting one source gives twice, STOP left with
// nothing) and nothing changed. Each key or button it takes from another
// binding adds a line to `notes` ("Left moves from LEFT to F5 (LEFT has no key left)").
bool applySetting(Settings& settings, const std::string& section, const std::string& name, const std::string& value,
                  SettingSource source, int line, std::string& error, std::vector<std::string>* notes = nullptr);

// True while STOP has a key or a controller input: the one way out of the game besides the window's.
bool stopIsBound(const Settings& settings);

// Applies a settings file's text over `settings`. Every line that cannot be
// used is added to `problems` with its line number and skipped; the rest
// applies, and what its lines take from other bindings goes to `notes`. A
// file that is not text at all (a NUL byte, or mostly lines of control
// characters) is one problem of line 0, and nothing applies.
void parseSettings(const std::string& text, Settings& settings, std::vector<SettingsProblem>& problems,
                   std::vector<SettingsProblem>* notes = nullptr);
// Whether a file's text is text at all, as parseSettings asks; false with
// `why` ("it holds a NUL byte", ...) when it is not.
bool looksLikeSettingsText(const std::string& text, std::string& why);

// Whether a line of `content` fits the reader's buffer of `size` bytes, with
// the line end and the NUL that follow it; fillLineBuffer puts all three
// there (false, and nothing written, when they do not fit).
bool lineFits(const std::string& content, int size);
bool fillLineBuffer(const std::string& content, char* buffer, int size);

// The file the window host writes on its first run: every setting at its
// default, with comments. Parsing it gives the defaults.
std::string defaultSettingsText();

// A host key's name as the settings file writes it.
std::string keyName(int scancode);
std::string padInputName(const PadInput& input);

}  // namespace platform
