// SPDX-License-Identifier: GPL-3.0-or-later
// Bindings that warn: a key or button taken from another binding is named,
// the file and the options refuse the same mistakes (a binding named twice, a
// list naming one key twice, STOP left with nothing), and a bad command line
// says so in two lines.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "executable_run.h"
#include "platform/hosts/options.h"
#include "platform/hosts/settings.h"

using platform::Binding;
using platform::PadInput;
using platform::Settings;

namespace {

bool parseArgs(std::vector<std::string> args, platform::Options& options, std::string& error) {
    args.insert(args.begin(), "puffy_world");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return platform::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

const std::vector<int>& keysOf(const Settings& s, Binding b) { return s.keys[static_cast<int>(b)]; }
const std::vector<PadInput>& padOf(const Settings& s, Binding b) { return s.buttons[static_cast<int>(b)]; }

// The options applied over the defaults as a run applies them; the notes they leave.
std::vector<std::string> optionNotes(const std::vector<std::string>& args, Settings& settings) {
    platform::Options options;
    std::string error;
    EXPECT_TRUE(parseArgs(args, options, error)) << error;
    std::vector<std::string> notes;
    EXPECT_TRUE(platform::applyOverrides(options, settings, error, &notes)) << error;
    return notes;
}

}  // namespace

// Each key or button that moves says where from, where to, and what the loser keeps.
TEST(BindingNotes, AKeyTakenFromAnotherBindingIsNamedWithWhatThatBindingKeeps) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> notes;
    } cases[] = {
        {"a default binding's only key",
         {"--key", "F5=Left"},
         {"--key F5=Left: Left moves from LEFT to F5 (LEFT has no key left)"}},
        {"one of a default binding's keys",
         {"--key=HELP=F12"},
         {"--key HELP=F12: F12 moves from STOP to HELP (STOP keeps End, Stop)"}},
        {"two keys of one binding in one note",
         {"--key", "F5=Keypad Enter,Return"},
         {"--key F5=Keypad Enter,Return: Return, Keypad Enter move from RETURN to F5 (RETURN has no key left)"}},
        {"keys of two bindings, in the bindings' order",
         {"--key", "F5=Right,Left"},
         {"--key F5=Right,Left: Left moves from LEFT to F5 (LEFT has no key left)",
          "--key F5=Right,Left: Right moves from RIGHT to F5 (RIGHT has no key left)"}},
        {"a host action's key", {"--key", "F5=M"}, {"--key F5=M: M moves from MUTE to F5 (MUTE has no key left)"}},
        {"a controller input",
         {"--button", "RETURN=a"},
         {"--button RETURN=a: a moves from F5 to RETURN (F5 has no button left)"}},
        {"a stick direction",
         {"--button", "F1=-leftx"},
         {"--button F1=-leftx: -leftx moves from LEFT to F1 (LEFT keeps dpleft)"}},
        {"a key no binding had", {"--key", "F5=Space"}, {}},
        {"a binding's own keys again", {"--key", "LEFT=Left"}, {}},
        {"an unbinding", {"--key", "HELP="}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        EXPECT_EQ(optionNotes(c.args, settings), c.notes);
    }
}

// The binding that took the key has it, the one that lost it no longer does.
TEST(BindingNotes, TheTakenKeyWorksOnlyForItsNewBinding) {
    Settings settings;
    optionNotes({"--key", "HELP=F12", "--button", "STOP=a"}, settings);
    EXPECT_EQ(keysOf(settings, Binding::Help), std::vector<int>{SDL_SCANCODE_F12});
    EXPECT_EQ(keysOf(settings, Binding::Stop), (std::vector<int>{SDL_SCANCODE_END, SDL_SCANCODE_STOP}));
    EXPECT_EQ(padOf(settings, Binding::Stop), (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_A}}));
    EXPECT_TRUE(padOf(settings, Binding::F5).empty());
}

// The file's lines note what they take with their line numbers, an option what
// it takes from the file's bindings; neither is a problem: the line applies.
TEST(BindingNotes, TheFileNotesWhatItsLinesTakeAndAnOptionWhatItTakesFromTheFile) {
    Settings settings;
    std::vector<platform::SettingsProblem> problems, notes;
    platform::parseSettings("[keys]\nF5 = Space\nLEFT = A\n\n[controller]\nRETURN = a, start\n", settings, problems,
                            &notes);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].line, 6);
    EXPECT_EQ(notes[0].message, "a moves from F5 to RETURN (F5 has no button left)");
    EXPECT_EQ(optionNotes({"--key", "UP=A"}, settings),
              std::vector<std::string>{"--key UP=A: A moves from LEFT to UP (LEFT has no key left)"});
}

// What the file refuses, the options refuse; the first word stands in both.
TEST(BindingChecks, TheFileAndTheOptionsRefuseTheSameMistakes) {
    const char* const stopGone =
        "STOP would be left with no key and no button, and nothing but closing the window would end the game";
    const struct {
        const char* what;
        std::string file;  // its last line is the refused one
        std::vector<std::string> args;
        std::string message;  // the file's; the option's is "--key: " or "--button: " before it
    } cases[] = {
        {"a binding named twice",
         "[keys]\nF5 = Space\nF5 = Tab\n",
         {"--key", "F5=Space", "--key", "F5=Tab"},
         "F5 is given twice"},
        {"a controller binding named twice",
         "[controller]\nF5 = b\nf5 = x\n",
         {"--button", "F5=b", "--button", "f5=x"},
         "F5 is given twice"},
        {"one key twice in a list",
         "[keys]\nF5 = Space, Tab, space\n",
         {"--key", "F5=Space,Tab,space"},
         "space is listed twice"},
        {"one button twice in a list", "[controller]\nF5 = b, b\n", {"--button", "F5=b,b"}, "b is listed twice"},
        {"STOP unbound everywhere",
         "[keys]\nSTOP =\n[controller]\nSTOP =\n",
         {"--key", "STOP=", "--button", "STOP="},
         stopGone},
        {"STOP's last input taken by another binding",
         "[controller]\nSTOP =\n[keys]\nF5 = F12, End, Stop\n",
         {"--button", "STOP=", "--key", "F5=F12,End,Stop"},
         stopGone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings file;
        std::vector<platform::SettingsProblem> problems;
        platform::parseSettings(c.file, file, problems);
        ASSERT_EQ(problems.size(), 1u);
        const int lastLine = static_cast<int>(std::count(c.file.begin(), c.file.end(), '\n'));
        EXPECT_EQ(problems[0].line, lastLine);
        std::string fileMessage = c.message;
        if (c.message == "F5 is given twice") fileMessage += " (first on line 2)";
        EXPECT_EQ(problems[0].message, fileMessage);
        // Nothing of the refused line applied.
        EXPECT_TRUE(platform::stopIsBound(file));

        platform::Options options;
        std::string error;
        EXPECT_FALSE(parseArgs(c.args, options, error));
        EXPECT_EQ(error, c.args[c.args.size() - 2] + ": " + c.message);
    }
}

// STOP may lose its keys or its buttons, one at a time, as long as something is left.
TEST(BindingChecks, StopMayMoveButNotVanish) {
    Settings settings;
    std::vector<platform::SettingsProblem> problems;
    platform::parseSettings("[keys]\nSTOP =\n[controller]\nSTOP = b\nF5 = a\n", settings, problems);
    EXPECT_TRUE(problems.empty()) << problems.front().message;
    EXPECT_TRUE(keysOf(settings, Binding::Stop).empty());
    EXPECT_EQ(padOf(settings, Binding::Stop), (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_B}}));
    // A stronger source taking that last button is refused over the file, and leaves it as it was.
    platform::Options options;
    std::string error;
    ASSERT_TRUE(parseArgs({"--button", "F6=b"}, options, error)) << error;
    EXPECT_FALSE(platform::applyOverrides(options, settings, error));
    EXPECT_EQ(error,
              "--button: STOP would be left with no key and no button, and nothing but closing the window would end "
              "the game");
    EXPECT_EQ(padOf(settings, Binding::Stop), (std::vector<PadInput>{{PadInput::Button, SDL_CONTROLLER_BUTTON_B}}));
    EXPECT_TRUE(padOf(settings, Binding::F6).empty());
}

namespace {

class BindingRun : public ExecutableRun {};

}  // namespace

// The player reads what moved on the terminal, the file's lines in their order
// among its problems, then the options'.
TEST_F(BindingRun, ARunReportsWhatMovedFromTheFileAndTheOptions) {
    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME) << "[keys]\nF5 = Left\nbogus\n[controller]\nF1 = a\n";
    ASSERT_EQ(runScript("wait 1\n", "--key F6=Right"), 0);
    EXPECT_EQ(read("out.txt"),
              "puffy_world: puffy_world.ini:2: Left moves from LEFT to F5 (LEFT has no key left)\n"
              "puffy_world: puffy_world.ini:3: not a setting: write NAME = VALUE (ignored)\n"
              "puffy_world: puffy_world.ini:5: a moves from F5 to F1 (F5 has no button left)\n"
              "puffy_world: --key F6=Right: Right moves from RIGHT to F6 (RIGHT has no key left)\n");
}

// The error and one line pointing to --help: nothing scrolls it away.
TEST_F(BindingRun, ABadCommandLinePrintsItsErrorAndWhereTheOptionsAreListed) {
    for (const char* args : {"--bogus", "--key F5=Space --key F5=Tab", "--scale 17"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(runCommand(args), 2);
        const std::string out = read("out.txt");
        EXPECT_EQ(out.rfind("puffy_world: ", 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
        EXPECT_NE(out.find("\nTry 'puffy_world --help' for the list of options.\n"), std::string::npos) << out;
    }
}
