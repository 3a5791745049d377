// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file, the options that override it, and what each host does with it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "executable_run.h"
#include "platform/hosts/run.h"
#include "platform/hosts/settings.h"

namespace fs = std::filesystem;
using platform::Binding;
using platform::PadInput;
using platform::Settings;

namespace {

// The enum value is the index into the array. The result refers into the settings passed, so it
// must not outlive them.
const std::vector<int>& keysOf(const Settings& s, Binding b) { return s.keys[static_cast<int>(b)]; }
const std::vector<PadInput>& padOf(const Settings& s, Binding b) { return s.buttons[static_cast<int>(b)]; }

// Everything a player can set, compared as a whole.
void expectSameSettings(const Settings& a, const Settings& b) {
    // Each field has its own EXPECT, so a failure names the fields that differ. A setting added to
    // the struct needs a line here too, or the tests that use this will not notice a change in it.
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.fullscreen, b.fullscreen);
    EXPECT_EQ(a.aspect, b.aspect);
    EXPECT_EQ(a.scaleShots, b.scaleShots);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.mute, b.mute);
    EXPECT_EQ(a.integerScale, b.integerScale);
    EXPECT_EQ(a.messages, b.messages);
    EXPECT_EQ(a.focusPause, b.focusPause);
    EXPECT_EQ(a.rememberWindow, b.rememberWindow);
    EXPECT_EQ(a.window, b.window);
    EXPECT_EQ(a.keys, b.keys);
    EXPECT_EQ(a.buttons, b.buttons);
}

// One expected report: the line it names, counted from 1, and words its message must contain. The
// exact wording is held by EachBadLineIsReportedInItsOwnWords.
struct Problem {
    int line;
    const char* says;  // a part of the message
};

}  // namespace

// Each case parses its text over default settings and compares the result with defaults changed by
// hand, so a case also fails when a setting it does not mention has changed.
TEST(SettingsFile, EachFileGivesItsSettingsAndReportsEachBadLine) {
    const Settings defaults;
    struct Case {
        const char* what;
        std::string text;
        std::vector<Problem> problems;
        // Works on fresh defaults, so a case states just its differences; one that changes nothing
        // has an empty body.
        std::function<void(Settings&)> expected;  // the defaults changed as the file should change them
    };
    const std::vector<Case> cases = {
        {"an empty file", "", {}, [](Settings&) {}},
        {"comments and blank lines only", "; a comment\n# another\n\n   \n", {}, [](Settings&) {}},
        {"a good file",
         "[display]\nscale = 3\nfullscreen = yes\naspect = on\nscale_shots = true\n"
         "[sound]\nvolume = 40\nmute = 1\n"
         "[keys]\nF5 = Space, X   ; turning on the space bar\nLEFT = A\nHELP =\n"
         "[controller]\nF5 = b\nRETURN = start, a\nSTOP = lefttrigger\n",
         {},
         [](Settings& s) {
             s.scale = 3;
             s.fullscreen = s.aspect = s.scaleShots = s.mute = true;
             s.volume = 40;
             // The file's list replaces the default keys and does not add to them, and the comment
             // after the semicolon is not part of the last key's name.
             s.keys[static_cast<int>(Binding::F5)] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_X};
             s.keys[static_cast<int>(Binding::Left)] = {SDL_SCANCODE_A};
             // An empty value is a valid line: it leaves HELP with no key instead of giving it
             // back its defaults.
             s.keys[static_cast<int>(Binding::Help)] = {};
             s.buttons[static_cast<int>(Binding::F5)] = {{PadInput::Button, SDL_CONTROLLER_BUTTON_B}};
             // F5 gave up "a" when its line named b, so RETURN may have it.
             s.buttons[static_cast<int>(Binding::Return)] = {{PadInput::Button, SDL_CONTROLLER_BUTTON_START},
                                                             {PadInput::Button, SDL_CONTROLLER_BUTTON_A}};
             // A trigger is an axis that moves one way from rest, so its plain name means the plus
             // direction.
             s.buttons[static_cast<int>(Binding::Stop)] = {{PadInput::AxisPlus, SDL_CONTROLLER_AXIS_TRIGGERLEFT}};
         }},
        {"names and sections in any case, indented lines",
         "[DISPLAY]\n  Scale = 4\n\tASPECT = Yes\n[Keys]\n  left = left, a\n",
         {},
         [](Settings& s) {
             // Section names, setting names and yes or no are matched without regard to case, and
             // leading blanks or tabs are dropped.
             s.scale = 4;
             s.aspect = true;
             s.keys[static_cast<int>(Binding::Left)] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_A};
         }},
        {"each kind of bad line; the good lines between them still apply",
         "[display]\n"
         "scale = 17\n"          // 2: out of range
         "scale = 3\n"           // 3: good
         "fullscreen = maybe\n"  // 4: not yes or no
         "zoom = 2\n"            // 5: unknown name
         "just words\n"          // 6: not NAME = VALUE
         "[sound\n"              // 7: no closing bracket
         "[sound]\n"
         "volume = -5\n"  // 9: not a number from 0 to 100
         "volume = 50\n"  // 10: good
         "[keys]\n"
         "JUMP = Space\n"  // 12: no such machine key
         "LEFT = Nokey\n"  // 13: no such host key
         "[controller]\n"
         "F5 = turbo\n"  // 15: no such controller input
         "F5 = leftx\n"  // 16: a stick needs its direction
         "F5 = x\n",     // 17: good
         {{2, "scale"},
          {4, "fullscreen"},
          {5, "zoom"},
          {6, "NAME = VALUE"},
          {7, "]"},
          {9, "volume"},
          {12, "JUMP"},
          {13, "Nokey"},
          {15, "turbo"},
          {16, "leftx"}},
         [](Settings& s) {
             s.scale = 3;
             s.volume = 50;
             s.buttons[static_cast<int>(Binding::F5)] = {{PadInput::Button, SDL_CONTROLLER_BUTTON_X}};
         }},
        {"a key bound twice: the later line is ignored, the earlier stands",
         "[keys]\nLEFT = A\nRIGHT = D, A\nRIGHT = D\n[controller]\nLEFT = x\nRIGHT = x\n",
         {{3, "A is bound twice: it is already LEFT (line 2)"}, {7, "x is bound twice"}},
         [](Settings& s) {
             s.keys[static_cast<int>(Binding::Left)] = {SDL_SCANCODE_A};
             s.keys[static_cast<int>(Binding::Right)] = {SDL_SCANCODE_D};
             // RIGHT keeps its default inputs here, since the line that would have changed them
             // was refused.
             s.buttons[static_cast<int>(Binding::Left)] = {{PadInput::Button, SDL_CONTROLLER_BUTTON_X}};
         }},
        {"a key taken from a default binding that no line names",
         "[keys]\nHELP = F12\n",
         {},
         [](Settings& s) {
             s.keys[static_cast<int>(Binding::Help)] = {SDL_SCANCODE_F12};
             // F12 is one of STOP's three default keys. Defaults give way to a line of the file
             // without a report, so STOP is left with the other two, while HELP loses its own
             // defaults to the new list.
             s.keys[static_cast<int>(Binding::Stop)] = {SDL_SCANCODE_END, SDL_SCANCODE_STOP};
         }},
        {"a setting given twice",
         "[display]\nscale = 3\n[display]\nscale = 5\n[keys]\nESC = Q\nESC = W\n",
         {{4, "given twice (first on line 2)"}, {7, "ESC is given twice (first on line 6)"}},
         [](Settings& s) {
             s.scale = 3;
             s.keys[static_cast<int>(Binding::Esc)] = {SDL_SCANCODE_Q};
         }},
        {"an unknown section is reported once and its lines are skipped",
         "[video]\nscale = 5\nmode = fast\n[display]\nscale = 6\n",
         {{1, "unknown section [video]"}},
         [](Settings& s) { s.scale = 6; }},
        {"a setting before any section", "scale = 3\n", {{1, "outside a section"}}, [](Settings&) {}},
        {"a line too long to read",
         std::string("[display]\nscale = 2") + std::string(300, ' ') + "x\nscale = 5\n",
         {{2, "too long"}},
         [](Settings& s) { s.scale = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings got;
        std::vector<platform::SettingsProblem> problems;
        platform::parseSettings(c.text, got, problems);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(problems.size(), c.problems.size());
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].line, c.problems[i].line) << problems[i].message;
            // Looks for a part of the message, so these cases hold even if the rest of its wording
            // changes.
            EXPECT_NE(problems[i].message.find(c.problems[i].says), std::string::npos) << problems[i].message;
        }
        // Built anew for each case, so no change carries over from the case before.
        Settings expected;
        c.expected(expected);
        expectSameSettings(got, expected);
    }
}

TEST(SettingsFile, TheDefaultFileReadsBackAsTheDefaultsAndNamesEverySetting) {
    const std::string text = platform::defaultSettingsText();
    Settings read;
    std::vector<platform::SettingsProblem> problems;
    platform::parseSettings(text, read, problems);
    // The message streamed after the check is evaluated only when the check fails, so front() is
    // not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front().line << ": " << problems.front().message;
    // The written text and the struct's initial values are two statements of the defaults; reading
    // the one back must give the other.
    expectSameSettings(read, Settings());
    // The setting lines are searched for with a newline on both sides, so that they match a whole
    // line and not the end of a longer name or the start of a longer value.
    for (const char* line : {"[display]", "[sound]", "[keys]", "[controller]", "\nscale = fit\n", "\naspect = no\n",
                             "\nvolume = 100\n", "\nSTOP = F12, End, Stop\n", "\nRETURN = Return, Keypad Enter\n",
                             "\nF5 = a\n", "\nLEFT = dpleft, -leftx\n", "\nSCREENSHOT = PrintScreen\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The defaults are what the game had before it had settings.
    const Settings d;
    // The default file says "scale = fit", yet the number is 2: reading the word leaves the number
    // at its default, as the comparison above requires.
    EXPECT_EQ(d.scale, 2);
    EXPECT_FALSE(d.fullscreen || d.aspect || d.mute);
    EXPECT_EQ(keysOf(d, Binding::Stop), (std::vector<int>{SDL_SCANCODE_F12, SDL_SCANCODE_END, SDL_SCANCODE_STOP}));
    // The one default that changed since: Pause/Break pauses instead of ending the game.
    EXPECT_EQ(keysOf(d, Binding::Pause), (std::vector<int>{SDL_SCANCODE_PAUSE}));
    // The controller defaults are typed entries, a kind and an SDL number, so a button and an axis
    // with the same number stay different.
    EXPECT_EQ(padOf(d, Binding::Esc), (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_BACK}}));
}

namespace {

// Builds an argument vector as main would get it. The arguments are taken by value because argv
// needs pointers to characters that may be changed.
bool parseArgs(std::vector<std::string> args, platform::Options& options, std::string& error) {
    // The program's name goes in before any pointer is taken: inserting moves the strings, and
    // pointers taken earlier would no longer fit.
    args.insert(args.begin(), "puffy_world");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return platform::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Adds to the shared fixture a way to resolve settings within this process, against files the test
// has written below the fixture's folder.
class SettingsOnDisk : public ExecutableRun {
protected:
    // resolveSettings as the hosts call it: from the data folder.
    bool resolve(platform::Options& options, std::vector<std::string>* reports = nullptr) {
        // baseDir is the folder the caller started in. A file named by --settings is looked up
        // there, while the usual settings file is found through the current folder set below.
        options.baseDir = dir.string();
        // The current folder belongs to the whole process, so it is put back before returning;
        // later tests and relative paths depend on it.
        const fs::path old = fs::current_path();
        fs::current_path(dir / "data");
        const bool ok = platform::resolveSettings(options, reports);
        fs::current_path(old);
        return ok;
    }
};

}  // namespace

// The order under test is defaults, then the file, then the options, with each step changing just
// what it names.
TEST_F(SettingsOnDisk, AnOptionBeatsTheFile) {
    // The unnamed stream is closed at the end of the statement, so the whole text is on disk
    // before resolve reads it. The other tests here write their files the same way.
    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME)
        << "[display]\nscale = 4\naspect = yes\n[sound]\nvolume = 30\n[keys]\nLEFT = A\nRIGHT = D\n";
    platform::Options options;
    std::string error;
    // Mixes both ways to give a value. In "--key=F5=D" the first equals sign ends the option's
    // name and the second belongs to the value F5=D.
    ASSERT_TRUE(
        parseArgs({"--scale", "3", "--no-aspect", "--mute", "--key", "LEFT=J", "--key=F5=D", "--button", "RETURN=b"},
                  options, error))
        << error;
    // Parsing does not read the file: the overrides are kept in the options and laid over the
    // file's settings here.
    ASSERT_TRUE(resolve(options));
    const Settings& s = options.settings;
    EXPECT_EQ(s.scale, 3);
    EXPECT_FALSE(s.aspect);
    EXPECT_TRUE(s.mute);
    EXPECT_EQ(s.volume, 30) << "what no option names stays as the file has it";
    // The option replaces the file's A; the two are not joined into a list.
    EXPECT_EQ(keysOf(s, Binding::Left), std::vector<int>{SDL_SCANCODE_J});
    // The option takes D from the file's RIGHT.
    EXPECT_EQ(keysOf(s, Binding::F5), std::vector<int>{SDL_SCANCODE_D});
    // D was the one key the file gave RIGHT. Losing it leaves RIGHT unbound and does not bring
    // back its default key.
    EXPECT_TRUE(keysOf(s, Binding::Right).empty());
    EXPECT_EQ(padOf(s, Binding::Return), (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_B}}));

    // Without options the file holds; without the file the defaults do.
    platform::Options plain;
    ASSERT_TRUE(resolve(plain));
    EXPECT_EQ(plain.settings.scale, 4);
    fs::remove(dir / "data" / platform::SETTINGS_FILE_NAME);
    // The same object is resolved a second time. It still held scale 4 from the file, so equal
    // defaults show that resolving starts afresh and does not build on the last result.
    ASSERT_TRUE(resolve(plain));
    expectSameSettings(plain.settings, Settings());
    EXPECT_FALSE(fs::exists(dir / "data" / platform::SETTINGS_FILE_NAME)) << "reading never writes the file";
}

TEST_F(SettingsOnDisk, SettingsOptionReadsAnotherFileFromTheCallersFolder) {
    // The usual file is present with another scale, so reading 6 below shows that the named file
    // was taken in its place.
    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME) << "[display]\nscale = 4\n";
    std::ofstream(dir / "mine.ini") << "[display]\nscale = 6\n";
    platform::Options options;
    std::string error;
    ASSERT_TRUE(parseArgs({"--settings", "mine.ini"}, options, error)) << error;
    ASSERT_TRUE(resolve(options));
    EXPECT_EQ(options.settings.scale, 6);

    // A file the caller asks for by name must exist, so resolving fails. The usual file may be
    // absent, as AnOptionBeatsTheFile shows by removing it.
    platform::Options missing;
    ASSERT_TRUE(parseArgs({"--settings", "nowhere.ini"}, missing, error)) << error;
    EXPECT_FALSE(resolve(missing));
}

// The terminal is told, in the file's order, of every key a line took from
// another binding and of the first eight lines that could not be used, then
// how many more; the window's list has every line that could not be used, for
// its count of them, the report of a file that is no text at all too.
TEST_F(SettingsOnDisk, TheTerminalTellsOfEightUnusedLinesAndEveryTakenKeyTheWindowCountsThemAll) {
    // Line by line: 1 is [display], 2 to 10 are bad, 11 is [keys], 12 takes a key, 13 is [display]
    // again, 14 and 15 are bad. That makes eleven unused lines, three more than the terminal
    // prints.
    std::string file = "[display]\n";
    for (int i = 1; i <= 9; ++i) file += "bad " + std::to_string(i) + "\n";  // lines 2 to 10
    file += "[keys]\nF5 = Left\n[display]\nbad 10\nbad 11\n";                // the key at line 12
    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME) << file;
    platform::Options options;
    std::vector<std::string> reports;
    // Capturing has to begin before resolve, which writes the reports to stderr, and it ends when
    // the text is fetched.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(resolve(options, &reports));
    const std::string told = testing::internal::GetCapturedStderr();
    // The words both outputs share. The terminal puts the program's name before them, the list
    // does not.
    auto unused = [](int line) {
        return "puffy_world.ini:" + std::to_string(line) + ": not a setting: write NAME = VALUE (ignored)";
    };
    std::string expected;
    for (int line = 2; line <= 9; ++line) expected += "puffy_world: " + unused(line) + "\n";
    expected += "puffy_world: puffy_world.ini:12: Left moves from LEFT to F5 (LEFT has no key left)\n";
    expected += "puffy_world: puffy_world.ini: and 3 more lines that cannot be used (ignored)\n";
    EXPECT_EQ(told, expected);
    std::vector<std::string> all;
    for (int line : {2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15}) all.push_back(unused(line));
    EXPECT_EQ(reports, all);
    EXPECT_EQ(keysOf(options.settings, Binding::F5), std::vector<int>{SDL_SCANCODE_LEFT}) << "the used line applies";

    // The length is given because a string built from the literal alone would stop at the NUL. It
    // is 8 bytes for the section line, 10 for the setting, then the NUL and the newline: 20.
    // Binary mode keeps the newline a single byte on each platform.
    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME, std::ios::trunc | std::ios::binary)
        << std::string("[sound]\nvolume = 5\0\n", 20);
    // Emptied so that the comparison below sees the second file's report alone.
    reports.clear();
    platform::Options binary;
    testing::internal::CaptureStderr();
    // A file that is not text does not stop the program: resolving succeeds with the defaults.
    ASSERT_TRUE(resolve(binary, &reports));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "puffy_world: puffy_world.ini: not a settings file: it holds a NUL byte; using the defaults\n");
    EXPECT_EQ(reports, std::vector<std::string>{
                           "puffy_world.ini: not a settings file: it holds a NUL byte; using the defaults"});
    // The volume line stands before the NUL, so this shows that the file is refused as a whole and
    // not read up to the bad byte.
    EXPECT_EQ(binary.settings.volume, Settings().volume);
}

// These are refused while the command line is parsed, before any settings file is looked at. The
// cases cover values out of range, values left out, a value given to a switch, and bindings with
// an unknown or repeated name.
TEST(SettingsOptions, BadValuesAreABadCommandLineNamingTheOption) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--volume", "101"}, "--volume"},
        {{"--volume"}, "--volume"},
        {{"--aspect=yes"}, "--aspect"},
        {{"--key", "LEFT"}, "--key"},
        {{"--key", "=A"}, "--key"},
        {{"--key", "JUMP=A"}, "JUMP"},
        {{"--key", "LEFT=Nokey"}, "Nokey"},
        {{"--button", "F5=turbo"}, "turbo"},
        {{"--key", "LEFT=A", "--key", "RIGHT=A"}, "bound twice"},
        {{"--settings"}, "--settings"},
    };
    // Each case gets new options and a new error text, so nothing left by an earlier refusal can
    // satisfy a later one.
    for (const auto& c : cases) {
        platform::Options options;
        std::string error;
        EXPECT_FALSE(parseArgs(c.args, options, error)) << c.args.front();
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

namespace {

// An empty class, there to give the headless tests a suite name of their own on the same fixture.
class HeadlessSettings : public ExecutableRun {};

}  // namespace

// The headless host reads the file for its reports only: the run is the same
// with a file full of changes and bad lines, and it never writes a file.
TEST_F(HeadlessSettings, AFileChangesNothingInAHeadlessRunAndNoneIsWritten) {
    // The RETURN between the two shots matters: the second run's file binds RETURN to another key,
    // and the scripted press must still have the same effect.
    const std::string script = "wait 3\nshot @/a.png\npress RETURN\nwait 2\nshot @/b.png\ntext @/b.txt\n";
    // Both runs are given the same date, so the comparison does not depend on the day the test
    // runs.
    ASSERT_EQ(runScript(script, "--date 2026-12-21 --audio-out plain.wav"), 0);
    EXPECT_FALSE(fs::exists(dir / "data" / platform::SETTINGS_FILE_NAME));
    // Read into memory now, because the second run plays the same script and writes the same
    // picture and text names again. Only the sound files have different names.
    const std::string a = read("a.png"), b = read("b.png"), text = read("b.txt"), wav = read("plain.wav");
    // Without this, two runs that both failed to write a picture would compare equal.
    ASSERT_FALSE(a.empty());

    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME)
        << "[display]\nscale = 5\naspect = yes\n[sound]\nvolume = 0\nmute = yes\n[keys]\nRETURN = Q\nbogus\n";
    // Options are tried along with the file. The sound must match although the file sets volume 0
    // and mute and the option asks for 10.
    ASSERT_EQ(runScript(script, "--date 2026-12-21 --audio-out set.wav --volume 10 --key ESC=W"), 0);
    EXPECT_EQ(read("a.png"), a);
    EXPECT_EQ(read("b.png"), b);
    EXPECT_EQ(read("b.txt"), text);
    EXPECT_EQ(read("set.wav"), wav);
    const std::string out = read("out.txt");
    EXPECT_NE(out.find("puffy_world.ini:9: not a setting"), std::string::npos) << out;
}

// The manual page is made from the list of options, so each settings option must be in it.
TEST(SettingsOptions, TheListOfOptionsNamesEachSettingsOption) {
    const std::string usage = platform::usageText();
    // Each name is searched for with a blank after it, since "--scale" alone would also be found
    // inside "--scale-shots".
    for (const char* option : {"--scale", "--fullscreen", "--windowed", "--aspect", "--no-aspect", "--volume", "--mute",
                               "--no-mute", "--scale-shots", "--no-scale-shots", "--key", "--button", "--settings"})
        EXPECT_NE(usage.find(std::string(option) + " "), std::string::npos) << option;
}

// The words after "puffy_world: puffy_world.ini:LINE: ", exactly, one line at a time.
TEST(SettingsFile, EachBadLineIsReportedInItsOwnWords) {
    // The message lists each name that can be bound, in one order for both sections. A new machine
    // key or action changes this text.
    const std::string listOfNames =
        " binds STOP, HELP, UP, DOWN, LEFT, RIGHT, RETURN, ESC, F1 to F10, MUTE, "
        "VOLUME_DOWN, VOLUME_UP, SCREENSHOT, PAUSE)";
    // Each text has exactly one bad line. Some choices are less plain: 0100 is refused for its
    // leading zero although it would come to 100, SCALE is reported as scale, the program's own
    // spelling, and a trigger has no minus direction.
    const struct {
        std::string text;
        int line;
        std::string message;
    } cases[] = {
        {"[display]\nscale = 17\n", 2, "scale needs a whole number from 1 to 16, not \"17\""},
        {"[sound]\nvolume = 0100\n", 2, "volume needs a whole number from 0 to 100, not \"0100\""},
        {"[display]\nfullscreen = maybe\n", 2, "fullscreen needs yes or no, not \"maybe\""},
        {"[display]\nzoom = 2\n", 2, "unknown setting \"zoom\" in [display]"},
        {"[sound]\nscale = 2\n", 2, "unknown setting \"scale\" in [sound]"},
        {"[Display]\nScale = 3\nSCALE = 4\n", 3, "scale is given twice (first on line 2)"},
        {"[video]\n", 1, "unknown section [video]"},
        {"[display\n", 1, "a section name needs its closing ]"},
        {"[display]\njust words\n", 2, "not a setting: write NAME = VALUE"},
        {"scale = 3\n", 1, "setting outside a section"},
        {"[display]\nscale = 2" + std::string(300, ' ') + "x\n", 2, "line too long"},
        {"[keys]\nJUMP = Space\n", 2, "unknown key name \"JUMP\" ([keys]" + listOfNames},
        {"[controller]\nJUMP = a\n", 2, "unknown key name \"JUMP\" ([controller]" + listOfNames},
        {"[keys]\nLEFT = A, Nokey\n", 2, "unknown host key \"Nokey\""},
        {"[controller]\nF5 = -lefttrigger\n", 2, "unknown controller input \"-lefttrigger\""},
        {"[keys]\nLEFT = A\nRIGHT = A\n", 3, "A is bound twice: it is already LEFT (line 2)"},
        {"[keys]\nLEFT = A\nLEFT = B\n", 3, "LEFT is given twice (first on line 2)"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because one case holds 300 blanks.
        SCOPED_TRACE(c.text.substr(0, 40));
        Settings settings;
        std::vector<platform::SettingsProblem> problems;
        platform::parseSettings(c.text, settings, problems);
        // Fatal, because the lines below read the first element. It also shows that one bad line
        // does not bring a second report with it.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].line, c.line);
        EXPECT_EQ(problems[0].message, c.message);
    }
}

// The file the window host writes on its first run, held to the letter: a
// player reads it, and may keep an old copy beside a new one.
TEST(SettingsFile, TheDefaultFileReadsAsItAlwaysHas) {
    // The raw string starts right after its bracket, so the first character is the semicolon, and
    // it ends with the newline after the last setting. Any change to a default, a comment or the
    // order of the settings has to be made here as well.
    EXPECT_EQ(platform::defaultSettingsText(),
              R"(; PUFFY_WORLD settings, written with the defaults on the first run. The pause menu (and the
; volume, mute and fullscreen keys) change them here, keeping your own lines and comments.
; Each setting can also be given on the command line for one run (puffy_world --help).
; A line that cannot be used is reported with its number when the game starts, and skipped.

[display]
; the window's size as a whole multiple of 640 x 400, 1 to 16 or fit: the largest that fits the screen
scale = fit
; start in fullscreen (Alt+Enter switches): yes or no
fullscreen = no
; show the 640 x 400 picture at 4:3, the shape of the monitors of its time: yes or no
aspect = no
; screenshots of the window as shown instead of the 640 x 400 screen: yes or no
scale_shots = no
; the picture at a whole multiple of its size, crisp (no: as large as the window allows): yes or no
integer_scale = yes
; short messages over the picture (volume, screenshot saved, controller...): yes or no
messages = yes
; pause when the window loses the focus: yes or no
pause_on_focus_loss = yes
; open the window where it was left, at its size, on its display: yes or no
remember_window = yes
; where it was left, written by the game: WIDTH x HEIGHT at X, Y on display N
window =

[sound]
; 0 to 100 (VOLUME_DOWN and VOLUME_UP change it by 10 while the game runs)
volume = 100
; yes or no (MUTE switches)
mute = no

[keys]
; machine key or action = host keys, comma-separated; an empty value leaves it unbound.
; Keys are named as on a US keyboard (SDL's names) and found by their place, so other
; layouts play the same. Letters, digits and the space bar that are not bound arrive as typed.
STOP = F12, End, Stop
HELP = Insert, Help
UP = Up
DOWN = Down
LEFT = Left
RIGHT = Right
RETURN = Return, Keypad Enter
ESC = Escape
F1 = F1
F2 = F2
F3 = F3
F4 = F4
F5 = F5
F6 = F6
F7 = F7
F8 = F8
F9 = F9
F10 = F10
MUTE = M
VOLUME_DOWN = -, Keypad -
VOLUME_UP = =, Keypad +
SCREENSHOT = PrintScreen
PAUSE = Pause

[controller]
; machine key or action = controller inputs: a, b, x, y, back, guide, start, leftshoulder,
; rightshoulder, leftstick, rightstick, dpup, dpdown, dpleft, dpright, a stick direction
; (-leftx, +leftx, -lefty, +lefty, and the same for rightx, righty) or lefttrigger, righttrigger
STOP = guide
HELP =
UP = dpup, -lefty
DOWN = dpdown, +lefty
LEFT = dpleft, -leftx
RIGHT = dpright, +leftx
RETURN = start
ESC = back
F1 =
F2 =
F3 =
F4 =
F5 = a
F6 =
F7 =
F8 =
F9 =
F10 =
MUTE =
VOLUME_DOWN =
VOLUME_UP =
SCREENSHOT =
PAUSE = y
)");
}

// Both ends of each number's range are taken and one past them is not, from
// the file and from the setting's option alike.
TEST(SettingsTable, EachNumberTakesItsWholeRangeAndNoMore) {
    // Walks the program's own table, so a number added there is tested without a change here.
    for (const platform::SettingInfo& s : platform::settingTable()) {
        if (s.kind != platform::SettingKind::Number) continue;
        // For volume, with its range of 0 to 100, these are -1, 0, 100 and 101.
        for (int value : {s.low - 1, s.low, s.high, s.high + 1}) {
            SCOPED_TRACE(std::string(s.name) + " = " + std::to_string(value));
            const bool inRange = value >= s.low && value <= s.high;
            Settings file;
            std::vector<platform::SettingsProblem> problems;
            // Makes a file of two lines, the section and the setting, so the single possible
            // problem is the value.
            platform::parseSettings("[" + std::string(s.section) + "]\n" + s.name + " = " + std::to_string(value), file,
                                    problems);
            EXPECT_EQ(problems.empty(), inRange);
            if (inRange) {
                // The table holds a pointer to the member of Settings, so the test reads the very
                // field that the entry names. It is used here for entries of the Number kind.
                EXPECT_EQ(file.*s.number, value);
            }
            const std::vector<std::string> options = platform::settingOptions(s.section, s.name);
            // Without this the loop below would pass without testing anything when a setting has
            // no option.
            ASSERT_FALSE(options.empty());
            for (const std::string& option : options) {
                platform::Options parsed;
                std::string error;
                Settings resolved;
                // Parsing decides the branch and both branches compare it with inRange, so taking
                // a bad value and refusing a good one both fail.
                if (parseArgs({option, std::to_string(value)}, parsed, error)) {
                    EXPECT_TRUE(inRange);
                    // A parsed option changes nothing until it is applied. Here it goes over plain
                    // defaults, with no file involved.
                    ASSERT_TRUE(platform::applyOverrides(parsed, resolved, error)) << error;
                    EXPECT_EQ(resolved.*s.number, value);
                } else {
                    EXPECT_FALSE(inRange) << error;
                    // The refusal must state the range in the words numberRange gives, which the
                    // README check below uses too.
                    EXPECT_NE(error.find(platform::numberRange(s.low, s.high)), std::string::npos) << error;
                }
            }
        }
    }
}

// Each switch sets its own setting the way it says, and nothing else.
TEST(SettingsOptions, EachSwitchSetsItsSettingAndNothingElse) {
    const struct {
        const char* option;
        // A pointer to the member the switch should change, so one loop can set and compare
        // different flags.
        bool Settings::*flag;
        bool value;
    } cases[] = {
        {"--fullscreen", &Settings::fullscreen, true},
        {"--windowed", &Settings::fullscreen, false},
        {"--aspect", &Settings::aspect, true},
        {"--no-aspect", &Settings::aspect, false},
        {"--scale-shots", &Settings::scaleShots, true},
        {"--no-scale-shots", &Settings::scaleShots, false},
        {"--mute", &Settings::mute, true},
        {"--no-mute", &Settings::mute, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        platform::Options parsed;
        std::string error;
        ASSERT_TRUE(parseArgs({c.option}, parsed, error)) << error;
        // From the other value, so that a switch that did nothing shows.
        Settings got, expected;
        // Both objects start as defaults and differ in this one flag, one holding the wrong value
        // and the other the right one. After the switch they must be equal in each compared field,
        // which also catches a switch that changes a second setting.
        got.*c.flag = !c.value;
        expected.*c.flag = c.value;
        ASSERT_TRUE(platform::applyOverrides(parsed, got, error)) << error;
        expectSameSettings(got, expected);
    }
}

namespace {

// The cells of each row of README.md's table of settings, as written.
std::vector<std::vector<std::string>> readmeSettingsRows() {
    // The source folder comes from the build as a macro, so the test finds the README wherever it
    // is run from.
    std::ifstream in(fs::path(PUFFY_SOURCE_DIR) / "README.md");
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests for a prefix. The heading must be spelled exactly like this; otherwise no rows are
        // found and the test says that the table is missing.
        if (line.rfind("| section | setting | values | default | option |", 0) == 0) {
            inTable = true;
        } else if (inTable && line.rfind("|", 0) != 0) {
            break;
        } else if (inTable && line.rfind("|---", 0) != 0) {
            std::vector<std::string> cells;
            // Starts after the leading bar and cuts at each further one, so "| a | b |" gives "a"
            // and "b" and nothing for the text after the last bar. A bar inside a cell would split
            // it, which the check for five cells would show.
            for (std::size_t from = 1, bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
                const std::string cell = line.substr(from, bar - from);
                const std::size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
                // A cell of blanks has no first character to cut from, so it becomes an empty
                // string.
                cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
            }
            rows.push_back(cells);
        }
    }
    return rows;
}

std::string unquoted(std::string cell, const char* marks) {
    // Removes each character found in marks wherever it stands, not just at the ends:
    // "`[display]`" with the marks "`[]" becomes "display".
    cell.erase(std::remove_if(cell.begin(), cell.end(), [&](char c) { return std::strchr(marks, c); }), cell.end());
    return cell;
}

// The options a cell names: "`--fullscreen`, `--windowed`" or "`--key NAME=KEY[,KEY...]`".
std::set<std::string> optionsNamed(const std::string& cell) {
    std::set<std::string> names;
    // A name starts after a backtick and runs to the next blank or backtick, so "`--key
    // NAME=KEY[,KEY...]`" gives "--key" without its value.
    for (std::size_t at = cell.find("`--"); at != std::string::npos; at = cell.find("`--", at + 1))
        names.insert(cell.substr(at + 1, cell.find_first_of(" `", at + 1) - at - 1));
    return names;
}

}  // namespace

// The README's table of settings and the program's agree, row for row: another
// writer keeps the one, the program the other.
TEST(SettingsTable, TheReadmeTableHasARowForEachSettingAndNoOther) {
    const auto rows = readmeSettingsRows();
    ASSERT_FALSE(rows.empty()) << "no table of settings in README.md";
    // Holds addresses of table entries, so two rows are the same setting only if findSetting
    // returns the same entry for both.
    std::set<const platform::SettingInfo*> found;
    for (const std::vector<std::string>& row : rows) {
        // Fatal, because the cells are read by index below: section, setting, values, default,
        // option.
        ASSERT_EQ(row.size(), 5u);
        SCOPED_TRACE(row[0] + " " + row[1]);
        // [keys] and [controller] bind names listed below the table, not one setting each.
        const bool binding = row[1].rfind("`", 0) != 0;
        const platform::SettingInfo* s = platform::findSetting(unquoted(row[0], "`[]"),
                                                               binding ? "" : unquoted(row[1], "`"));
        ASSERT_NE(s, nullptr) << "the README names a setting the program does not have";
        // insert reports false when the entry was already there, which means that an earlier row
        // named the same setting.
        EXPECT_TRUE(found.insert(s).second) << "a second row for one setting";
        EXPECT_EQ(binding, s->kind == platform::SettingKind::HostKeys || s->kind == platform::SettingKind::PadInputs);
        // The default cell is compared as it is written, so it must have the same spelling as
        // settingDefault gives, with no marks around it.
        if (!binding) {
            EXPECT_EQ(row[3], platform::settingDefault(*s));
        }
        // The range may have other words around it in the cell, so it is searched for and not
        // compared whole.
        if (s->kind == platform::SettingKind::Number) {
            EXPECT_NE(row[2].find(platform::numberRange(s->low, s->high)), std::string::npos) << row[2];
        }
        const std::vector<std::string> options = platform::settingOptions(s->section, s->name);
        // Compared as sets, so their order in the cell does not matter, but an option missing on
        // either side fails.
        EXPECT_EQ(optionsNamed(row[4]), std::set<std::string>(options.begin(), options.end())) << row[4];
    }
    // The other direction: the loop above shows that each row has a setting, this one that each
    // setting has a row.
    for (const platform::SettingInfo& s : platform::settingTable())
        EXPECT_EQ(found.count(&s), 1u) << "no row for [" << s.section << "] " << s.name;
}
