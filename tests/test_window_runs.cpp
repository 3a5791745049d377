// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a window on a virtual X server, in a process of its
// own: scripted runs, recordings played back in a window and headless, the
// timing log, the choice of renderer, and the settings file of a first run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts/settings.h"
#include "window_run.h"

namespace fs = std::filesystem;

// These runs test the window host from outside.
using WindowHost = WindowRun;

namespace {

uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The OpenGL libraries (and the processor-drawn drivers behind them) mapped into process `pid`.
std::vector<std::string> openGlMapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string name = line.substr(slash + 1);
        for (const char* gl : {"libGL", "libEGL", "libOpenGL", "_dri.so", "libgallium", "libLLVM", "libglapi"})
            if (name.find(gl) != std::string::npos && std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
    }
    return found;
}

}  // namespace

// The real program in a window: the script's commands run on the real clock,
// relative paths are the caller's, and it ends with status 0 both when the
// script runs out and when the program ends first (the closing screen is
// held, and the rest of the script still runs on it).
TEST_F(WindowHost, RunsTheProgramInAWindowUnderAScript) {
    struct Case {
        const char* what;
        const char* script;
        bool display;  // started with a display to open the window on
        int status;
        const char* png;   // expected 640 x 400 screenshot, or nullptr
        const char* text;  // expected text dump, or nullptr
    };
    const Case cases[] = {
        {"the script runs out", "wait 0.5\nshot shots/running.png\nwait 0.2\n", true, 0, "shots/running.png", nullptr},
        {"the program ends first", "wait 0.5\npress STOP\nwait 0.5\ntext ending.txt\nshot ending.png\n", true, 0,
         "ending.png", "ending.txt"},
        // Not a game running unseen in memory: an error, and nothing written.
        {"no display to open a window on", "wait 0.5\nshot never.png\n", false, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(freshRunFolder());
        fs::create_directories(dir / "shots");
        std::ofstream(dir / "run.txt") << c.script;

        WindowLaunch how;
        how.display = c.display;
        const pid_t pid = start({"--script", "run.txt", "--data-dir", "data", "--date", "2026-12-21"}, how);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(finish(pid, 60), c.status);
        if (!c.display) {
            EXPECT_FALSE(fs::exists(dir / "never.png"));
        }

        if (c.png) {
            const std::string png = readBytes(dir / c.png);
            ASSERT_GE(png.size(), 24u) << c.png << " missing or cut short";
            EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(png.substr(12, 4), "IHDR");
            EXPECT_EQ(bigEndian32(png, 16), 640u);
            EXPECT_EQ(bigEndian32(png, 20), 400u);
        }
        if (c.text) {
            const std::string text = readBytes(dir / c.text);
            const auto rows = std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n');
            EXPECT_EQ(rows, 25) << "25 rows of text";
        }
        // The data folder keeps only the data files: nothing of the script lands there.
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(dir / "data")) entries += entry.is_regular_file();
        EXPECT_EQ(entries, 2);
    }
}

// A run in a window, on the real clock, with presses over the title, the
// instructions, the speed select (which saves its setting), the level select
// and several pairs of play, then STOP: played back headless it ends on the
// same screen and text, with the same data files and the same tones (the
// playback checks every tone against the recording's hash).
TEST_F(WindowHost, ARunRecordedInAWindowPlaysBackHeadlessToTheSameEnd) {
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress ESC\nwait 1\npress LEFT\nwait 0.3\n"
                                      "press LEFT\nwait 0.3\npress RETURN\nwait 1.5\npress RIGHT\nwait 0.3\npress "
                                      "RETURN\n"
                                      "wait 2\npress LEFT\nwait 0.4\npress F5\nwait 0.5\npress DOWN\nwait 1.5\n"
                                      "press RIGHT\nwait 0.3\npress RIGHT\nwait 0.4\npress DOWN\nwait 1.5\npress F5\n"
                                      "wait 0.3\npress LEFT\nwait 0.4\npress DOWN\nwait 2\npress STOP\nwait 1\n";
    ASSERT_EQ(runInWindow({"--script", "run.txt", "--data-dir", "data", "--date", "2026-12-21", "--record",
                           "window.replay", "--final-shot", "window.png", "--final-text", "window.txt"}),
              0);
    const std::string replay = readBytes(dir / "window.replay");
    ASSERT_EQ(replay.rfind("PUFFY_WORLD replay 2\nhost window\nclock real\n", 0), 0u) << replay.substr(0, 200);
    EXPECT_NE(replay.find("\nwait "), std::string::npos) << "tone waits on a real clock are counted";
    EXPECT_NE(replay.find(" program "), std::string::npos) << "the run ended on the ending screen";
    // The speed select saved its setting: the files compared are the run's own work.
    EXPECT_NE(readBytes(dir / "data" / "PUFFY_S.DAT"), readBytes(fs::path(PUFFY_SOURCE_DIR) / "data" / "PUFFY_S.DAT"));

    fs::create_directory(dir / "again");
    EXPECT_EQ(runHeadless("--replay window.replay --data-dir again --final-shot again.png --final-text again.txt"), 0)
        << readBytes(dir / "out.txt");
    EXPECT_EQ(readBytes(dir / "again.png"), readBytes(dir / "window.png"));
    EXPECT_EQ(readBytes(dir / "again.txt"), readBytes(dir / "window.txt"));
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        EXPECT_EQ(readBytes(dir / "again" / name), readBytes(dir / "data" / name)) << name;
}

// --timing-log over the title, the level select and some play: every line in
// the order of the clock; every present at or after its due time, and after
// the picture line saying how it came about; the only wait between the two is
// the sleep to that due time, and it never ends before it; the thread's run
// and run-queue times only grow.
TEST_F(WindowHost, TheTimingLogAccountsForEveryPresentAndWait) {
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 1\npress RIGHT\nwait 0.3\n"
                                      "press LEFT\nwait 0.3\npress RETURN\nwait 2\npress STOP\nwait 0.5\n";
    ASSERT_EQ(runInWindow(
                  {"--script", "run.txt", "--data-dir", "data", "--date", "2026-12-21", "--timing-log", "timing.log"}),
              0);
    std::ifstream log(dir / "timing.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_EQ(line.rfind("clock_zero_epoch_us ", 0), 0u) << line;

    std::map<std::string, int> counts;
    long long clock = 0;                // the latest time a line was written at
    long long ran = -1, queued = -1;    // the thread's times at the last line that gave them
    bool pictureOpen = false;           // a picture line waits for its present
    std::vector<long long> sleepToDue;  // the wait after the picture line: target, returned
    // The time a line was written at comes after the one of the line before.
    auto at = [&](const std::string& where, long long t) {
        EXPECT_GE(t, clock) << where << ": out of the clock's order";
        clock = std::max(clock, t);
    };
    // The thread's times are totals so far.
    auto grows = [](const std::string& where, long long value, long long& last) {
        EXPECT_GE(value, 0) << where;
        EXPECT_GE(value, last) << where;
        last = value;
    };
    while (std::getline(log, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        ++counts[kind];
        if (kind == "refresh_interval") {
            long long interval = 0;
            in >> interval;
            EXPECT_GT(interval, 0) << line;
        } else if (kind == "wake") {
            long long target = 0, returned = 0;
            ASSERT_TRUE(in >> target >> returned) << line;
            at(line, returned);
            if (pictureOpen) {
                EXPECT_TRUE(sleepToDue.empty()) << line << ": a second wait before the present";
                sleepToDue = {target, returned};
            }
        } else if (kind == "picture") {
            long long seen = 0, meant = 0, composing = 0, composed = 0, r0 = 0, q0 = 0, r1 = 0, q1 = 0;
            std::string held;
            ASSERT_TRUE(in >> seen >> meant >> composing >> composed >> r0 >> q0 >> r1 >> q1 >> held) << line;
            EXPECT_FALSE(pictureOpen) << line << ": the picture before it was never presented";
            EXPECT_LE(seen, composing) << line;
            EXPECT_LE(composing, composed) << line;
            EXPECT_TRUE(held == "none" || held == "refresh" || held == "compare") << line;
            at(line, composed);
            grows(line, r0, ran);
            grows(line, q0, queued);
            grows(line, r1, ran);
            grows(line, q1, queued);
            pictureOpen = true;
            sleepToDue.clear();
        } else if (kind == "present") {
            long long started = 0, due = 0, r = 0, q = 0;
            ASSERT_TRUE(in >> started >> due >> r >> q) << line;
            EXPECT_GE(started, due) << line << ": shown before its due time";
            at(line, started);
            grows(line, r, ran);
            grows(line, q, queued);
            if (pictureOpen && !sleepToDue.empty()) {
                EXPECT_EQ(sleepToDue[0], due) << line << ": the wait before it was not the sleep to its due time";
                EXPECT_GE(sleepToDue[1], due) << line << ": the sleep to its due time ended before it";
            }
            pictureOpen = false;
        } else if (kind == "tone") {
            long long start = 0, end = 0;
            int frequency = 0;
            ASSERT_TRUE(in >> start >> end >> frequency) << line;
            EXPECT_LT(start, end) << line;
            EXPECT_GT(frequency, 0) << line;
        } else if (kind == "key") {
            long long t = 0;
            ASSERT_TRUE(in >> t) << line;
            at(line, t);
        } else {
            ADD_FAILURE() << "unknown line: " << line;
        }
    }
    EXPECT_FALSE(pictureOpen) << "the last picture was never presented";
    EXPECT_EQ(counts["refresh_interval"], 1);
    EXPECT_EQ(counts["key"], 6) << "the script's presses";
    EXPECT_GT(counts["tone"], 0);
    EXPECT_GT(counts["wake"], 100) << "the passes of the key loops sleep every few milliseconds";
    EXPECT_GT(counts["present"], 10);
    EXPECT_GE(counts["present"], counts["picture"]);
}

// The other way round: a headless recording played back in a window, at the
// recorded pace, polling each tone wait as often as the virtual clock did;
// it ends where the recorded script ran out, on the same screen.
TEST_F(WindowHost, AHeadlessRecordingPlaysBackInAWindowToTheSameEnd) {
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 1.5\npress RETURN\nwait 2\n"
                                      "press LEFT\nwait 0.5\npress F5\nwait 0.5\npress DOWN\nwait 2\n";
    ASSERT_EQ(runHeadless("--script run.txt --data-dir data --date 2026-12-21 --record run.replay "
                          "--final-shot headless.png --final-text headless.txt"),
              0)
        << readBytes(dir / "out.txt");
    EXPECT_EQ(runInWindow({"--replay", "run.replay", "--final-shot", "window.png", "--final-text", "window.txt"}), 0);
    EXPECT_EQ(readBytes(dir / "window.png"), readBytes(dir / "headless.png"));
    EXPECT_EQ(readBytes(dir / "window.txt"), readBytes(dir / "headless.txt"));
}

// The renderer is decided before any OpenGL is loaded: on a virtual X server
// (no direct rendering, no graphics card) the window draws in software and no
// OpenGL library is ever mapped, unless the accelerated one is asked for.
TEST_F(WindowHost, ChoosesTheRendererWithoutLoadingOpenGlWhereItWouldRunOnTheProcessor) {
    struct Case {
        const char* renderer;
        bool openGl;  // expected mapped once the first picture is up
    };
    for (const Case& c : {Case{"auto", false}, Case{"software", false}, Case{"accelerated", true}}) {
        SCOPED_TRACE(c.renderer);
        ASSERT_TRUE(freshRunFolder());
        // The shot is taken at the first poll point after the window is up; the long wait keeps it open.
        std::ofstream(dir / "run.txt") << "wait 0.3\nshot up.png\nwait 60\n";
        WindowLaunch how;
        how.errors = "err.txt";
        how.environment = [] {
            unsetenv("SDL_RENDER_DRIVER");
            // In a sanitizer build, the slow unwinder run on every allocation deadlocks
            // inside the software OpenGL's code generator as it registers its unwind tables.
            if (const char* asan = std::getenv("ASAN_OPTIONS"))
                setenv("ASAN_OPTIONS", (std::string(asan) + ":fast_unwind_on_malloc=1").c_str(), 1);
        };
        const pid_t pid = start({"--renderer", c.renderer, "--script", "run.txt", "--data-dir", "data"}, how);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 1000 && !fs::exists(dir / "up.png"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool up = fs::exists(dir / "up.png");
        const std::vector<std::string> mapped = openGlMapped(pid);
        stop(pid, 10);
        ASSERT_TRUE(up) << "the window never came up: " << readBytes(dir / "err.txt");
        if (c.openGl) {
            // Without any OpenGL on the machine the forced choice falls back, and says so.
            EXPECT_TRUE(!mapped.empty() ||
                        readBytes(dir / "err.txt").find("no accelerated renderer") != std::string::npos);
        } else {
            EXPECT_TRUE(mapped.empty()) << mapped.front() << " is mapped";
        }
    }
}

// The first run in a window on the data folder leaves the settings file there,
// commented, with the defaults; later runs never rewrite it. A scripted run
// (a test, a demo) writes none.
TEST_F(WindowHost, TheFirstRunWritesTheDefaultSettingsFileAndLaterRunsKeepIt) {
    const fs::path file = dir / "data" / platform::SETTINGS_FILE_NAME;
    // Runs the program in a window, unscripted, until the settings file is there
    // and a moment more; then closes it as the desktop would (SIGTERM is a quit).
    auto runOnce = [&] {
        WindowLaunch how;
        how.errors = "/dev/null";
        const pid_t pid = start({"--data-dir", "data"}, how);
        for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return stop(pid, 30);
    };
    EXPECT_EQ(runOnce(), 0);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readBytes(file), platform::defaultSettingsText());

    std::ofstream(file) << "[display]\nscale = 1\n";
    EXPECT_EQ(runOnce(), 0);
    EXPECT_EQ(readBytes(file), "[display]\nscale = 1\n");
}
