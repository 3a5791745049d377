// SPDX-License-Identifier: GPL-3.0-or-later
// --script with --replay: the script's shots and texts at their times in the
// playback, the same pictures the recorded run showed then; a script that
// presses keys is refused, since the replay brings its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "executable_run.h"

namespace fs = std::filesystem;

namespace {

class ReplayScript : public ExecutableRun {
protected:
    // A short run through the title, the instructions and the level select
    // into a game, with pictures and texts taken on the way and on the final
    // screen; the "@" of `script` become "rec" or "play".
    static std::string withShots(const std::string& prefix, bool presses) {
        const std::string p = "@/" + prefix;
        std::string s = "wait 1.5\nshot " + p + "_title.png\nwait 1\n";
        s += presses ? "press RETURN\n" : "";
        s += "wait 3\nshot " + p + "_instructions.png\ntext " + p + "_instructions.txt\n";
        s += presses ? "press RETURN\nwait 1.5\npress RETURN\n" : "wait 1.5\n";
        s += "wait 2.25\nshot " + p + "_play.png\n";
        s += presses ? "press STOP\n" : "";
        // After the closing screen, on the final screen.
        s += "wait 60\nshot " + p + "_end.png\ntext " + p + "_end.txt\n";
        return s;
    }
};

}  // namespace

TEST_F(ReplayScript, TheScriptsShotsAndTextsShowWhatTheRecordedRunShowedAtTheirTimes) {
    ASSERT_EQ(runScript(withShots("rec", true), "--date 2026-12-21 --record run.replay --final-shot rec_final.png"), 0)
        << read("out.txt");
    std::ofstream(dir / "play.txt") << [&] {
        std::string s = withShots("play", false);
        for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir.string());
        return s;
    }();
    ASSERT_EQ(runCommand("--headless --replay run.replay --script play.txt --final-shot play_final.png"), 0)
        << read("out.txt");
    for (const char* name : {"title.png", "instructions.png", "instructions.txt", "play.png", "end.png", "end.txt"}) {
        SCOPED_TRACE(name);
        const std::string recorded = read(std::string("rec_") + name);
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(read(std::string("play_") + name), recorded);
    }
    // Different screens, so that a shot taken at the wrong moment shows.
    EXPECT_NE(read("rec_title.png"), read("rec_instructions.png"));
    EXPECT_NE(read("rec_instructions.png"), read("rec_play.png"));
    EXPECT_EQ(read("play_final.png"), read("rec_final.png"));
}

// The playback goes on to its recorded end however short the script is.
TEST_F(ReplayScript, AScriptThatRunsOutFirstLeavesThePlaybackToItsEnd) {
    ASSERT_EQ(runScript(withShots("rec", true), "--date 2026-12-21 --record run.replay --final-text rec_final.txt"), 0)
        << read("out.txt");
    std::ofstream(dir / "short.txt") << "wait 1\ntext early.txt\n";
    ASSERT_EQ(runCommand("--headless --replay run.replay --script short.txt --final-text play_final.txt"), 0)
        << read("out.txt");
    EXPECT_FALSE(read("early.txt").empty());
    EXPECT_EQ(read("play_final.txt"), read("rec_final.txt"));
    EXPECT_NE(read("early.txt"), read("rec_final.txt"));
}

TEST_F(ReplayScript, AScriptThatPressesKeysIsRefusedBeforeAnythingRuns) {
    ASSERT_EQ(runScript(withShots("rec", true), "--date 2026-12-21 --record run.replay"), 0) << read("out.txt");
    std::ofstream(dir / "keys.txt") << "wait 1\nshot early.png\n\npress RETURN\n";
    EXPECT_EQ(runCommand("--headless --replay run.replay --script keys.txt --final-shot final.png"), 2);
    EXPECT_EQ(read("out.txt"),
              "puffy_world: keys.txt: line 4: a replay brings its own keys: with --replay a script only waits, takes "
              "shots and writes texts\n");
    EXPECT_FALSE(fs::exists(dir / "early.png"));
    EXPECT_FALSE(fs::exists(dir / "final.png"));
}
