// SPDX-License-Identifier: GPL-3.0-or-later
// The replay viewer: the replay's timeline from its own records, and the real
// program playing replays in a window driven by keys as a player presses
// them: paused, stepped, played faster, jumped forward and back, and still
// ending on the recorded final picture and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts/replay_viewer.h"
#include "platform/replay_format.h"
#include "window_run.h"

namespace fs = std::filesystem;

namespace {

platform::Replay withChecks(const std::vector<std::pair<uint64_t, uint64_t>>& checks, uint64_t endPoll) {
    platform::Replay replay;
    for (const auto& [poll, millis] : checks) {
        platform::ReplayEvent e;
        e.kind = platform::ReplayEvent::Check;
        e.poll = poll;
        e.millis = millis;
        replay.events.push_back(e);
        platform::ReplayEvent key;
        key.kind = platform::ReplayEvent::Key;
        key.poll = poll + 1;
        replay.events.push_back(key);  // other events tell no time
    }
    replay.end.poll = endPoll;
    return replay;
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

// Between two checks the time goes evenly; after the last it goes on at the
// pace before it, for at most a second; the way back finds the poll point.
TEST(ReplayTimeline, PollPointsAndTimesFromTheChecks) {
    const platform::ReplayTimeline timeline(withChecks({{1, 0}, {1000, 1000}, {3000, 2000}, {3100, 3000}}, 3200));
    EXPECT_EQ(timeline.length(), 3000 + 1000) << "100 polls after the last check at 10 ms each, at most a second";
    const struct {
        uint64_t poll;
        int64_t millis;
    } cases[] = {{0, 0},       {1, 0},       {500, 499},   {1000, 1000}, {2000, 1500},
                 {3000, 2000}, {3050, 2500}, {3200, 4000}, {9999, 4000}};
    for (const auto& c : cases) EXPECT_EQ(timeline.millisAt(c.poll), c.millis) << c.poll;
    // The first poll point at or after a time: no later than the next one.
    for (int64_t millis : {0, 499, 1000, 1500, 2500, 3999}) {
        const uint64_t poll = timeline.pollAt(millis);
        EXPECT_GE(timeline.millisAt(poll), millis);
        EXPECT_LT(timeline.millisAt(poll - (poll > 0)), std::max<int64_t>(millis, 1)) << millis;
    }
    EXPECT_EQ(timeline.pollAt(-5), 0u);
    EXPECT_EQ(timeline.pollAt(100000), 3200u);

    const platform::ReplayTimeline bare(withChecks({}, 500));
    EXPECT_EQ(bare.length(), 0);
    EXPECT_EQ(bare.pollAt(100), 500u);
    EXPECT_EQ(platform::clockText(65000), "1:05");
    EXPECT_EQ(platform::clockText(3723000), "1:02:03");
}

using WindowHost = WindowRun;

// The example replay in a window: "replay" with its name in the title; two
// jumps forward; a pause that holds the picture still, with the bar; steps
// that each move it on; a jump back while paused; then as fast as it goes to
// the end, which is the recorded one: the playback matches (status 0) and the
// final picture and text are those of the replay played headless.
TEST_F(WindowHost, AReplayCanBePausedSteppedJumpedBothWaysAndPlayedFastToItsRecordedEnd) {
    XTestKeyboard keyboard(displayName());
    if (!keyboard.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    const std::string replay = (fs::path(PUFFY_SOURCE_DIR) / "replays" / "whole_game.replay").string();
    // Each with a data folder of its own, to compare the files the replay leaves there.
    fs::create_directory(dir / "headless");
    fs::create_directory(dir / "window");
    ASSERT_EQ(runHeadless("--replay '" + replay +
                          "' --data-dir headless --final-shot headless.png --final-text headless.txt"),
              0);
    const auto started = std::chrono::steady_clock::now();
    WindowLaunch how;
    how.errors = "err.txt";
    const pid_t pid =
        start({"--replay", replay, "--data-dir", "window", "--final-shot", "window.png", "--final-text", "window.txt"},
              how);
    ASSERT_GT(pid, 0);
    keyboard.pointAt(640, 512);
    sleepSeconds(1.5);
    const std::vector<std::string> titles = keyboard.windowTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "PUFFY_WORLD - replay whole_game.replay"), titles.end());

    // The window's 1280 x 800 lie in the middle of the 1280 x 1024 screen.
    auto well = [&] { return keyboard.grab(0, 112, 1280, 720); };
    auto bar = [&] {
        const std::vector<uint32_t> dots = keyboard.grab(0, 112 + 760, 1280, 40);
        return std::count(dots.begin(), dots.end(), 0x00FFFFu);
    };
    // A key pressed again at once reads as the desktop's key repeat, which the viewer leaves alone.
    auto press = [&](const char* key) {
        keyboard.press(key);
        sleepSeconds(0.15);
    };
    press("Right");
    press("Right");
    sleepSeconds(1);
    press("Pause");
    sleepSeconds(0.5);
    const std::vector<uint32_t> paused = well();
    sleepSeconds(0.5);
    EXPECT_TRUE(well() == paused) << "the picture moved while paused";
    EXPECT_GT(bar(), 500) << "no bar while paused";
    std::vector<uint32_t> before = paused;
    int moved = 0;
    for (int i = 0; i < 3; ++i) {
        press("F5");
        sleepSeconds(0.4);
        const std::vector<uint32_t> after = well();
        moved += after != before;
        before = after;
    }
    EXPECT_GE(moved, 2) << "a step showed no new picture";
    press("Left");  // back to the start of the game, still paused
    sleepSeconds(2);
    const std::vector<uint32_t> back = well();
    sleepSeconds(0.5);
    EXPECT_TRUE(well() == back) << "a jump made while paused should arrive paused";
    press("Pause");
    for (int i = 0; i < 3; ++i) press("Up");
    // The final screen waits for a key.
    for (int i = 0; i < 300 && !fs::exists(dir / "window.png"); ++i) sleepSeconds(0.1);
    sleepSeconds(0.5);
    keyboard.press("Return");
    EXPECT_EQ(finish(pid, 60), 0) << readBytes(dir / "err.txt");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 60)
        << "157 seconds of play should go by far faster";
    EXPECT_EQ(readBytes(dir / "window.png"), readBytes(dir / "headless.png"));
    EXPECT_EQ(readBytes(dir / "window.txt"), readBytes(dir / "headless.txt"));
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        EXPECT_EQ(readBytes(dir / "window" / name), readBytes(dir / "headless" / name)) << name;
    EXPECT_NE(readBytes(dir / "window" / "PUFFY_W.DAT"), readBytes(fs::path(PUFFY_SOURCE_DIR) / "data" / "PUFFY_W.DAT"))
        << "the game's table was saved at its end";
}

// Played at 2x and 4x, a replay takes half and a quarter of its length.
TEST_F(WindowHost, AReplayPlaysAtTwiceAndFourTimesItsPace) {
    XTestKeyboard keyboard(displayName());
    if (!keyboard.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 1\npress RETURN\nwait 2\n"
                                      "press LEFT\nwait 1\npress F5\nwait 2.5\n";
    ASSERT_EQ(runHeadless("--script run.txt --data-dir data --date 2026-12-21 --record run.replay "
                          "--final-shot headless.png"),
              0)
        << readBytes(dir / "out.txt");
    constexpr double LENGTH = 12;
    for (const int ups : {1, 2}) {
        SCOPED_TRACE(ups == 1 ? "2x" : "4x");
        fs::remove(dir / "window.png");
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = start({"--replay", "run.replay", "--final-shot", "window.png"});
        ASSERT_GT(pid, 0);
        keyboard.pointAt(640, 512);
        sleepSeconds(0.4);
        for (int i = 0; i < ups; ++i) {
            keyboard.press("Up");
            sleepSeconds(0.1);  // or it reads as the desktop's key repeat
        }
        // The recording ended where its script ran out: the playback ends there, no final screen to hold.
        EXPECT_EQ(finish(pid, 60), 0);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double expected = 0.5 + (LENGTH - 0.5) / (ups == 1 ? 2 : 4);
        EXPECT_NEAR(took, expected, 1.5);
        EXPECT_EQ(readBytes(dir / "window.png"), readBytes(dir / "headless.png"));
    }
}

// A jump back plays the replay again from its start in a fresh temporary
// folder, while a script beside it goes on on the window's clock: its text
// falls due after the jump and is written, its end does not end the playback,
// the playback still ends on the recorded final picture, and no folder is left.
TEST_F(WindowHost, AJumpBackKeepsTheScriptGoingAndLeavesNoFolderBehind) {
    XTestKeyboard keyboard(displayName());
    if (!keyboard.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 1\npress RETURN\nwait 2\n"
                                      "press LEFT\nwait 1\npress F5\nwait 2.5\n";
    ASSERT_EQ(runHeadless("--script run.txt --data-dir data --date 2026-12-21 --record run.replay "
                          "--final-shot headless.png"),
              0)
        << readBytes(dir / "out.txt");
    constexpr double LENGTH = 12, JUMP_AT = 4;
    std::ofstream(dir / "later.txt") << "wait 8\ntext later.txt.out\n";
    const fs::path temporary = dir / "tmp";
    fs::create_directory(temporary);
    WindowLaunch how;
    how.errors = "err.txt";
    how.environment = [temporary] { setenv("TMPDIR", temporary.c_str(), 1); };
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start({"--replay", "run.replay", "--script", "later.txt", "--final-shot", "window.png"}, how);
    ASSERT_GT(pid, 0);
    keyboard.pointAt(640, 512);
    sleepSeconds(JUMP_AT);
    EXPECT_FALSE(fs::is_empty(temporary)) << "the playback runs in a folder of its own";
    EXPECT_FALSE(fs::exists(dir / "later.txt.out")) << "the script's text came early";
    keyboard.press("Left");  // back to the start
    EXPECT_EQ(finish(pid, 60), 0) << readBytes(dir / "err.txt");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(took, LENGTH + JUMP_AT - 1) << "the jump back should have played the replay again";
    EXPECT_FALSE(readBytes(dir / "later.txt.out").empty()) << "the script's text, due after the jump back";
    EXPECT_EQ(readBytes(dir / "window.png"), readBytes(dir / "headless.png"));
    EXPECT_TRUE(fs::is_empty(temporary));
}
