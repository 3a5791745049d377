// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the player's settings: the window's kept place as the file writes
// it, the lines a change rewrites, the file rewritten with the player's own
// lines untouched, and the writer that saves it as the settings change.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "executable_run.h"
#include "platform/hosts/run.h"
#include "platform/hosts/settings.h"
#include "platform/hosts/settings_writer.h"
#include "platform/hosts/window_place.h"

namespace fs = std::filesystem;
using platform::Binding;
using platform::PadInput;
using platform::SettingLine;
using platform::Settings;

namespace {

// The settings a file gives; lines that cannot be used are skipped, as when the game reads it.
Settings parsed(const std::string& text) {
    Settings settings;
    std::vector<platform::SettingsProblem> problems;
    platform::parseSettings(text, settings, problems);
    return settings;
}

std::vector<int>& keysOf(Settings& s, Binding b) { return s.keys[static_cast<int>(b)]; }
std::vector<PadInput>& padOf(Settings& s, Binding b) { return s.buttons[static_cast<int>(b)]; }

}  // namespace

TEST(KeptWindowPlace, ReadsWhatItWritesAndRefusesAnythingElse) {
    platform::WindowPlace place;
    place.known = true;
    place.width = 1280;
    place.height = 800;
    place.x = -40;
    place.y = 112;
    place.display = 1;
    const std::string text = platform::formatWindowPlace(place);
    EXPECT_EQ(text, "1280 x 800 at -40, 112 on display 1");
    platform::WindowPlace read;
    ASSERT_TRUE(platform::parseWindowPlace(text, read));
    EXPECT_EQ(read, place);
    EXPECT_EQ(platform::formatWindowPlace(platform::WindowPlace{}), "");

    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"1280x800 at 0,0 on display 0", true},
        {"  640 x 400 at +10 , -20 on display 2  ", true},
        {"1280 x 800", false},
        {"1280 x 800 at 0, 0", false},
        {"1280 x 800 at 0, 0 on display 0 and more", false},
        {"0 x 800 at 0, 0 on display 0", false},
        {"1280 x 800 at 0, 0 on display 64", false},
        {"1280 x 800 at 99999999999, 0 on display 0", false},
        {"1280 x 80000 at 0, 0 on display 0", false},
        {"wide x tall at 0, 0 on display 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::WindowPlace got = place;
        EXPECT_EQ(platform::parseWindowPlace(c.text, got), c.ok);
        if (!c.ok) {
            EXPECT_EQ(got, place) << "a refused text changed the place";
        }
    }
}

// Only what differs, one line per setting or binding, each as the file writes it.
TEST(SettingsWriter, TheLinesOfAChangeAreThoseThatDiffer) {
    const Settings before;
    EXPECT_TRUE(platform::changedLines(before, before).empty());
    Settings after;
    after.volume = 40;
    after.aspect = true;
    keysOf(after, Binding::F5) = {SDL_SCANCODE_SPACE, SDL_SCANCODE_F5};
    padOf(after, Binding::Help) = {{PadInput::AxisMinus, SDL_CONTROLLER_AXIS_RIGHTY}};
    keysOf(after, Binding::Mute).clear();
    after.window = {true, 800, 500, 10, 20, 0};
    const std::vector<SettingLine> expected = {
        {"display", "aspect", "yes"}, {"display", "window", "800 x 500 at 10, 20 on display 0"},
        {"sound", "volume", "40"},    {"keys", "F5", "Space, F5"},
        {"keys", "MUTE", ""},         {"controller", "HELP", "-righty"},
    };
    EXPECT_EQ(platform::changedLines(before, after), expected);
}

// The player's file keeps everything but the values that changed: comments,
// blank lines, order, unknown sections and lines, the names as written, inline
// comments, line endings.
TEST(SettingsWriter, RewritesOnlyTheLinesThatChanged) {
    const struct {
        const char* what;
        std::string text;
        std::vector<SettingLine> lines;
        std::string expected;
    } cases[] = {
        {"a value, its name as written and its inline comment kept",
         "; mine\n[sound]\n  Volume=50 ; loud enough\nmute = no\n",
         {{"sound", "volume", "70"}},
         "; mine\n[sound]\n  Volume=70 ; loud enough\nmute = no\n"},
        {"only the first of two lines, as only it is read",
         "[sound]\nvolume = 50\nvolume = 60\n",
         {{"sound", "volume", "0"}},
         "[sound]\nvolume = 0\nvolume = 60\n"},
        {"not a line of the same name in another section",
         "[video]\nvolume = 3\n[sound]\nvolume = 5\n",
         {{"sound", "volume", "9"}},
         "[video]\nvolume = 3\n[sound]\nvolume = 9\n"},
        {"a section named in another case", "[Keys]\nf5 = F5\n", {{"keys", "F5", "Space"}}, "[Keys]\nf5 = Space\n"},
        {"unbinding leaves no blank after the sign",
         "[keys]\nHELP = Insert  ; mine\n",
         {{"keys", "HELP", ""}},
         "[keys]\nHELP =  ; mine\n"},
        {"a value given to an empty line", "[keys]\nHELP =\n", {{"keys", "HELP", "F1"}}, "[keys]\nHELP = F1\n"},
        {"a line the file lacks goes at the end of its section, before the blank lines",
         "[display]\nscale = 2\n\n; sound\n[sound]\nmute = no\n",
         {{"display", "aspect", "yes"}},
         "[display]\nscale = 2\naspect = yes\n\n; sound\n[sound]\nmute = no\n"},
        {"a section the file lacks goes at its end",
         "[display]\nscale = 1",
         {{"controller", "PAUSE", "start"}, {"controller", "STOP", ""}},
         "[display]\nscale = 1\n\n[controller]\nPAUSE = start\nSTOP =\n"},
        {"an empty file", "", {{"sound", "mute", "yes"}}, "[sound]\nmute = yes\n"},
        {"Windows line endings stay",
         "[sound]\r\nvolume = 1\r\n; end\r\n",
         {{"sound", "volume", "2"}, {"sound", "mute", "yes"}},
         "[sound]\r\nvolume = 2\r\nmute = yes\r\n; end\r\n"},
        {"a byte-order mark before the first section",
         "\xEF\xBB\xBF[sound]\nvolume = 1\n",
         {{"sound", "volume", "2"}},
         "\xEF\xBB\xBF[sound]\nvolume = 2\n"},
        {"a colon for the sign", "[sound]\nvolume: 1\n", {{"sound", "volume", "3"}}, "[sound]\nvolume: 3\n"},
        {"commented-out lines are not settings",
         "[sound]\n; volume = 1\n#volume = 2\n",
         {{"sound", "volume", "3"}},
         "[sound]\nvolume = 3\n; volume = 1\n#volume = 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::rewriteSettingsText(c.text, c.lines), c.expected);
    }
}

// Whatever the player's file looked like, reading it back after the rewrite
// gives the settings as changed: a binding moved from one name to another
// included, where one of them has no line in the file yet.
TEST(SettingsWriter, TheRewrittenFileReadsBackAsTheSettingsChanged) {
    const std::string files[] = {
        platform::defaultSettingsText(),
        "",
        "; only a comment\n",
        "[keys]\nLEFT = Left, Q ; mine\n\n[sound]\nvolume = 30\n[video]\nmode = 7\n",
        "[display]\r\nscale = 3\r\n",
    };
    const std::function<void(Settings&)> changes[] = {
        [](Settings& s) { s.volume = 60; },
        [](Settings& s) { s.fullscreen = !s.fullscreen, s.mute = true; },
        // Space taken from nothing, Q from LEFT (which keeps what else it had).
        [](Settings& s) {
            keysOf(s, Binding::F5) = {SDL_SCANCODE_Q};
            auto& left = keysOf(s, Binding::Left);
            left.erase(std::remove(left.begin(), left.end(), SDL_SCANCODE_Q), left.end());
        },
        [](Settings& s) {
            padOf(s, Binding::Pause) = {{PadInput::Button, SDL_CONTROLLER_BUTTON_A}};
            padOf(s, Binding::F5) = {{PadInput::AxisPlus, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}};
        },
        [](Settings& s) { s.window = {true, 700, 450, -5, 30, 1}; },
        [](Settings& s) { s = Settings(); },
    };
    for (const std::string& file : files) {
        for (const auto& change : changes) {
            SCOPED_TRACE(file);
            Settings before = parsed(file);
            Settings after = before;
            change(after);
            const std::string rewritten = platform::rewriteSettingsText(file, platform::changedLines(before, after));
            const Settings read = parsed(rewritten);
            EXPECT_TRUE(platform::changedLines(read, after).empty()) << rewritten;
            // Every line of the old file that set nothing that changed is still there.
            std::istringstream lines(file);
            for (std::string line; std::getline(lines, line);)
                if (line.find('=') == std::string::npos) {
                    EXPECT_NE(rewritten.find(line), std::string::npos) << line;
                }
        }
    }
}

class SettingsWriterOnDisk : public ExecutableRun {};

// Each change reaches the file with only its lines rewritten; a file removed
// meanwhile comes back as the first run writes it, with the change; a file
// that cannot be saved is said so, and the old one stays.
TEST_F(SettingsWriterOnDisk, SavesEachChangeIntoThePlayersFile) {
    const fs::path file = dir / "mine.ini";
    const std::string mine = "; my settings\n[sound]\nvolume = 50 ; not too loud\n\n[keys]\nF5 = Space\n";
    std::ofstream(file) << mine;
    Settings settings = parsed(mine);
    {
        platform::SettingsWriter writer(file.string(), settings);
        settings.volume = 60;
        writer.save(settings);
        writer.flush();
        EXPECT_EQ(read(file), "; my settings\n[sound]\nvolume = 60 ; not too loud\n\n[keys]\nF5 = Space\n");
        EXPECT_EQ(writer.takeProblem(), "");

        // Several changes at once, the last of them kept.
        for (int v = 0; v <= 100; v += 10) {
            settings.volume = v;
            writer.save(settings);
        }
        settings.mute = true;
        writer.save(settings);
        writer.flush();
        EXPECT_EQ(read(file),
                  "; my settings\n[sound]\nvolume = 100 ; not too loud\nmute = yes\n\n[keys]\nF5 = Space\n");

        fs::remove(file);
        keysOf(settings, Binding::F5) = {SDL_SCANCODE_F5};
        writer.save(settings);
        writer.flush();
        EXPECT_TRUE(platform::changedLines(parsed(read(file)), settings).empty()) << read(file);
        EXPECT_NE(read(file).find("; PUFFY_WORLD settings"), std::string::npos);
    }
    // Only the file itself in the folder: no temporary file left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "data") names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"mine.ini"});

    const fs::path nowhere = dir / "no such folder" / "x.ini";
    platform::SettingsWriter writer(nowhere.string(), Settings());
    Settings changed;
    changed.volume = 10;
    writer.save(changed);
    writer.flush();
    EXPECT_NE(writer.takeProblem(), "");
    EXPECT_EQ(writer.takeProblem(), "") << "a problem is told once";
    EXPECT_FALSE(fs::exists(nowhere));
}

// A file the reader refuses (too big to be a settings file, or no text at all)
// is not written into either: the save says why, and the file stays as it was.
TEST_F(SettingsWriterOnDisk, AFileTheReaderRefusesIsLeftAsItIs) {
    const struct {
        const char* what;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"over the reader's bound", "[sound]\nvolume = 50\n" + std::string(platform::LONGEST_SETTINGS, ';'),
         "the file is too big"},
        {"not text", std::string("[sound]\nvolume = 50\n\0\x01\x02", 23), "not a settings file: it holds a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "odd.ini";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        platform::SettingsWriter writer(file.string(), Settings());
        Settings changed;
        changed.volume = 10;
        writer.save(changed);
        writer.flush();
        EXPECT_EQ(writer.takeProblem(), c.problem);
        EXPECT_TRUE(read(file) == c.bytes) << "the file was written into";
    }
}

// The writer's last change is saved when it goes, even one asked for just before.
TEST_F(SettingsWriterOnDisk, TheLastChangeIsSavedWhenTheWriterGoes) {
    const fs::path file = dir / "last.ini";
    std::ofstream(file) << "[sound]\nvolume = 5\n";
    Settings settings = parsed("[sound]\nvolume = 5\n");
    {
        platform::SettingsWriter writer(file.string(), settings);
        settings.volume = 95;
        writer.save(settings);
    }
    EXPECT_EQ(read(file), "[sound]\nvolume = 95\n");
}
