// SPDX-License-Identifier: GPL-3.0-or-later
// Replays in a window beside their script and as a timedemo, on a virtual X
// server: the script's shots show what the recorded run showed at their times,
// and a timedemo ends as the headless one does, its pictures a refresh apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "window_run.h"

namespace fs = std::filesystem;

using WindowReplay = WindowRun;

namespace {

// The title stays as it is from half a second to the first RETURN at 2.5 s,
// so a window's shot at 1.5 s may come a little late or early and still be it.
const char* const SHORT_RUN = "wait 1.5\nshot @rec_title.png\nwait 1\npress RETURN\nwait 1.5\n";

std::string withFolder(std::string script, const fs::path& dir) {
    for (std::size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, dir.string() + "/");
    return script;
}

}  // namespace

TEST_F(WindowReplay, AScriptBesideAReplayInAWindowTakesItsShotsAtTheirTimes) {
    std::ofstream(dir / "run.txt") << withFolder(SHORT_RUN, dir);
    ASSERT_EQ(runHeadless("--script run.txt --data-dir data --date 2026-12-21 --record run.replay "
                          "--final-shot rec_final.png"),
              0)
        << readBytes(dir / "out.txt");
    std::ofstream(dir / "shots.txt") << withFolder("wait 1.5\nshot @play_title.png\ntext @play_title.txt\n", dir);
    EXPECT_EQ(runInWindow({"--replay", "run.replay", "--script", "shots.txt", "--final-shot", "play_final.png"}), 0);
    ASSERT_FALSE(readBytes(dir / "rec_title.png").empty());
    EXPECT_EQ(readBytes(dir / "play_title.png"), readBytes(dir / "rec_title.png"));
    EXPECT_NE(readBytes(dir / "play_title.txt").find("ＰＵＦＦＹ"), std::string::npos);
    EXPECT_EQ(readBytes(dir / "play_final.png"), readBytes(dir / "rec_final.png"));
}

// The shipped replay lasts 157 s: paced, it could not end within the time
// allowed here. Its line is the headless timedemo's but for the speed, and the
// timing log's pictures were sent at least one refresh apart, the last (the
// final picture) aside.
TEST_F(WindowReplay, ATimedemoInAWindowEndsAsTheHeadlessOneWithAPictureAtMostOnceARefresh) {
    const std::string replay = (fs::path(PUFFY_SOURCE_DIR) / "replays" / "whole_game.replay").string();
    ASSERT_EQ(runHeadless("--replay '" + replay + "' --timedemo"), 0);
    const std::string headless = readBytes(dir / "out.txt");
    ASSERT_NE(headless.find(" sha256 "), std::string::npos) << headless;

    WindowLaunch how;
    how.errors = "err.txt";
    how.environment = [] {
        const int out = open("window.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
    };
    const pid_t pid = start({"--replay", replay, "--timedemo", "--timing-log", "t.log"}, how);
    ASSERT_EQ(finish(pid, 60), 0) << readBytes(dir / "err.txt");
    const std::string window = readBytes(dir / "window.txt");
    ASSERT_NE(window.find(" sha256 "), std::string::npos) << window;
    EXPECT_EQ(window.substr(window.find(" sha256 ")), headless.substr(headless.find(" sha256 ")));
    // The same play and frames: "timedemo: 157.1 s of play" and "4947 frames".
    EXPECT_EQ(window.substr(0, window.find(" in ")), headless.substr(0, headless.find(" in ")));
    EXPECT_EQ(window.substr(window.find("), ")), headless.substr(headless.find("), ")));

    std::istringstream log(readBytes(dir / "t.log"));
    int64_t interval = 0;
    std::vector<int64_t> presents;
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "refresh_interval") fields >> interval;
        if (kind == "present") presents.emplace_back(), fields >> presents.back();
    }
    ASSERT_GT(interval, 0);
    ASSERT_GE(presents.size(), 2u);
    for (std::size_t i = 1; i + 1 < presents.size(); ++i)
        EXPECT_GE(presents[i] - presents[i - 1], interval) << "picture " << i;
}
