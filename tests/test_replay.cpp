// SPDX-License-Identifier: GPL-3.0-or-later
// Recording runs and playing them back through the real program, headless:
// the same screens, text, sound and files; a changed recording stopped where
// it first differs; damaged replay files refused before anything runs.
// g++ 12 warns at -O1 of members "maybe uninitialized" deep inside <regex>'s own
// code; the pragma covers that code only while <regex> is the first include.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <string>
#include <vector>

#include "executable_run.h"
#include "machine_fixture.h"
#include "platform/hosts/replay_run.h"
#include "platform/replay.h"
#include "platform/replay_format.h"
#include "platform/shown_screen.h"
#include "platform/text_layer.h"
#include "program/program.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace {

// Title, instructions, level select, some moves of play, then the pairs fall
// where they enter until the well is full; a name, the table, and ESC at the
// play-again prompt (the ending screen).
const char* const WHOLE_GAME =
    "wait 1\npress RETURN\nwait 2\npress RETURN\nwait 1\npress RETURN\n"
    "wait 3\npress LEFT\nwait 0.5\npress F5\nwait 2\npress RIGHT\nwait 2\npress DOWN\n"
    "wait 60\npress A\nwait 0.5\npress RETURN\nwait 0.3\npress ESC\nwait 0.5\npress X\nwait 0.5\npress ESC\nwait 10\n";

class ReplayTest : public ExecutableRun {
protected:
    // Records WHOLE_GAME in "data"; the recording's outputs are rec.*.
    void recordWholeGame() {
        ASSERT_EQ(runScript(WHOLE_GAME,
                            "--date 2026-12-21 --record rec.replay --audio-out rec.wav --final-shot rec.png "
                            "--final-text rec.txt"),
                  0)
            << read("out.txt");
    }

    // Plays `replay` back headless with further options; the exit status, stderr and stdout in `output`.
    int playBack(const std::string& replay, const std::string& options, std::string* output = nullptr) const {
        const int status = runCommand("--headless --replay " + replay + " " + options, "play.txt");
        if (output) *output = read("play.txt");
        return status;
    }

    std::vector<std::string> lines(const std::string& text) const {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
};

TEST_F(ReplayTest, AHeadlessRecordingPlaysBackToTheSameSoundScreenTextAndFilesEveryTime) {
    recordWholeGame();
    const std::string shippedTable = read(fs::path(PUFFY_SOURCE_DIR) / "data" / "PUFFY_W.DAT");
    // The run wrote its name into the table: the files compared below are the run's own work.
    ASSERT_NE(read("data/PUFFY_W.DAT"), shippedTable);
    ASSERT_GT(read("rec.wav").size(), 100000u);

    for (const char* folder : {"first", "second"}) {
        SCOPED_TRACE(folder);
        fs::create_directory(dir / folder);
        const std::string f = folder;
        std::string output;
        ASSERT_EQ(playBack("rec.replay",
                           "--data-dir " + f + " --audio-out " + f + "/a.wav --final-shot " + f +
                               "/a.png --final-text " + f + "/a.txt",
                           &output),
                  0)
            << output;
        EXPECT_EQ(read(f + "/a.wav"), read("rec.wav"));
        EXPECT_EQ(read(f + "/a.png"), read("rec.png"));
        EXPECT_EQ(read(f + "/a.txt"), read("rec.txt"));
        for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
            EXPECT_EQ(read(f + "/" + name), read(std::string("data/") + name)) << name;
    }

    // The timedemo line: the virtual length of the run, its speed, its frames
    // and a digest of its end, the same on every playback.
    std::vector<std::string> digests;
    for (int i = 0; i < 2; ++i) {
        std::string output;
        ASSERT_EQ(playBack("rec.replay", "--timedemo", &output), 0) << output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(output, m,
                                      std::regex("^timedemo: ([0-9.]+) s of play in [0-9.]+ s \\([0-9]+ times real "
                                                 "time\\), ([0-9]+) frames, sha256 ([0-9a-f]{64})\n$")))
            << output;
        EXPECT_GT(std::stod(m[1]), 60.0);
        EXPECT_GT(std::stoi(m[2]), 100);
        digests.push_back(m[3]);
    }
    EXPECT_EQ(digests[0], digests[1]);

    // Without --data-dir it runs on its copies in a folder of its own: the
    // player's files stay as they are, even when they are not the ones recorded.
    std::ofstream(dir / "data" / "PUFFY_W.DAT", std::ios::binary | std::ios::trunc) << shippedTable;
    const auto before = fs::last_write_time(dir / "data" / "PUFFY_W.DAT");
    std::string output;
    ASSERT_EQ(playBack("rec.replay", "--final-shot elsewhere.png", &output), 0) << output;
    EXPECT_EQ(read("elsewhere.png"), read("rec.png"));
    EXPECT_EQ(read("data/PUFFY_W.DAT"), shippedTable);
    EXPECT_EQ(fs::last_write_time(dir / "data" / "PUFFY_W.DAT"), before);
    EXPECT_FALSE(fs::exists(dir / "PUFFY_W.DAT"));
}

TEST_F(ReplayTest, AKeyMovedByOnePollPointIsCaughtWhereTheRunFirstDiffers) {
    recordWholeGame();
    std::vector<std::string> replay = lines(read("rec.replay"));
    // The RETURN that leaves the level select: a pass later, the game draws one
    // more random number and deals other pieces.
    int returns = 0;
    uint64_t moved = 0;
    for (std::string& line : replay) {
        if (line.rfind("key ", 0) != 0 || line.find(" RETURN") == std::string::npos || ++returns != 3) continue;
        moved = std::stoull(line.substr(4)) + 1;
        line = "key " + std::to_string(moved) + " RETURN";
        break;
    }
    ASSERT_GT(moved, 0u);
    std::ofstream(dir / "moved.replay") << joined(replay);

    std::string output;
    EXPECT_EQ(playBack("moved.replay", "--data-dir data", &output), 1) << output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(output, m,
                                  std::regex("no longer matches the recording at poll point ([0-9]+): .*; it last "
                                             "matched at poll point ([0-9]+), [0-9.]+ s into the recording")))
        << output;
    const uint64_t differs = std::stoull(m[1]), matched = std::stoull(m[2]);
    EXPECT_GT(differs, moved);
    // Every check of the picture up to the point named had matched: the last
    // one matched is the last check at or before it.
    uint64_t lastCheck = 0;
    for (const std::string& line : replay) {
        if (line.rfind("check ", 0) != 0) continue;
        const uint64_t at = std::stoull(line.substr(6));
        if (at <= differs && (at < differs || output.find("picture differs") == std::string::npos)) lastCheck = at;
    }
    EXPECT_EQ(matched, lastCheck);
    EXPECT_GT(matched, 0u);
}

// The end of the run is checked too: where and how it ended, the final
// picture, and every tone that sounded.
TEST_F(ReplayTest, AnEndThatDiffersFromTheRecordedOneIsReported) {
    recordWholeGame();
    std::vector<std::string> replay = lines(read("rec.replay"));
    ASSERT_EQ(replay.back().rfind("end ", 0), 0u);
    std::istringstream fields(replay.back());
    std::string word, how, picture, tones, toneHash;
    uint64_t poll = 0;
    fields >> word >> poll >> how >> picture >> tones >> toneHash;
    ASSERT_EQ(how, "program");
    auto flipped = [](std::string hash) {
        hash[15] = hash[15] == '0' ? '1' : '0';
        return hash;
    };
    auto endLine = [&](uint64_t p, const std::string& h, const std::string& pic, const std::string& t,
                       const std::string& th) {
        return "end " + std::to_string(p) + " " + h + " " + pic + " " + t + " " + th;
    };
    const struct {
        const char* what;
        std::string end;
        std::string message;
    } cases[] = {
        {"the tones", endLine(poll, how, picture, tones, flipped(toneHash)), "the tones differ"},
        {"the number of tones", endLine(poll, how, picture, std::to_string(std::stoull(tones) + 1), toneHash),
         "the tones differ"},
        {"the final picture", endLine(poll, how, flipped(picture), tones, toneHash), "the final picture differs"},
        {"a later end", endLine(poll + 5, how, picture, tones, toneHash), "this one ended here (program)"},
        {"an earlier end", endLine(poll - 1, how, picture, tones, toneHash), "this one goes on"},
        {"another way of ending", endLine(poll, "error", picture, tones, toneHash), "this one ended here (program)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        replay.back() = c.end;
        std::ofstream(dir / "edited.replay", std::ios::trunc) << joined(replay);
        std::string output;
        EXPECT_EQ(playBack("edited.replay", "", &output), 1);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

TEST_F(ReplayTest, ADamagedForeignOrNewerReplayFileStopsBeforeAnythingRuns) {
    recordWholeGame();
    const std::vector<std::string> good = lines(read("rec.replay"));
    auto firstLine = [&](const char* start) {
        for (size_t i = 0; i < good.size(); ++i)
            if (good[i].rfind(start, 0) == 0) return i;
        return good.size();
    };
    auto edited = [&](size_t at, const std::string& line) {
        std::vector<std::string> l = good;
        l[at] = line;
        return joined(l);
    };
    const size_t key = firstLine("key "), tick = firstLine("tick ");
    ASSERT_LT(key, good.size());
    ASSERT_LT(tick, good.size());
    const std::string keyLine = std::to_string(key + 1), tickLine = std::to_string(tick + 1);
    std::vector<std::string> cut = good;
    cut.resize(good.size() / 2);
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // part of the message
    };
    const Case cases[] = {
        {"an empty file", "", "line 1: the file is empty"},
        {"a foreign file", "# some notes\nkey 1 RETURN\n", "line 1: not a PUFFY_WORLD replay"},
        {"a newer version", edited(0, "PUFFY_WORLD replay 3"), "line 1: replay version 3 is newer"},
        {"a line cut short", edited(key, "key " + good[key].substr(4, good[key].find(' ', 4) - 4)),
         "line " + keyLine + ": key needs a poll point and a key name"},
        {"an event out of order", edited(tick, "tick 1"), "line " + tickLine + ": event out of order"},
        {"an unknown event", edited(key, "jump 5000"), "line " + keyLine + ": unknown line \"jump\""},
        {"an unknown key", edited(key, "key 5000 F12"), "line " + keyLine + ": unknown key \"F12\""},
        {"binary bytes", edited(key, std::string("key 5000 \x01\xff", 11)), "line " + keyLine + ": binary byte 0x01"},
        {"a file cut off", joined(cut), "ends before its end line"},
        {"a data file of another name", edited(firstLine("file "), "file ../../PUFFY_S.DAT"),
         "is not a data file of the game"},
    };
    const std::string dataBefore = read("data/PUFFY_S.DAT") + read("data/PUFFY_W.DAT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir / "bad.replay", std::ios::binary | std::ios::trunc) << c.text;
        std::string output;
        EXPECT_EQ(playBack("bad.replay",
                           "--data-dir data --audio-out bad.wav --final-shot bad.png --final-text bad.txt", &output),
                  2);
        EXPECT_NE(output.find("bad.replay: line "), std::string::npos) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        for (const char* name : {"bad.wav", "bad.png", "bad.txt"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
        EXPECT_EQ(read("data/PUFFY_S.DAT") + read("data/PUFFY_W.DAT"), dataBefore);
    }
}

TEST_F(ReplayTest, ReplayOptionsThatCannotGoTogetherAreABadCommandLine) {
    std::ofstream(dir / "s.txt") << "wait 1\n";
    std::ofstream(dir / "keys.txt") << "wait 1\npress RETURN\n";
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--headless --timedemo --script s.txt", "--timedemo works only with --replay"},
        {"--timedemo --script s.txt", "--timedemo works only with --replay"},
        {"--headless --replay r.replay --script keys.txt", "a replay brings its own keys"},
        {"--headless --replay r.replay --record s.replay", "cannot be used together"},
        {"--headless", "--headless needs --script FILE or --replay FILE"},
        {"--record", "--record needs a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(runCommand(c.arguments), 2);
        EXPECT_NE(read("out.txt").find(c.message), std::string::npos) << read("out.txt");
    }
}

// Written and read back, a replay is the same: every kind of line, and data
// files with bytes of every kind (Shift-JIS, line ends, spaces, %).
TEST(ReplayFormat, WhatIsWrittenReadsBackTheSame) {
    platform::Replay replay;
    replay.host = "window";
    replay.realClock = true;
    replay.date = "2026-02-28";
    std::string table;
    for (int b = 0; b < 256; ++b) table += static_cast<char>(b);
    table += "100,3,\"\x82\xa0 %20\",\"2026-12-21\"\r\n";
    replay.files = {{"PUFFY_S.DAT", "8,65,100\r\n"}, {"PUFFY_W.DAT", table}};
    auto event = [](platform::ReplayEvent::Kind kind, uint64_t poll) {
        platform::ReplayEvent e;
        e.kind = kind;
        e.poll = poll;
        return e;
    };
    platform::ReplayEvent check = event(platform::ReplayEvent::Check, 1);
    check.hash = 0xfedcba9876543210ull;
    check.millis = 12;
    replay.events.push_back(check);
    for (const char* name : {"RETURN", "SPACE", "F10", "STOP", "a", "%", "~"}) {
        platform::ReplayEvent key = event(platform::ReplayEvent::Key, 7);
        ASSERT_TRUE(platform::keyPressForName(name, key.key)) << name;
        replay.events.push_back(key);
    }
    replay.events.push_back(event(platform::ReplayEvent::Tick, 7));
    platform::ReplayEvent wait = event(platform::ReplayEvent::Wait, 7);
    wait.count = 55;
    replay.events.push_back(wait);
    replay.end = {9, "closed", 1, 2, 3};

    const std::string text = platform::formatReplay(replay);
    platform::Replay back;
    std::string error;
    ASSERT_TRUE(platform::parseReplay(text, back, error)) << error << "\n" << text;
    EXPECT_EQ(platform::formatReplay(back), text);
    EXPECT_EQ(back.host, "window");
    EXPECT_TRUE(back.realClock);
    EXPECT_EQ(back.date, "2026-02-28");
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.files[1].bytes, table);
    ASSERT_EQ(back.events.size(), replay.events.size());
    for (size_t i = 0; i < back.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.events[i].kind, replay.events[i].kind);
        EXPECT_EQ(back.events[i].poll, replay.events[i].poll);
        EXPECT_EQ(back.events[i].key.text, replay.events[i].key.text);
        EXPECT_EQ(back.events[i].key.eventNumber, replay.events[i].key.eventNumber);
    }
    EXPECT_EQ(back.events[0].hash, 0xfedcba9876543210ull);
    EXPECT_EQ(back.events.back().count, 55u);
    EXPECT_EQ(back.end.how, "closed");
    EXPECT_EQ(back.end.tones, 3u);
    // The text is plain ASCII lines, whatever the data files hold.
    for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
}

}  // namespace

// --- in process: a real clock's irregular waits, played back ---------------

namespace {

// A headless host whose sleeps end late by varying amounts, as a real clock's
// do, so tone waits poll a varying number of times; it also takes some keys
// in the middle of a sleep (between two poll points) and can have its window
// closed during one.
class JitteryHost : public platform::HeadlessHost {
public:
    JitteryHost() : HeadlessHost("2026-12-21") {}
    void sleepUntil(int64_t when) override {
        seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
        HeadlessHost::sleepUntil(when + static_cast<int64_t>((seed_ >> 33) % 1500));
        while (!keysInSleep_.empty() && now() >= keysInSleep_.front().first) {
            platform::KeyPress press;
            platform::keyPressForName(keysInSleep_.front().second, press);
            platform::hostPress(press);
            keysInSleep_.erase(keysInSleep_.begin());
        }
        if (now() >= closeAt_) throw platform::ProgramEnd{0, platform::ProgramEnd::WindowClosed};
    }
    void pressInSleep(int64_t when, const std::string& key) { keysInSleep_.push_back({when, key}); }
    void closeInSleepAt(int64_t when) { closeAt_ = when; }
    int64_t toneCatchUp() override { return 5000; }

private:
    uint64_t seed_ = 12345;
    std::vector<std::pair<int64_t, std::string>> keysInSleep_;
    int64_t closeAt_ = INT64_MAX;
};

class ReplayInProcess : public MachineFixture {
protected:
    // Runs the program on `runHost` from a fresh machine until it ends; how it
    // ended, or the error that stopped it.
    std::string run(platform::HeadlessHost& runHost, const std::function<void()>& start) {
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

// Keys taken at poll points and between them, waits that polled as often as
// late wake-ups allowed, and a window closed in the middle of a tone: played
// back on the virtual clock, the run ends at the same point on the same
// picture after the same tones.
TEST_F(ReplayInProcess, ARealClockRunPlaysBackOnTheVirtualClock) {
    constexpr int64_t S = 1000000;
    JitteryHost jittery;
    jittery.pressAt(2500000, "RETURN");
    jittery.pressAt(5500000, "RETURN");
    jittery.pressAt(7 * S, "RIGHT");  // the level select
    jittery.pressAt(7400000, "RETURN");
    // In play the timer sounds a tone every second: keys come during its waits too.
    jittery.pressInSleep(10 * S, "LEFT");
    jittery.pressAt(10500000, "F5");
    jittery.pressInSleep(11 * S, "DOWN");
    jittery.pressInSleep(12 * S, "RIGHT");
    jittery.closeInSleepAt(14 * S);
    const std::string how = run(jittery, [] { platform::startRecording(true); });
    ASSERT_EQ(how, "closed");
    const platform::Replay recorded = platform::finishRecording(how);
    const std::string picture = platform::textDumpUtf8();
    ASSERT_NE(picture.find("LEVEL"), std::string::npos) << "the run did not reach the play screen";
    int waits = 0, unfinished = 0, keys = 0;
    for (const platform::ReplayEvent& e : recorded.events) {
        waits += e.kind == platform::ReplayEvent::Wait;
        unfinished += e.kind == platform::ReplayEvent::Wait && e.count == 0;
        keys += e.kind == platform::ReplayEvent::Key;
    }
    EXPECT_GT(waits, 10);
    EXPECT_EQ(unfinished, 1) << "the run ended inside one tone wait";
    EXPECT_EQ(keys, 8) << "the keys taken in the middle of a sleep are recorded too";

    // Through the text of the file, as a replay is read.
    platform::Replay replay;
    std::string error;
    platform::Replay withHeader = recorded;
    withHeader.host = "window";
    withHeader.date = "2026-12-21";
    ASSERT_TRUE(platform::parseReplay(platform::formatReplay(withHeader), replay, error)) << error;
    platform::HeadlessHost plain("2026-12-21");
    EXPECT_EQ(run(plain, [&] { platform::startPlayback(replay, true); }), "script");
    EXPECT_EQ(platform::finishPlayback("script"), "");
    EXPECT_EQ(platform::textDumpUtf8(), picture);
    EXPECT_EQ(platform::shownPictureHash(), recorded.end.picture);
}
