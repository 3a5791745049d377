// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a window, driven by keys as a player presses them: a run
// recorded across pauses plays back exactly and its file shows no trace of
// them; the volume and mute keys are kept in the settings file the run read,
// with the player's own lines as they were, and a scripted run keeps nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts/settings.h"
#include "window_run.h"

namespace fs = std::filesystem;

using WindowHost = WindowRun;

namespace {

// The millisecond of each picture check of a replay file, in order.
std::vector<int64_t> checkTimes(const std::string& replay) {
    std::vector<int64_t> times;
    std::istringstream lines(replay);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("check ", 0) != 0) continue;
        std::istringstream fields(line.substr(6));
        uint64_t poll = 0;
        int64_t millis = 0;
        fields >> poll >> millis;
        times.push_back(millis);
    }
    return times;
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

// Paused twice, on a menu and in play, for seconds each: played back headless
// the recording ends on the same screen, text and files, and its picture
// checks follow each other a second apart of the game's clock as always.
TEST_F(WindowHost, ARunRecordedAcrossPausesPlaysBackExactlyAndShowsNoTraceOfThem) {
    XTestKeyboard keyboard(displayName());
    if (!keyboard.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 1\npress RIGHT\nwait 0.3\n"
                                      "press RETURN\nwait 2\npress LEFT\nwait 0.4\npress F5\nwait 2\npress STOP\nwait "
                                      "1\n";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start({"--script", "run.txt", "--data-dir", "data", "--date", "2026-12-21", "--record",
                             "paused.replay", "--final-shot", "window.png", "--final-text", "window.txt"});
    ASSERT_GT(pid, 0);
    // The window lies in the middle of the screen; without a window manager keys go where the pointer is.
    keyboard.pointAt(640, 512);
    sleepSeconds(1.5);
    keyboard.press("Pause");  // on the title
    sleepSeconds(2);
    keyboard.press("Pause");
    sleepSeconds(6);
    keyboard.press("Pause");  // in play
    sleepSeconds(2);
    keyboard.press("Pause");
    ASSERT_EQ(finish(pid, 120), 0);
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::string replay = readBytes(dir / "paused.replay");
    const std::vector<int64_t> checks = checkTimes(replay);
    ASSERT_GT(checks.size(), 8u) << replay.substr(0, 400);
    int64_t widest = 0;
    for (std::size_t i = 1; i < checks.size(); ++i) widest = std::max(widest, checks[i] - checks[i - 1]);
    EXPECT_LT(widest, 1500) << "a pause shows in the recording's clock";
    // The pauses happened: the run took about four seconds longer than the game's clock says.
    EXPECT_GT(real - static_cast<double>(checks.back()) / 1000, 3.5);

    fs::create_directory(dir / "again");
    EXPECT_EQ(runHeadless("--replay paused.replay --data-dir again --final-shot again.png --final-text again.txt"), 0)
        << readBytes(dir / "out.txt");
    EXPECT_EQ(readBytes(dir / "again.png"), readBytes(dir / "window.png"));
    EXPECT_EQ(readBytes(dir / "again.txt"), readBytes(dir / "window.txt"));
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        EXPECT_EQ(readBytes(dir / "again" / name), readBytes(dir / "data" / name)) << name;
}

// The volume and mute keys change the file the run read: only their lines,
// the player's comments, order and unknown lines as they were; --settings
// FILE is changed instead of the data folder's; a scripted run changes nothing.
TEST_F(WindowHost, TheVolumeAndMuteKeysAreKeptInTheFileTheRunRead) {
    XTestKeyboard keyboard(displayName());
    if (!keyboard.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    const std::string mine = "; my own\n[sound]\nvolume = 70 ; quiet\n\n[keys]\nHELP = Insert\n[mine]\nfoo = bar\n";
    const std::string kept =
        "; my own\n[sound]\nvolume = 60 ; quiet\nmute = yes\n\n[keys]\nHELP = Insert\n[mine]\nfoo = bar\n";
    const struct {
        const char* what;
        std::vector<std::string> options;
        const char* file;  // the settings file, in the run folder
        bool keeps;
    } cases[] = {
        {"the data folder's", {"--data-dir", "data"}, "data/puffy_world.ini", true},
        {"another file", {"--data-dir", "data", "--settings", "other.ini"}, "other.ini", true},
        {"a scripted run", {"--data-dir", "data", "--script", "run.txt"}, "data/puffy_world.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(freshRunFolder());
        std::ofstream(dir / "run.txt") << "wait 60\n";
        std::ofstream(dir / c.file) << mine;
        WindowLaunch how;
        how.errors = "err.txt";
        const pid_t pid = start(c.options, how);
        ASSERT_GT(pid, 0);
        keyboard.pointAt(640, 512);
        sleepSeconds(1.5);
        keyboard.press("minus");
        keyboard.press("m");
        sleepSeconds(0.5);
        EXPECT_EQ(stop(pid, 30), 0);
        EXPECT_NE(readBytes(dir / "err.txt").find("volume 60 (muted)"), std::string::npos)
            << readBytes(dir / "err.txt");
        EXPECT_EQ(readBytes(dir / c.file), c.keeps ? kept : mine);
        if (std::string(c.file) == "other.ini") {
            EXPECT_FALSE(fs::exists(dir / "data" / platform::SETTINGS_FILE_NAME)) << "the data folder's was written";
        }
    }
}

// Lines of the settings file that cannot be used: the terminal names each, the
// window the first of them and, on a line of its own, that there are more.
TEST_F(WindowHost, TheWindowTellsOfTheFirstBadSettingsLineAndSendsToTheTerminalForTheRest) {
    XTestKeyboard screen(displayName());
    if (!screen.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    const struct {
        const char* what;
        const char* file;
        int lines;  // message lines expected over the picture
    } cases[] = {
        {"none", "[sound]\nvolume = 50\n", 0},
        {"one", "[sound]\nvolume = loud\n", 1},
        {"three", "[sound]\nvolume = loud\n[keys]\nJUMP = Space\nnot a setting\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(freshRunFolder());
        std::ofstream(dir / "mine.ini") << c.file;
        std::ofstream(dir / "run.txt") << "wait 60\n";
        WindowLaunch how;
        how.errors = "err.txt";
        const pid_t pid = start({"--data-dir", "data", "--settings", "mine.ini", "--script", "run.txt"}, how);
        ASSERT_GT(pid, 0);
        sleepSeconds(1);
        // The messages' yellow, line by line, in the window's top left corner (the window: 1280 x 800 at 0, 112).
        int shown = 0;
        for (int line = 0; line < 3; ++line) {
            const std::vector<uint32_t> dots = screen.grab(0, 112 + 8 + 44 * line, 900,
                                                           36);  // short of the title's version
            shown += std::count(dots.begin(), dots.end(), 0xFFFF00u) > 100;
        }
        EXPECT_EQ(shown, c.lines);
        stop(pid, 30);
        const std::string errors = readBytes(dir / "err.txt");
        EXPECT_EQ(static_cast<int>(std::count(errors.begin(), errors.end(), '\n')),
                  std::string(c.what) == "three" ? 3 : c.lines)
            << errors;
    }
}
