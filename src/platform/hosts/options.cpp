// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: the options' table, their parsing and the usage text.
#include "platform/hosts/options.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/program_exit.h"
#include "platform/quoted_input.h"
#include "platform/replay_format.h"

namespace platform {

namespace {


// At most as many digits as the highest value has, so stoi cannot overflow.
bool parseOptionNumber(const std::string& s, int low, int high, int& n) {
    // The length is checked before anything is converted: with 256 as the highest value, "0256" is
    // refused for its four digits, while "999" gets through to the range check and is refused
    // there. A sign or a space is not a digit, so "+5" and "-1" fail here too.
    if (s.empty() || s.size() > std::to_string(high).size() || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoi(s);
    // n already holds the number when the range refuses it, so a caller must go by the result and
    // not by n.
    return n >= low && n <= high;
}

// One command line being read: the option at hand and its value.
struct CommandLine {
    int argc;
    char** argv;
    Options& options;
    std::string& error;
    // The index of the last word used up. takeValue moves it on when the value is a word of its
    // own, and parseOptions continues with the word after it.
    int at = 0;
    std::string arg{}, value{};
    bool hasValue = false;
    Settings scratch{};  // the overrides so far, so that each is checked where it stands

    // "--name=value" brings its value along; anything else may take the next word.
    void read(int index) {
        at = index;
        arg = argv[at];
        value.clear();
        hasValue = false;
        // Only the first '=' splits the word, so "--key=F5=Space" becomes the option "--key" with
        // the value "F5=Space". The value is copied out before arg is cut short, as both come from
        // the same string. A word without the leading "--" stays whole.
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
    }
    bool takeValue(const std::string& what) {
        if (!hasValue) {
            if (at + 1 >= argc) {
                error = arg + " needs " + what;
                return false;
            }
            // The next word is used up whatever it begins with, and moving `at` keeps parseOptions
            // from reading it again as an option.
            value = argv[++at];
        }
        // "--audio-out=" would otherwise quietly mean "no sound file".
        if (value.empty()) {
            error = arg + " needs " + what + ", not an empty one";
            return false;
        }
        return true;
    }
    // hasValue records that there was an '=', not that text followed it, so "--mute=" is refused
    // just like "--mute=yes".
    bool noValue() {
        if (hasValue) error = arg + " takes no value";
        return !hasValue;
    }
    // Tries the setting on scratch and, if it applies, queues it in options.overrides;
    // options.settings is not touched. applyOverrides later runs the same list over the real
    // settings, and the option's name is kept with each entry so that an error there can still say
    // which option it came from.
    bool override(const std::string& section, const std::string& name, const std::string& setting) {
        std::string why;
        if (!applySetting(scratch, section, name, setting, SettingSource::Option, 0, why)) {
            error = arg + ": " + why;
            return false;
        }
        options.overrides.push_back({arg, section, name, setting});
        return true;
    }
};

// One option: its name, its lines of the usage, and what it does with its value.
struct OptionInfo {
    const char* name;
    const char* argument = "";  // the value's name in the usage ("FILE"), "" for none
    // Its usage lines, split at '\n'; the setting's or the number's facts fill "{values}" and "{default}".
    const char* help = "";
    // The rows of OPTIONS name their fields in the order declared here, as designated initializers
    // must in C++, so moving a field means reordering the rows too.
    bool (*take)(CommandLine&, const OptionInfo&) = nullptr;
    const char* needs = "";  // what a missing value is called: "a file name"
    const char* alias = "";
    // Which member of Options the row fills. The take functions follow these pointers without a
    // null check, so a row must give the one its function uses: flag for setFlag, text for setText
    // and setDate, number for setNumber when there is no section.
    bool Options::*flag = nullptr;
    std::string Options::*text = nullptr;
    int Options::*number = nullptr;
    int low = 0, high = 0;     // the number's range
    // The empty string, not null, means that no setting is overridden: the code tests the first
    // character, so these texts must never be null.
    const char* section = "";  // the setting it overrides
    const char* setting = "";
    const char* value = "";     // a switch's value for its setting
    bool marksDefault = false;  // its help says so when `value` is the setting's default
};

// The result of findSetting is dereferenced unchecked, so a row's section and setting must name an
// entry that it finds. "--key" and "--button" ask with an empty setting name, because the name of
// a binding comes from the command line.
const SettingInfo& settingOf(const OptionInfo& o) { return *findSetting(o.section, o.setting); }

bool setFlag(CommandLine& c, const OptionInfo& o) {
    if (!c.noValue()) return false;
    c.options.*o.flag = true;
    return true;
}

// A repeated option replaces the earlier text: after "--script a --script b" the script is "b".
// Overrides differ, as each one is queued.
bool setText(CommandLine& c, const OptionInfo& o) {
    if (!c.takeValue(o.needs)) return false;
    c.options.*o.text = c.value;
    return true;
}

bool setDate(CommandLine& c, const OptionInfo& o) {
    if (!c.takeValue(o.needs)) return false;
    // The date is checked before it is stored, so a refused one leaves the member as it was.
    if (!isCalendarDate(c.value)) {
        c.error = c.arg + " needs a real date as YYYY-MM-DD, not " + quotedInput(c.value);
        return false;
    }
    c.options.*o.text = c.value;
    return true;
}

// A number of the program's own, or a setting's checked here first: an option
// takes no more digits than its highest value has.
bool setNumber(CommandLine& c, const OptionInfo& o) {
    if (!c.takeValue(o.needs)) return false;
    const bool setting = *o.section != '\0';
    // A setting may accept one word in place of a number. It has to be let through before the
    // digits are checked, which would refuse it; a setting without such a word has a null pointer
    // here, hence the test before the comparison.
    if (setting && settingOf(o).word && c.value == settingOf(o).word) return c.override(o.section, o.setting, c.value);
    // The range comes from the settings' table when the row names a setting, and from the row
    // itself otherwise, so a setting's limits are not written down twice.
    const int low = setting ? settingOf(o).low : o.low, high = setting ? settingOf(o).high : o.high;
    int n = 0;
    if (!parseOptionNumber(c.value, low, high, n)) {
        c.error = c.arg + " needs a whole number from " + numberRange(low, high) + ", not " + quotedInput(c.value);
        return false;
    }
    // A setting is handed on as the text that was given; n served only to check it.
    if (setting) return c.override(o.section, o.setting, c.value);
    c.options.*o.number = n;
    return true;
}

// Both the accepted names and the list in the error message come from this table, in this order.
// The help text of "--renderer" is written out by hand and has to be kept in step.
const std::pair<const char*, Renderer> RENDERERS[] = {{"auto", Renderer::Auto},
                                                      {"software", Renderer::Software},
                                                      {"accelerated", Renderer::Accelerated}};

// "auto, software or accelerated"
std::string rendererNames() {
    std::string names;
    const std::size_t count = std::size(RENDERERS);
    // With three names the separators are "", ", " and " or ". The first name is tested before the
    // last, so a single name would get no separator.
    for (std::size_t i = 0; i < count; ++i)
        names += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + RENDERERS[i].first;
    return names;
}

// The row has no `needs`: what a missing value is called is built from the table, and the same
// list serves the error for an unknown name.
bool setRenderer(CommandLine& c, const OptionInfo&) {
    const std::string names = rendererNames();
    if (!c.takeValue(names)) return false;
    for (const auto& [name, renderer] : RENDERERS)
        if (c.value == name) {
            c.options.renderer = renderer;
            return true;
        }
    c.error = c.arg + " needs " + names + ", not " + quotedInput(c.value);
    return false;
}

// The && keeps the order: when a value was given, the error is already set and nothing is queued.
bool setSwitch(CommandLine& c, const OptionInfo& o) { return c.noValue() && c.override(o.section, o.setting, o.value); }

// No range is checked here; applySetting judges the value inside override. The facts are filled
// into `needs` first, so that the message for a missing value shows the setting's real values and
// not the "{values}" mark.
bool setSetting(CommandLine& c, const OptionInfo& o) {
    const SettingInfo& s = settingOf(o);
    return c.takeValue(fillFacts(o.needs, settingValues(s), settingDefault(s))) &&
           c.override(o.section, o.setting, c.value);
}

bool setBinding(CommandLine& c, const OptionInfo& o) {
    if (!c.takeValue(o.needs)) return false;
    // The first '=' parts the name from the keys: "F5=Space" overrides the setting "F5" with
    // "Space". Position 0 would mean an empty name and is refused, while an empty right side is
    // passed on for applySetting to judge.
    const std::size_t eq = c.value.find('=');
    if (eq == std::string::npos || eq == 0) {
        c.error = c.arg + " needs NAME=" + (settingOf(o).kind == SettingKind::HostKeys ? "KEY" : "BUTTON") + ", not " +
                  quotedInput(c.value);
        return false;
    }
    return c.override(o.section, c.value.substr(0, eq), c.value.substr(eq + 1));
}

// Every option, in the order of the usage.
const OptionInfo OPTIONS[] = {
    {.name = "--headless",
     .help = "run without a window or sound device, on a virtual clock\n(needs --script or --replay)",
     .take = setFlag,
     .flag = &Options::headless},
    {.name = "--script",
     .argument = "FILE",
     .help = "scripted input: lines of wait S, press K..., shot PATH, text PATH\n(with --replay: no press)",
     .take = setText,
     .needs = "a file name",
     .text = &Options::script},
    {.name = "--audio-out",
     .argument = "FILE",
     .help = "with --headless: write everything sounded as a mono 16-bit WAV",
     .take = setText,
     .needs = "a file name",
     .text = &Options::audioOut},
    {.name = "--date",
     .argument = "YYYY-MM-DD",
     .help = "the date the game sees (for the best-players table)",
     .take = setDate,
     .needs = "a date YYYY-MM-DD",
     .text = &Options::date},
    {.name = "--data-dir",
     .argument = "DIR",
     .help = "the folder holding PUFFY_S.DAT and PUFFY_W.DAT",
     .take = setText,
     .needs = "a folder",
     .text = &Options::dataDir},
    {.name = "--scale",
     .argument = "N|fit",
     .help = "window size as a whole multiple of 640 x 400 ({values}: the\nlargest that fits the screen, the default)",
     .take = setNumber,
     .needs = "a number",
     .section = "display",
     .setting = "scale"},
    {.name = "--fullscreen",
     .help = "start in fullscreen (Alt+Enter toggles)",
     .take = setSwitch,
     .section = "display",
     .setting = "fullscreen",
     .value = "yes"},
    {.name = "--renderer",
     .argument = "KIND",
     .help = "how the window is drawn: auto (default; the graphics card where\nthere is one), software or accelerated",
     .take = setRenderer},
    {.name = "--timing-log",
     .argument = "FILE",
     .help = "in a window: write when each picture was made and shown, each\n"
             "key taken and each wait woke, for scripts/measure/cpu.sh",
     .take = setText,
     .needs = "a file name",
     .text = &Options::timingLog},
    {.name = "--windowed",
     .help = "start in a window",
     .take = setSwitch,
     .section = "display",
     .setting = "fullscreen",
     .value = "no"},
    {.name = "--aspect",
     .help = "show the picture at 4:3, the shape of the monitors of its time",
     .take = setSwitch,
     .section = "display",
     .setting = "aspect",
     .value = "yes",
     .marksDefault = true},
    {.name = "--no-aspect",
     .help = "show it at 640 x 400's own shape",
     .take = setSwitch,
     .section = "display",
     .setting = "aspect",
     .value = "no",
     .marksDefault = true},
    {.name = "--volume",
     .argument = "N",
     .help = "sound volume, {values} (default {default})",
     .take = setSetting,
     .needs = "a number from {values}",
     .section = "sound",
     .setting = "volume"},
    {.name = "--mute",
     .help = "start with the sound off (M switches)",
     .take = setSwitch,
     .section = "sound",
     .setting = "mute",
     .value = "yes"},
    {.name = "--no-mute",
     .help = "start with the sound on",
     .take = setSwitch,
     .section = "sound",
     .setting = "mute",
     .value = "no"},
    {.name = "--scale-shots",
     .help = "screenshot keys save the window as shown, not 640 x 400",
     .take = setSwitch,
     .section = "display",
     .setting = "scale_shots",
     .value = "yes",
     .marksDefault = true},
    {.name = "--no-scale-shots",
     .help = "screenshot keys save the 640 x 400 screen",
     .take = setSwitch,
     .section = "display",
     .setting = "scale_shots",
     .value = "no",
     .marksDefault = true},
    {.name = "--key",
     .argument = "NAME=KEY[,KEY]",
     .help = "bind a machine key or action to host keys, e.g. --key F5=Space",
     .take = setBinding,
     .needs = "NAME=KEY",
     .section = "keys"},
    {.name = "--button",
     .argument = "NAME=INPUT",
     .help = "bind a machine key or action to controller inputs, e.g. --button F5=b",
     .take = setBinding,
     .needs = "NAME=KEY",
     .section = "controller"},
    {.name = "--settings",
     .argument = "FILE",
     .help = "read the settings from FILE instead of the data folder's puffy_world.ini",
     .take = setText,
     .needs = "a file name",
     .text = &Options::settingsFile},
    {.name = "--record",
     .argument = "FILE",
     .help = "write a replay of the run (keys, ticks, date and data files)",
     .take = setText,
     .needs = "a file name",
     .text = &Options::record},
    {.name = "--replay",
     .argument = "FILE",
     .help = "play a replay back (headless: at full speed; window: at its pace,\n"
             "STOP leaves); its data files go to a temporary folder or --data-dir",
     .take = setText,
     .needs = "a file name",
     .text = &Options::replay},
    {.name = "--timedemo",
     .help = "with --replay: play it as fast as it goes (in a window: shown once a\nrefresh) and print the speed and a "
             "SHA-256 digest",
     .take = setFlag,
     .flag = &Options::timedemo},
    {.name = "--info",
     .help = "with --replay: print its length, date, host, pairs and final score\nand end, showing nothing",
     .take = setFlag,
     .flag = &Options::info},
    {.name = "--final-shot",
     .argument = "PATH",
     .help = "write the screen as a PNG when the program ends",
     .take = setText,
     .needs = "a file name",
     .text = &Options::finalShot},
    {.name = "--final-text",
     .argument = "PATH",
     .help = "write the text layer when the program ends",
     .take = setText,
     .needs = "a file name",
     .text = &Options::finalText},
    {.name = "--make-icon",
     .argument = "FILE",
     .help = "write the program's icon, a daifuku drawn by the game, as an\nRGBA PNG and end",
     .take = setText,
     .needs = "a file name",
     .text = &Options::makeIcon},
    {.name = "--icon-size",
     .argument = "N",
     .help = "with --make-icon: the icon's width and height ({values},\ndefault {default})",
     .take = setNumber,
     .needs = "a number",
     .number = &Options::iconSize,
     .low = ICON_SMALLEST,
     .high = ICON_DRAW_SIZE},
    {.name = "--version", .help = "print the version", .take = setFlag, .flag = &Options::version},
    {.name = "--help", .help = "this text", .take = setFlag, .alias = "-h", .flag = &Options::help},
};

// The alias is compared only when there is one. Without that test an empty word on the command
// line would match the first row that has no alias.
const OptionInfo* findOption(const std::string& arg) {
    for (const OptionInfo& o : OPTIONS)
        if (arg == o.name || (*o.alias && arg == o.alias)) return &o;
    return nullptr;
}

// The usage lines of one option, the setting's or the number's facts filled in.
std::string optionHelp(const OptionInfo& o) {
    if (*o.section == '\0' && !o.number) return o.help;
    // The default is read through the member pointer from a fresh Options, so the usage follows
    // the initializer in the struct: for "--icon-size" the range runs from 16 to 256 and the
    // default is 256.
    if (o.number) return fillFacts(o.help, numberRange(o.low, o.high), std::to_string(Options().*o.number));
    const SettingInfo& s = settingOf(o);
    const std::string help = fillFacts(o.help, settingValues(s), settingDefault(s));
    // "--aspect" and "--no-aspect" carry the values "yes" and "no" for the same setting, so at
    // most one of the pair is marked, and the mark moves by itself when the setting's default
    // changes.
    return o.marksDefault && settingDefault(s) == o.value ? help + " (the default)" : help;
}

// The options that only mean something with others.
bool checkTogether(const Options& options, bool iconSizeGiven, std::string& error) {
    // The size alone cannot tell whether the option was given, since "--icon-size 256" leaves the
    // same number as the default; hence the separate flag.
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
    if (options.timedemo && options.replay.empty()) {
        error = "--timedemo works only with --replay";
        return false;
    }
    if (options.info && options.replay.empty()) {
        error = "--info works only with --replay";
        return false;
    }
    // "--record" is missing from this list because it is already ruled out: "--info" needs
    // "--replay" by the check above, and "--replay" with "--record" was refused before that.
    if (options.info && (options.timedemo || !options.script.empty() || !options.finalShot.empty() ||
                         !options.finalText.empty() || !options.audioOut.empty() || !options.dataDir.empty())) {
        error =
            "--info only reads the replay: no --timedemo, --script, --final-shot, --final-text, --audio-out or "
            "--data-dir with it";
        return false;
    }
    if (options.headless && options.script.empty() && options.replay.empty()) {
        error = "--headless needs --script FILE or --replay FILE (nothing else can press keys)";
        return false;
    }
    return true;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    // The braces fill the first four fields in their declared order. options and error are
    // references, so the take functions write straight into the caller's objects, and after a
    // failure options keeps what the earlier words set.
    CommandLine line{argc, argv, options, error};
    bool iconSizeGiven = false;
    // Word 0 is the program's name. The step goes from line.at and not from i: after "--script
    // FILE" at 1 and 2, the next option is read at 3.
    for (int i = 1; i < argc; i = line.at + 1) {
        line.read(i);
        const OptionInfo* option = findOption(line.arg);
        if (!option) {
            error = "unknown option " + quotedInput(line.arg);
            return false;
        }
        if (!option->take(line, *option)) return false;
        iconSizeGiven = iconSizeGiven || option->number == &Options::iconSize;
    }
    // Asking for the help or the version skips the checks of combinations, so "--headless --help"
    // works without a script. The words themselves have all been read by now, so an unknown option
    // still fails.
    if (options.help || options.version) return true;
    return checkTogether(options, iconSizeGiven, error);
}

std::string usageText() {
    constexpr std::size_t HELP_COLUMN = 23;
    std::string text = "usage: puffy_world [options]\n";
    for (const OptionInfo& o : OPTIONS) {
        std::string left = "  " + std::string(o.name) + (*o.argument ? std::string(" ") + o.argument : "");
        // Pads to column 23, or by one space when the left part is too long for that. "  --key
        // NAME=KEY[,KEY]" is 22 characters and just fits.
        left.resize(std::max(left.size() + 1, HELP_COLUMN), ' ');
        const std::string help = optionHelp(o);
        // The name stands on the first line only; after it the left part becomes blanks. For the
        // help "a\nb" the lines start at 0 and 2, and 4 lies past the size of 3 and ends the loop.
        // The <= gives an option with empty help its one line too.
        for (std::size_t from = 0; from <= help.size(); left = std::string(HELP_COLUMN, ' ')) {
            const std::size_t end = std::min(help.find('\n', from), help.size());
            text += left + help.substr(from, end - from) + "\n";
            from = end + 1;
        }
    }
    return text +
           "exit status: 0 at the end of the program, 1 after an error (or a replay that went otherwise),\n"
           "             2 for a bad command line, script or replay file\n";
}

std::vector<std::string> settingOptions(const std::string& section, const std::string& name) {
    std::vector<std::string> names;
    // The last test keeps out the options that override no setting, whose empty section and
    // setting would match a question for two empty names.
    for (const OptionInfo& o : OPTIONS)
        if (section == o.section && name == o.setting && *o.section) names.push_back(o.name);
    return names;
}

bool applyOverrides(const Options& options, Settings& settings, std::string& error, std::vector<std::string>* notes) {
    for (const Options::SettingOverride& o : options.overrides) {
        std::string why;
        std::vector<std::string> moved;
        // Each override changes the settings at once, so a later one for the same setting wins. On
        // a failure the earlier ones stay applied, and their notes stay in the list.
        if (!applySetting(settings, o.section, o.name, o.value, SettingSource::Option, 0, why, &moved)) {
            error = o.option + ": " + why;
            return false;
        }
        if (notes)
            for (const std::string& note : moved)
                notes->push_back(o.option + " " + o.name + "=" + o.value + ": " + note);
    }
    return true;
}

std::string usageHint() { return "Try 'puffy_world --help' for the list of options.\n"; }

// The literals are joined at compile time, so PUFFY_WORLD_VERSION must be defined as a string
// literal.
std::string versionText() { return "puffy_world " PUFFY_WORLD_VERSION "\n"; }

}  // namespace platform
