// SPDX-License-Identifier: GPL-3.0-or-later
// A whole run through every menu, a game, the name entry and the table, played
// in a window: every picture the window shows is one the headless host shows
// at a wait of the same run (a key loop's read, a pass of the delay loop, a
// tone), never a picture half way through a redraw.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/hosts/headless_host.h"
#include "platform/hosts/run_sequence.h"
#include "platform/hosts/script.h"
#include "platform/replay.h"
#include "platform/shown_screen.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "program/program.h"
#include "shared/state.h"
#include "window_host_fixture.h"

namespace {

// The headless host, noting the picture at every wait of the program. The
// machine moves no clock of it and counts no pass at once, so each wait is
// one it is told of.
class WaitingPictures : public platform::HeadlessHost {
public:
    WaitingPictures() : HeadlessHost("2026-12-21") { pacedByMachine = false; }
    void pace(int64_t micros) override {
        seen.insert(platform::shownPictureHash());
        HeadlessHost::pace(micros);
    }
    void paceBusy(int64_t micros) override { HeadlessHost::pace(micros); }
    void sleepUntil(int64_t when) override {
        seen.insert(platform::shownPictureHash());
        HeadlessHost::sleepUntil(when);
    }
    int64_t pollQuietUntil() override { return INT64_MIN; }
    std::set<uint64_t> seen;
};

// Title, instructions, the speed select, the level select, a game of pairs
// moved, turned and dropped until the well is full, the name entry (BAZ), the
// table, the play-again prompt left with ESC and the ending.
std::string wholeRunScript() {
    std::string s =
        "wait 2.5\npress RETURN\nwait 1\npress ESC\nwait 0.5\npress LEFT\nwait 0.3\npress RIGHT\n"
        "wait 0.3\npress RETURN\nwait 1\npress LEFT\nwait 0.3\npress RIGHT\nwait 0.3\npress RIGHT\n"
        "wait 0.3\npress RETURN\nwait 1\n";
    for (int pair = 0; pair < 16; ++pair) {
        const int moves = pair % 5 - 2;
        for (int i = 0; i < (moves < 0 ? -moves : moves); ++i)
            s += moves < 0 ? "press LEFT\nwait 0.15\n" : "press RIGHT\nwait 0.15\n";
        if (pair % 3 == 0) s += "press F5\nwait 0.15\n";
        s += "press DOWN\nwait 0.5\n";
    }
    for (int i = 0; i < 40; ++i) s += "press DOWN\nwait 0.3\n";
    s += "wait 12\npress RETURN\nwait 1\npress RIGHT\nwait 0.3\npress RETURN\nwait 0.6\npress LEFT\nwait 0.3\n"
         "press RETURN\nwait 0.6\npress LEFT\nwait 0.3\npress LEFT\nwait 0.3\npress LEFT\nwait 0.3\npress RETURN\n"
         "wait 0.6\npress RIGHT\nwait 0.3\npress ESC\nwait 1.5\npress SPACE\nwait 1.5\npress ESC\nwait 3\n";
    return s;
}

class WindowPictures : public WindowHostInProcess {
protected:
    std::filesystem::path oldDir_;

    void SetUp() override {
        WindowHostInProcess::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        oldDir_ = std::filesystem::current_path();
    }
    void TearDown() override {
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
        WindowHostInProcess::TearDown();
    }
    // A fresh copy of the shipped data files, in the current folder from now on.
    void freshDataFolder() {
        std::filesystem::path dir;
        ASSERT_TRUE(runFolders.make(dir));
        std::filesystem::current_path(dir / "data");
    }
    // The program from a fresh machine on `host` until it ends; how it ended.
    static std::string runProgramOn(platform::Host& runHost, const std::function<void()>& start) {
        platform::setHost(&runHost);
        platform::resetMachine();
        game::clearVariables();
        start();
        try {
            game::runProgramForever();
        } catch (const platform::ProgramEnd& end) {
            return platform::endHow(end.reason);
        } catch (const platform::ProgramError& e) {
            return "error: " + e.message;
        }
        return "returned";
    }
};

}  // namespace

TEST_F(WindowPictures, EveryPictureShownInAWholeRunIsOneTheProgramWaitedOn) {
    std::vector<platform::ScriptCommand> script;
    std::string error;
    ASSERT_TRUE(platform::parseScript(wholeRunScript(), script, error)) << error;

    freshDataFolder();
    WaitingPictures headless;
    headless.keepTones(false);
    const std::string how = runProgramOn(headless, [&] {
        headless.setScript(script);
        platform::startRecording(false);
    });
    ASSERT_EQ(how, "program") << "the run did not reach the ending";
    ASSERT_NE(platform::textDumpUtf8().find("ＴＨＡＮＫ"), std::string::npos);
    std::ifstream file("PUFFY_W.DAT", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_NE(table.find(platform::sj("ＢＡＺ")), std::string::npos) << "the name was not entered";
    const platform::Replay recorded = platform::finishRecording(how);
    ASSERT_GT(headless.seen.size(), 30u);

    // The same run, key for key and wait for wait, in the window.
    freshDataFolder();
    std::vector<uint64_t> shown;
    host->logPresents(&shown);
    const std::string windowHow = runProgramOn(*host, [&] { platform::startPlayback(recorded, false); });
    host->logPresents(nullptr);
    EXPECT_EQ(platform::finishPlayback(windowHow), "") << "the window played another run";
    EXPECT_EQ(windowHow, "program");

    std::vector<std::size_t> strays;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (!headless.seen.count(shown[i])) strays.push_back(i);
    const std::set<uint64_t> distinct(shown.begin(), shown.end());
    EXPECT_GT(shown.size(), 100u);
    EXPECT_GT(distinct.size(), 50u) << "the run showed too few pictures to say anything";
    EXPECT_TRUE(strays.empty()) << strays.size() << " of " << shown.size()
                                << " presents showed a picture the program never waited on, the first of them present "
                                   "number "
                                << (strays.empty() ? 0 : strays.front() + 1);
}
