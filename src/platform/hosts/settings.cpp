// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file and its checks. inih splits the lines; each line it hands
// over is checked and applied here, and lines it cannot split are caught by
// the reader that feeds it, so every bad line is reported with its number.
#include "platform/hosts/settings.h"

#include <SDL.h>
#include <ini.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/quoted_input.h"

namespace platform {

namespace {

// Checks settings text and applies it to a Settings value. parseSettings lets inih pull lines from
// FileReader::read and push name and value to FileReader::handle, which calls applySetting. A
// lookup in settingTable then leads either to a plain value, written through a member pointer, or
// to applyBinding and bindInputs. The same table feeds the defaults in the constructor and the
// text of defaultSettingsText, so a changed row reaches them all. This array is indexed by
// Binding, so its order must match that enum.
constexpr const char* BINDING_NAMES[BINDING_COUNT] = {
    "STOP", "HELP", "UP", "DOWN", "LEFT", "RIGHT", "RETURN", "ESC",         "F1",        "F2",         "F3",    "F4",
    "F5",   "F6",   "F7", "F8",   "F9",   "F10",   "MUTE",   "VOLUME_DOWN", "VOLUME_UP", "SCREENSHOT", "PAUSE",
};

// Letter case is ignored, for section names, setting names and values alike.
bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool knownSection(const std::string& name) {
    for (const SettingInfo& setting : settingTable())
        if (same(name, setting.section)) return true;
    return false;
}

std::string trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    // For "  ab " first is 2 and the last is 3, which gives a length of 2. The test above has
    // ruled out a string with nothing but blanks.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Cuts at commas and trims each item. "a, b" gives two items; an empty item beside others, as in
// "a,,b", is kept so that the caller's parser meets it.
std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = value.find(',', from);
        items.push_back(trim(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (items.size() == 1 && items[0].empty()) items.clear();  // an empty value unbinds
    return items;
}

bool findBinding(const std::string& name, Binding& out) {
    for (int i = 0; i < BINDING_COUNT; ++i)
        if (same(name, BINDING_NAMES[i])) {
            out = static_cast<Binding>(i);
            return true;
        }
    return false;
}

bool parseBool(const std::string& value, bool& out) {
    // The comma expression first sets out and then returns true for "recognised". For an unknown
    // word out is left alone, so the old value survives a bad line.
    for (const char* yes : {"yes", "on", "true", "1"})
        if (same(value, yes)) return out = true, true;
    for (const char* no : {"no", "off", "false", "0"})
        if (same(value, no)) return out = false, true;
    return false;
}

bool parseNumber(const std::string& value, int low, int high, int& out) {
    // Three digits at most, so stoi can neither throw nor overflow. A sign, a blank or a point is
    // refused, while "007" passes as 7.
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    const int n = std::stoi(value);
    if (n < low || n > high) return false;
    out = n;
    return true;
}

bool parseKey(const std::string& name, int& scancode) {
    const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) return false;
    scancode = code;
    return true;
}

bool parsePadInput(const std::string& name, PadInput& input) {
    // Buttons are tried first; a name that is no button is then read as an axis with an optional
    // sign.
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button != SDL_CONTROLLER_BUTTON_INVALID) {
        input = {PadInput::Button, button};
        return true;
    }
    const bool sign = !name.empty() && (name[0] == '+' || name[0] == '-');
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str() + (sign ? 1 : 0));
    if (axis == SDL_CONTROLLER_AXIS_INVALID) return false;
    const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // A stick needs its direction; a trigger only ever pulls one way.
    if (!sign && !trigger) return false;
    if (trigger && name[0] == '-') return false;
    // "+leftx" becomes AxisPlus and "-leftx" AxisMinus. A trigger becomes AxisPlus with or without
    // its plus sign.
    input = {name[0] == '-' ? PadInput::AxisMinus : PadInput::AxisPlus, axis};
    return true;
}

// "Pause, F12" or "no key" ("no button" on a controller).
template <class Input, class Name>
std::string inputList(const std::vector<Input>& inputs, Name name, bool controller) {
    if (inputs.empty()) return controller ? "no button" : "no key";
    std::string list;
    for (const Input& in : inputs) list += (list.empty() ? "" : ", ") + name(in);
    return list;
}

// Gives `inputs` to one binding in place of its old list, for keys and controller inputs alike.
// table, sources and lines run in parallel with one entry for each binding, and names matches
// inputs index by index, holding the spelling the messages quote. The refusals come first and
// change nothing; after them, inputs are taken away from weaker bindings and the new list is
// stored.
template <class Input, class Name>
bool bindInputs(std::vector<std::vector<Input>>& table, std::vector<SettingSource>& sources, std::vector<int>& lines,
                Binding binding, const std::vector<Input>& inputs, const std::vector<std::string>& names,
                SettingSource source, int line, Name name, bool controller, std::string& error,
                std::vector<std::string>* notes) {
    const int target = static_cast<int>(binding);
    // One source names a binding once, in the file and on the command line alike.
    if (source != SettingSource::Default && sources[target] == source) {
        error = std::string(BINDING_NAMES[target]) + " is given twice";
        if (lines[target] > 0) error += " (first on line " + std::to_string(lines[target]) + ")";
        return false;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Searches just the items before i, so the second of two equal ones is what gets reported.
        if (std::find(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(i), inputs[i]) !=
            inputs.begin() + static_cast<std::ptrdiff_t>(i)) {
            error = shownInput(names[i]) + " is listed twice";
            return false;
        }
        for (int other = 0; other < BINDING_COUNT; ++other) {
            // A binding set by a weaker source is no obstacle here, as it gives the input up
            // further down. This relies on SettingSource rising from weak to strong: a file line
            // may take a key that another binding has by default, but not one that another file
            // line has claimed.
            if (other == target || sources[other] < source) continue;
            if (std::find(table[other].begin(), table[other].end(), inputs[i]) == table[other].end()) continue;
            error = shownInput(names[i]) + " is bound twice: it is already " + BINDING_NAMES[other];
            if (lines[other] > 0) error += " (line " + std::to_string(lines[other]) + ")";
            return false;
        }
    }
    // What a stronger source takes from a weaker binding, that binding loses, and the player is told.
    for (int other = 0; other < BINDING_COUNT; ++other) {
        // The target's own list is replaced whole below, so an input it already had does not count
        // as a move.
        if (other == target) continue;
        std::vector<Input> moved, kept;
        // The conditional picks the list to append to, which splits the old inputs in two and
        // keeps their order.
        for (const Input& in : table[other])
            (std::find(inputs.begin(), inputs.end(), in) != inputs.end() ? moved : kept).push_back(in);
        if (moved.empty()) continue;
        // HELP = F12 in a file, against the defaults, gives "F12 moves from STOP to HELP (STOP
        // keeps End, Stop)". If nothing were kept, the end would read "(STOP has no key left)".
        if (notes)
            notes->push_back(inputList(moved, name, controller) + (moved.size() == 1 ? " moves" : " move") + " from " +
                             BINDING_NAMES[other] + " to " + BINDING_NAMES[target] + " (" + BINDING_NAMES[other] +
                             (kept.empty() ? " has " : " keeps ") + inputList(kept, name, controller) +
                             (kept.empty() ? " left)" : ")"));
        table[other] = kept;
    }
    table[target] = inputs;
    sources[target] = source;
    // Other sources have no line to quote; 0 makes the messages above leave the line out.
    lines[target] = source == SettingSource::File ? line : 0;
    return true;
}

// Parses the whole value before any binding changes, so one unknown name refuses the line and none
// of its inputs are applied. The kind of the section's row decides between the controller tables
// and the key tables; the steps are otherwise the same.
bool applyBinding(Settings& settings, const SettingInfo& bindings, const std::string& name, const std::string& value,
                  SettingSource source, int line, std::string& error, std::vector<std::string>* notes) {
    const bool controller = bindings.kind == SettingKind::PadInputs;
    Binding binding;
    if (!findBinding(name, binding)) {
        error = "unknown key name " + quotedInput(name) + " ([" + bindings.section +
                "] binds STOP, HELP, UP, DOWN, LEFT, RIGHT, RETURN, ESC, F1 to F10, MUTE, VOLUME_DOWN, "
                "VOLUME_UP, SCREENSHOT, PAUSE)";
        return false;
    }
    const std::vector<std::string> names = splitList(value);
    // Tried on a copy: a binding refused after the inputs moved leaves the settings as they were.
    Settings trial = settings;
    // Collected apart from notes, so that a refused line leaves no message about moves that did
    // not happen.
    std::vector<std::string> moved;
    bool ok = false;
    if (controller) {
        std::vector<PadInput> inputs;
        for (const std::string& n : names) {
            PadInput input;
            if (!parsePadInput(n, input)) {
                error = "unknown controller input " + quotedInput(n);
                return false;
            }
            inputs.push_back(input);
        }
        ok = bindInputs(trial.buttons, trial.origin.buttons, trial.origin.buttonLines, binding, inputs, names, source,
                        line, padInputName, true, error, &moved);
    } else {
        std::vector<int> keys;
        for (const std::string& n : names) {
            int code = 0;
            if (!parseKey(n, code)) {
                error = "unknown host key " + quotedInput(n);
                return false;
            }
            keys.push_back(code);
        }
        ok = bindInputs(trial.keys, trial.origin.keys, trial.origin.keyLines, binding, keys, names, source, line,
                        keyName, false, error, &moved);
    }
    if (!ok) return false;
    // Asked of the result, not of the line itself, because STOP can lose its last input in two
    // ways: by being emptied, or by another binding taking it. The check runs after each line, so
    // a file that empties STOP before giving it a button can be refused at the first of the two
    // lines.
    if (!stopIsBound(trial)) {
        error = "STOP would be left with no key and no button, and nothing but closing the window would end the game";
        return false;
    }
    // The one place where the settings change, with all checks behind it.
    settings = std::move(trial);
    if (notes) notes->insert(notes->end(), moved.begin(), moved.end());
    return true;
}

// A control character other than a tab or a line end: in no text file.
bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f; }

// Feeds inih one line at a time, counting lines, and remembers which lines
// inih handed on: a line that is neither blank, a comment, a section nor
// handed on is one inih could not split.
struct FileReader {
    const std::string* text = nullptr;
    // The first byte not yet read. After a last line without a line feed it stands one past the
    // size, so read() compares with >=.
    std::size_t at = 0;
    int line = 0;
    bool expectSetting = false;  // the line just read should reach the handler
    // Set by handle(), and looked at when the following line is asked for.
    bool handled = false;
    // Holds from one section line to the next, so one unknown section silences the settings below
    // it until another header comes.
    bool knownSection = true;
    // The pointers are borrowed and must outlive the parse. notes may be null; settings, problems
    // and text may not.
    Settings* settings = nullptr;
    std::vector<SettingsProblem>* problems = nullptr;
    std::vector<SettingsProblem>* notes = nullptr;

    void report(int where, const std::string& message) { problems->push_back({where, message}); }

    // inih calls the handler after read() has returned, so whether it could split a line is known
    // only later. This judges the line before, and must therefore run before the line number goes
    // up.
    void finishLine() {
        if (expectSetting && !handled) report(line, "not a setting: write NAME = VALUE");
        expectSetting = handled = false;
    }

    // inih calls this in place of fgets, with self being the FileReader passed to
    // ini_parse_stream. It fills buffer with one line, or returns nullptr at the end of the text.
    static char* read(char* buffer, int size, void* self) {
        auto* r = static_cast<FileReader*>(self);
        r->finishLine();
        if (r->at >= r->text->size()) return nullptr;
        std::size_t end = r->text->find('\n', r->at);
        if (end == std::string::npos) end = r->text->size();
        // Leading blanks would make inih read the line as the previous value's continuation.
        std::string content = trim(r->text->substr(r->at, end - r->at));
        // Steps over the line feed, which is not part of content; fillLineBuffer puts one back.
        r->at = end + 1;
        ++r->line;
        // A UTF-8 byte order mark, three bytes long, would otherwise be taken as part of the first
        // name or section. Blanks may follow it, so the rest is trimmed again.
        if (r->line == 1 && content.rfind("\xEF\xBB\xBF", 0) == 0) content = trim(content.substr(3));
        if (!lineFits(content, size)) {
            r->report(r->line, "line too long");
            // An emptied line is still handed on, so inih goes on to the next one. expectSetting
            // stays false, which keeps the line from being reported a second time.
            content.clear();
        } else if (content.empty() || content[0] == ';' || content[0] == '#') {
        } else if (content[0] == '[') {
            const std::size_t close = content.find(']');
            if (close == std::string::npos) {
                r->report(r->line, "a section name needs its closing ]");
                content.clear();
            } else {
                const std::string name = content.substr(1, close - 1);
                // Qualified because the member of the same name hides the function inside this
                // struct.
                r->knownSection = platform::knownSection(name);
                if (!r->knownSection) r->report(r->line, "unknown section [" + shownInput(name) + "]");
            }
        } else {
            r->expectSetting = true;
        }
        // The content has passed lineFits or has been emptied, and an empty line needs two bytes,
        // one for the line feed and one for the NUL.
        fillLineBuffer(content, buffer, size);
        return buffer;
    }

    // Called by inih for each line it could split, with the latest section name, which is empty
    // before the first header. read() has just counted that line, so r->line is its number.
    static int handle(void* self, const char* section, const char* name, const char* value) {
        auto* r = static_cast<FileReader*>(self);
        // Set before the checks: a setting refused below is reported with its own reason, not also
        // as "not a setting".
        r->handled = true;
        if (!*section) {
            r->report(r->line, "setting outside a section");
        } else if (r->knownSection) {  // lines of an unknown section were reported with it
            std::string error;
            std::vector<std::string> moved;
            if (!applySetting(*r->settings, section, name, value, SettingSource::File, r->line, error, &moved))
                r->report(r->line, error);
            if (r->notes)
                for (const std::string& note : moved) r->notes->push_back({r->line, note});
        }
        return 1;  // go on: the rest of the file still applies
    }
};

}  // namespace

bool looksLikeSettingsText(const std::string& text, std::string& why) {
    // inih works on C strings, and a NUL would end a line early there.
    if (text.find('\0') != std::string::npos) {
        why = "it holds a NUL byte";
        return false;
    }
    std::size_t lines = 0, unreadable = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        bool control = false;
        for (std::size_t i = at; i < end && !control; ++i) control = isControl(static_cast<unsigned char>(text[i]));
        ++lines;
        // Adds 1 for a line with a control character, however many it holds, as the loop above
        // stops at the first.
        unreadable += control;
        at = end + 1;
    }
    // Half is still accepted: 2 of 4 lines pass, 3 of 5 do not. An empty text counts 0 of 0 and
    // passes.
    if (unreadable * 2 <= lines) return true;
    why = "most of its lines hold control characters";
    return false;
}

// Built on the first call and shared from then on. A row's member pointers say where its value
// lives and must agree with its kind, since applySetting picks the parser by the pointer that is
// set. A row with an empty name stands for a whole section of bindings. Rows of one section must
// stay together, because defaultSettingsText writes a header wherever the section changes.
const std::vector<SettingInfo>& settingTable() {
    using K = SettingKind;
    static const std::vector<SettingInfo> table = {
        {.section = "display",
         .name = "scale",
         .kind = K::Number,
         .low = 1,
         .high = 16,
         .byDefault = 2,
         .number = &Settings::scale,
         .word = "fit",
         .byWord = &Settings::fitScale,
         .wordByDefault = true,
         .comment = "the window's size as a whole multiple of 640 x 400, {values}: the largest that fits the screen"},
        {.section = "display",
         .name = "fullscreen",
         .kind = K::YesNo,
         .byDefault = false,
         .flag = &Settings::fullscreen,
         .comment = "start in fullscreen (Alt+Enter switches): {values}"},
        {.section = "display",
         .name = "aspect",
         .kind = K::YesNo,
         .byDefault = false,
         .flag = &Settings::aspect,
         .comment = "show the 640 x 400 picture at 4:3, the shape of the monitors of its time: {values}"},
        {.section = "display",
         .name = "scale_shots",
         .kind = K::YesNo,
         .byDefault = false,
         .flag = &Settings::scaleShots,
         .comment = "screenshots of the window as shown instead of the 640 x 400 screen: {values}"},
        {.section = "display",
         .name = "integer_scale",
         .kind = K::YesNo,
         .byDefault = true,
         .flag = &Settings::integerScale,
         .comment = "the picture at a whole multiple of its size, crisp (no: as large as the window allows): {values}"},
        {.section = "display",
         .name = "messages",
         .kind = K::YesNo,
         .byDefault = true,
         .flag = &Settings::messages,
         .comment = "short messages over the picture (volume, screenshot saved, controller...): {values}"},
        {.section = "display",
         .name = "pause_on_focus_loss",
         .kind = K::YesNo,
         .byDefault = true,
         .flag = &Settings::focusPause,
         .comment = "pause when the window loses the focus: {values}"},
        {.section = "display",
         .name = "remember_window",
         .kind = K::YesNo,
         .byDefault = true,
         .flag = &Settings::rememberWindow,
         .comment = "open the window where it was left, at its size, on its display: {values}"},
        {.section = "display",
         .name = "window",
         .kind = K::Place,
         .place = &Settings::window,
         .comment = "where it was left, written by the game: WIDTH x HEIGHT at X, Y on display N"},
        {.section = "sound",
         .name = "volume",
         .kind = K::Number,
         .low = 0,
         .high = 100,
         .byDefault = 100,
         .number = &Settings::volume,
         .comment = "{values} (VOLUME_DOWN and VOLUME_UP change it by 10 while the game runs)"},
        {.section = "sound",
         .name = "mute",
         .kind = K::YesNo,
         .byDefault = false,
         .flag = &Settings::mute,
         .comment = "{values} (MUTE switches)"},
        {.section = "keys",
         .name = "",
         .kind = K::HostKeys,
         .comment = "machine key or action = host keys, comma-separated; an empty value leaves it unbound.\n"
                    "Keys are named as on a US keyboard (SDL's names) and found by their place, so other\n"
                    "layouts play the same. Letters, digits and the space bar that are not bound arrive as typed."},
        {.section = "controller",
         .name = "",
         .kind = K::PadInputs,
         .comment = "machine key or action = controller inputs: a, b, x, y, back, guide, start, leftshoulder,\n"
                    "rightshoulder, leftstick, rightstick, dpup, dpdown, dpleft, dpright, a stick direction\n"
                    "(-leftx, +leftx, -lefty, +lefty, and the same for rightx, righty) or lefttrigger, righttrigger"},
    };
    return table;
}

// An empty name finds the row that stands for a section of bindings; applySetting uses this to
// tell [keys] and [controller] from sections of plain settings.
const SettingInfo* findSetting(const std::string& section, const std::string& name) {
    for (const SettingInfo& setting : settingTable())
        if (same(section, setting.section) && same(name, setting.name)) return &setting;
    return nullptr;
}

std::string numberRange(int low, int high) { return std::to_string(low) + " to " + std::to_string(high); }

// Gives "1 to 16 or fit" for scale and "0 to 100" for volume, which has no word. Binding rows give
// an empty string.
std::string settingValues(const SettingInfo& setting) {
    if (setting.kind == SettingKind::Number)
        return numberRange(setting.low, setting.high) + (setting.word ? std::string(" or ") + setting.word : "");
    if (setting.kind == SettingKind::Place) return "WIDTH x HEIGHT at X, Y on display N, or nothing";
    return setting.kind == SettingKind::YesNo ? "yes or no" : "";
}

// A default word wins over the number: scale gives "fit", although its byDefault is 2. A window
// place has no default and gives an empty string.
std::string settingDefault(const SettingInfo& setting) {
    if (setting.kind == SettingKind::Number)
        return setting.wordByDefault ? setting.word : std::to_string(setting.byDefault);
    if (setting.kind == SettingKind::YesNo) return setting.byDefault ? "yes" : "no";
    return "";
}

// Works on its own copy of text and returns it. The search goes on behind the inserted fact, so a
// fact that held its own mark could not make the loop run forever.
std::string fillFacts(std::string text, const std::string& values, const std::string& byDefault) {
    auto fill = [&text](const std::string& mark, const std::string& fact) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + fact.size()))
            text.replace(at, mark.size(), fact);
    };
    fill("{values}", values);
    fill("{default}", byDefault);
    return text;
}

const char* bindingName(Binding binding) { return BINDING_NAMES[static_cast<int>(binding)]; }

// Rests on the order of Binding: the machine's keys come before Mute, the host's own actions from
// Mute on. A new value must go on the right side of it.
bool isMachineKey(Binding binding) { return binding < Binding::Mute; }

std::string keyName(int scancode) { return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)); }

// The reverse of parsePadInput, so what it writes can be read back: "a" for a button, "-leftx" for
// a stick direction. A trigger is named without a sign, as it has one direction.
std::string padInputName(const PadInput& input) {
    if (input.kind == PadInput::Button)
        return SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(input.index));
    const std::string axis = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(input.index));
    const bool trigger = input.index == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                         input.index == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    if (trigger) return axis;
    return (input.kind == PadInput::AxisMinus ? "-" : "+") + axis;
}

// Starts each binding with an empty list, then takes the plain defaults from settingTable and sets
// the bindings by hand. A binding not named below stays empty, such as HELP on the controller.
Settings::Settings() : keys(BINDING_COUNT), buttons(BINDING_COUNT) {
    for (const SettingInfo& setting : settingTable()) {
        // A null member pointer means the row has no such field. For scale both this line and the
        // next apply: the number becomes 2 and fitScale true.
        if (setting.number) this->*setting.number = setting.byDefault;
        if (setting.byWord) this->*setting.byWord = setting.wordByDefault;
        if (setting.flag) this->*setting.flag = setting.byDefault != 0;
    }
    // Default is the mark that lets another source replace a binding or take its inputs in
    // bindInputs. A line of 0 means that there is none to quote.
    origin.keys.assign(BINDING_COUNT, SettingSource::Default);
    origin.buttons.assign(BINDING_COUNT, SettingSource::Default);
    origin.keyLines.assign(BINDING_COUNT, 0);
    origin.buttonLines.assign(BINDING_COUNT, 0);
    // The reference return type is needed: without it the lambda would return a copy, and the
    // assignments below would be lost.
    auto keysOf = [this](Binding b) -> std::vector<int>& { return keys[static_cast<int>(b)]; };
    auto padOf = [this](Binding b) -> std::vector<PadInput>& { return buttons[static_cast<int>(b)]; };
    // STOP: F12 and End, which every keyboard has; Pause/Break pauses.
    keysOf(Binding::Stop) = {SDL_SCANCODE_F12, SDL_SCANCODE_END, SDL_SCANCODE_STOP};
    keysOf(Binding::Help) = {SDL_SCANCODE_INSERT, SDL_SCANCODE_HELP};
    keysOf(Binding::Up) = {SDL_SCANCODE_UP};
    keysOf(Binding::Down) = {SDL_SCANCODE_DOWN};
    keysOf(Binding::Left) = {SDL_SCANCODE_LEFT};
    keysOf(Binding::Right) = {SDL_SCANCODE_RIGHT};
    keysOf(Binding::Return) = {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER};
    keysOf(Binding::Esc) = {SDL_SCANCODE_ESCAPE};
    // Counts through two runs at once, F1 to F10 in Binding and in SDL's scancodes: f = 4 binds F5
    // to the host's F5. Both must stay without gaps.
    for (int f = 0; f < 10; ++f) keys[static_cast<int>(Binding::F1) + f] = {static_cast<int>(SDL_SCANCODE_F1) + f};
    keysOf(Binding::Mute) = {SDL_SCANCODE_M};
    keysOf(Binding::VolumeDown) = {SDL_SCANCODE_MINUS, SDL_SCANCODE_KP_MINUS};
    keysOf(Binding::VolumeUp) = {SDL_SCANCODE_EQUALS, SDL_SCANCODE_KP_PLUS};
    keysOf(Binding::Screenshot) = {SDL_SCANCODE_PRINTSCREEN};
    keysOf(Binding::Pause) = {SDL_SCANCODE_PAUSE};

    padOf(Binding::Stop) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_GUIDE}};
    // SDL's vertical stick axis grows downwards, so up is the minus side and down the plus side.
    padOf(Binding::Up) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_DPAD_UP},
                          {PadInput::AxisMinus, SDL_CONTROLLER_AXIS_LEFTY}};
    padOf(Binding::Down) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
                            {PadInput::AxisPlus, SDL_CONTROLLER_AXIS_LEFTY}};
    padOf(Binding::Left) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
                            {PadInput::AxisMinus, SDL_CONTROLLER_AXIS_LEFTX}};
    padOf(Binding::Right) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
                             {PadInput::AxisPlus, SDL_CONTROLLER_AXIS_LEFTX}};
    padOf(Binding::Return) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_START}};
    padOf(Binding::Esc) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_BACK}};
    padOf(Binding::F5) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_A}};
    // The face button furthest from the thumb's resting place: not pressed by accident.
    padOf(Binding::Pause) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_Y}};
}

// One input in either list is enough, so STOP may be left without a key while a button still
// carries it.
bool stopIsBound(const Settings& settings) {
    const int stop = static_cast<int>(Binding::Stop);
    return !settings.keys[stop].empty() || !settings.buttons[stop].empty();
}

// Applies one setting from any source. The section is checked first, then a binding section goes
// its own way; for a plain setting the name, a repeat in the file and the value follow in that
// order. On false, error holds the reason, without a line number of its own for the refused line.
bool applySetting(Settings& settings, const std::string& section, const std::string& name, const std::string& value,
                  SettingSource source, int line, std::string& error, std::vector<std::string>* notes) {
    if (!knownSection(section)) {
        error = "unknown section [" + shownInput(section) + "]";
        return false;
    }
    if (const SettingInfo* bindings = findSetting(section, ""))
        return applyBinding(settings, *bindings, name, value, source, line, error, notes);
    const SettingInfo* s = findSetting(section, name);
    if (!s) {
        error = "unknown setting " + quotedInput(name) + " in [" + shownInput(section) + "]";
        return false;
    }
    // Built from the table's spelling, not the caller's, so "Scale" and "scale" count as the same
    // setting.
    const std::string key = std::string(s->section) + "." + s->name;
    auto& lines = settings.origin.lines;
    auto seen = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
    // Repeats are refused within the file alone; another source may set the value again. A line is
    // recorded after its value was accepted, so a good line may follow a bad one.
    if (source == SettingSource::File && seen != lines.end()) {
        error = std::string(s->name) + " is given twice (first on line " + std::to_string(seen->second) + ")";
        return false;
    }
    // A word such as "fit" leaves the number untouched. Without a word, the member pointer that is
    // set picks the parser, and a row with neither number nor place is read as yes or no.
    const bool word = s->word && same(value, s->word);
    const bool ok = word        ? true
                    : s->number ? parseNumber(value, s->low, s->high, settings.*s->number)
                    : s->place  ? parseWindowPlace(value, settings.*s->place)
                                : parseBool(value, settings.*s->flag);
    if (!ok) {
        error = s->number ? std::string(s->name) + " needs a whole number from " + numberRange(s->low, s->high) +
                                ", not " + quotedInput(value)
                          : std::string(s->name) + " needs " + settingValues(*s) + ", not " + quotedInput(value);
        return false;
    }
    // Written in both cases: scale = fit sets fitScale, and scale = 3 clears it, or the default
    // "fit" would stay in force beside the number.
    if (s->byWord) settings.*s->byWord = word;
    if (source == SettingSource::File) lines.emplace_back(key, line);
    return true;
}

// In a buffer of 200 bytes 198 fit and 199 do not. size is tested first, because below 2 the
// subtraction after the cast would wrap round to a huge number.
bool lineFits(const std::string& content, int size) {
    // The line, the line end inih expects, and the NUL that ends the string.
    return size >= 2 && content.size() <= static_cast<std::size_t>(size) - 2;
}

// Turns "ab" into a, b, line feed, NUL. When the content does not fit, the buffer is left
// untouched.
bool fillLineBuffer(const std::string& content, char* buffer, int size) {
    if (!lineFits(content, size)) return false;
    std::memcpy(buffer, content.data(), content.size());
    buffer[content.size()] = '\n';
    buffer[content.size() + 1] = '\0';
    return true;
}

// Applies what it can and adds the rest to problems, so the settings may be partly changed when
// problems were found. Text that does not look like settings at all is refused before any line is
// applied.
void parseSettings(const std::string& text, Settings& settings, std::vector<SettingsProblem>& problems,
                   std::vector<SettingsProblem>* notes) {
    if (std::string why; !looksLikeSettingsText(text, why)) {
        problems.push_back({0, "not a settings file: " + why});
        return;
    }
    FileReader reader;
    reader.notes = notes;
    reader.text = &text;
    reader.settings = &settings;
    reader.problems = &problems;
    // The same reader goes in twice, once for reading and once for handling; the two callbacks
    // tell each other about a line through its flags.
    ini_parse_stream(&FileReader::read, &reader, &FileReader::handle, &reader);
    // Judges the last line in case inih stopped before asking for another. If read() has already
    // done so, the flags are clear and nothing is reported twice.
    reader.finishLine();
    // Problems on one line keep the order in which they were reported. Entries that were in the
    // list before the call are sorted in as well.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
}

std::string defaultSettingsText() {
    const Settings defaults;
    // Joins names with ", ", the form splitList takes apart again. An empty list gives an empty
    // string, which reads back as unbound.
    auto list = [](const auto& inputs, auto name) {
        std::string s;
        for (const auto& in : inputs) s += (s.empty() ? "" : ", ") + name(in);
        return s;
    };
    // An empty value ends right after the equals sign, so no trailing blank is written.
    auto line = [](const std::string& name, const std::string& value) {
        return name + (value.empty() ? " =" : " = " + value) + "\n";
    };
    std::string text =
        "; PUFFY_WORLD settings, written with the defaults on the first run. The pause menu (and the\n"
        "; volume, mute and fullscreen keys) change them here, keeping your own lines and comments.\n"
        "; Each setting can also be given on the command line for one run (puffy_world --help).\n"
        "; A line that cannot be used is reported with its number when the game starts, and skipped.\n";
    const char* section = "";
    for (const SettingInfo& setting : settingTable()) {
        // Starting from an empty section name makes the first row write its header too.
        if (std::strcmp(setting.section, section) != 0) text += std::string("\n[") + setting.section + "]\n";
        section = setting.section;
        const std::string comment = fillFacts(setting.comment, settingValues(setting), settingDefault(setting));
        // Puts "; " before each line of a comment. Without a line feed find() gives npos, which
        // min() turns into the size; from then becomes size + 1 and the loop ends.
        for (std::size_t from = 0; from <= comment.size();) {
            const std::size_t end = std::min(comment.find('\n', from), comment.size());
            text += "; " + comment.substr(from, end - from) + "\n";
            from = end + 1;
        }
        if (setting.kind == SettingKind::Number || setting.kind == SettingKind::YesNo ||
            setting.kind == SettingKind::Place) {
            text += line(setting.name, settingDefault(setting));
        } else if (setting.kind == SettingKind::HostKeys) {
            // One line for each binding, the unbound ones included, so the file shows all the
            // names that can be set.
            for (int i = 0; i < BINDING_COUNT; ++i) text += line(BINDING_NAMES[i], list(defaults.keys[i], keyName));
        } else {
            for (int i = 0; i < BINDING_COUNT; ++i)
                text += line(BINDING_NAMES[i], list(defaults.buttons[i], padInputName));
        }
    }
    return text;
}

}  // namespace platform
