// SPDX-License-Identifier: GPL-3.0-or-later
// The real executable run headless with scripts: exit statuses, error reports,
// determinism, and the sound file of the title tune.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "executable_run.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/run.h"
#include "platform/machine.h"
#include "platform/record_file.h"
#include "platform/sound.h"

namespace {

namespace fs = std::filesystem;

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// A fresh folder: the caller's folder with the script, and a "data" folder
// below it holding copies of the shipped data files.
class HeadlessRun : public ExecutableRun {
protected:
    // Runs the program from `dir` with `args`; its exit status, stderr in `err`.
    int run(const std::string& args, std::string* err = nullptr) {
        std::string command = "cd '" + dir.string() + "' && '" PUFFY_WORLD_EXE "' " + args + " >out.log 2>err.log";
        int raw = std::system(command.c_str());
        if (err) *err = read(dir / "err.log");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    int runScript(const std::string& script, const std::string& extra = "", std::string* err = nullptr) {
        spit(dir / "s.txt", script);
        return run("--headless --script s.txt --data-dir data --date 2026-12-21 " + extra, err);
    }
};

std::vector<int16_t> wavSamples(const std::string& bytes) {
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return {};
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// Lengths of the stretches of sound, in samples.
std::vector<size_t> soundingRuns(const std::vector<int16_t>& samples) {
    std::vector<size_t> runs;
    bool in = false;
    for (int16_t s : samples) {
        if (s != 0 && !in) runs.push_back(0);
        in = s != 0;
        if (in) ++runs.back();
    }
    return runs;
}

TEST_F(HeadlessRun, TwoIdenticalRunsGiveIdenticalOutputs) {
    const std::string script =
        "wait 2.5\nshot a.png\ntext a.txt\npress RETURN\nwait 3\nshot b.png\npress RETURN\nwait 3\n"
        "press RIGHT RETURN\nwait 4\nshot c.png\ntext c.txt\n";
    std::vector<std::string> first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::string err;
        ASSERT_EQ(runScript(script, "--audio-out a.wav", &err), 0) << err;
        std::vector<std::string> outputs;
        for (const char* name :
             {"a.png", "a.txt", "b.png", "c.png", "c.txt", "a.wav", "data/PUFFY_S.DAT", "data/PUFFY_W.DAT"}) {
            ASSERT_TRUE(fs::exists(dir / name)) << name;
            outputs.push_back(read(dir / name));
            if (round == 0) fs::remove(dir / name);
        }
        if (round == 0) {
            for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
                fs::copy_file(fs::path(PUFFY_SOURCE_DIR) / "data" / name, dir / "data" / name);
            first = outputs;
        } else {
            for (size_t i = 0; i < outputs.size(); ++i) EXPECT_TRUE(outputs[i] == first[i]) << "output " << i;
        }
    }
    EXPECT_FALSE(first[0] == first[2]) << "the title and the instructions should differ";
}

TEST_F(HeadlessRun, TitleTuneSoundsStaccatoEighthsThenTheQuarterAfterAKey) {
    // The first phrases take 2 s; the key pressed during them is read after them.
    std::string err;
    ASSERT_EQ(runScript("wait 1.2\npress RETURN\nwait 2\n", "--audio-out tune.wav", &err), 0) << err;
    std::vector<int16_t> samples = wavSamples(read(dir / "tune.wav"));
    ASSERT_FALSE(samples.empty());
    EXPECT_LE(samples.size(), 48000u * 32 / 10);  // never past the end of the run
    std::vector<size_t> runs = soundingRuns(samples);
    ASSERT_EQ(runs.size(), 9u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(runs[i], 9000u) << i;  // 187.5 ms at 48 kHz
    EXPECT_EQ(runs[8], 18000u);                                     // 375 ms
}

TEST_F(HeadlessRun, EndOfTheProgramBeforeTheScriptStillTakesTheRemainingShots) {
    std::string err;
    ASSERT_EQ(runScript("wait 2\npress ESC\nwait 60\nshot end.png\ntext end.txt\npress RETURN\n", "", &err), 0) << err;
    EXPECT_TRUE(fs::exists(dir / "end.png"));
    EXPECT_NE(read(dir / "end.txt").find("ＰＵＦＦＹ＿ＷＯＲＬＤ"), std::string::npos);
}

TEST_F(HeadlessRun, BadScriptStopsBeforeTheProgramStartsWithStatusTwo) {
    const struct {
        const char* script;
        const char* line;
    } cases[] = {{"wait 1\nshot a.png\nfly away\n", "line 3"}, {"press RETURN F12\n", "line 1"}};
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(runScript(c.script, "--audio-out a.wav", &err), 2) << c.script;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "a.png"));
        EXPECT_FALSE(fs::exists(dir / "a.wav"));
    }
    std::string err;
    EXPECT_EQ(run("--headless --script missing.txt", &err), 2);
    EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
    // A folder opens like a file but cannot be read: no empty script run with status 0.
    fs::create_directory(dir / "scripts");
    EXPECT_EQ(run("--headless --script scripts --audio-out a.wav", &err), 2);
    EXPECT_NE(err.find("cannot read script scripts"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
    // So does a file whose reading fails (this one, whoever runs the test), and one
    // without read permission (except for root, who may read it anyway).
    EXPECT_EQ(run("--headless --script /proc/self/mem", &err), 2);
    EXPECT_NE(err.find("cannot read script /proc/self/mem"), std::string::npos) << err;
    if (geteuid() != 0) {
        spit(dir / "locked.txt", "wait 1\n");
        fs::permissions(dir / "locked.txt", fs::perms::none);
        EXPECT_EQ(run("--headless --script locked.txt", &err), 2);
        EXPECT_NE(err.find("cannot read script locked.txt"), std::string::npos) << err;
    }
}

TEST_F(HeadlessRun, BadCommandLinesExitWithStatusTwo) {
    for (const char* args :
         {"--frobnicate", "--headless --script s.txt --date 2026-02-30", "--headless --script s.txt --date 26-12-21",
          "--scale 0", "--scale x", "--script", "--headless", "--audio-out a.wav"}) {
        spit(dir / "s.txt", "wait 1\n");
        std::string err;
        EXPECT_EQ(run(args, &err), 2) << args;
        EXPECT_FALSE(err.empty()) << args;
    }
}

TEST_F(HeadlessRun, HelpListsEveryOption) {
    EXPECT_EQ(run("--help"), 0);
    std::string usage = read(dir / "out.log");
    for (const char* option : {"--headless", "--script", "--audio-out", "--date", "--data-dir", "--scale",
                               "--fullscreen", "--renderer", "--timing-log", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST_F(HeadlessRun, SoundFileThatCannotBeMadeStopsTheRunAtItsStart) {
    std::string err;
    EXPECT_EQ(runScript("wait 1\nshot a.png\n", "--audio-out no_such_folder/a.wav", &err), 1);
    EXPECT_NE(err.find("no_such_folder/a.wav: No such file"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "a.png"));
}

TEST_F(HeadlessRun, MachineErrorIsReportedWithStatusOneAndNothingWritten) {
    // The speed setting is read when the game starts; without its file the program stops.
    // (Keys are read after each two-second phrase of the title tune.)
    fs::remove(dir / "data" / "PUFFY_S.DAT");
    std::string err;
    EXPECT_EQ(runScript("wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 10\nshot late.png\n", "--audio-out a.wav",
                        &err),
              1);
    EXPECT_NE(err.find("puffy_world: error: file not found: PUFFY_S.DAT"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "late.png"));
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
}

}  // namespace

// runHeadless in-process, with small programs in place of the game.

namespace {

class RunHeadlessTest : public HeadlessRun {
protected:
    platform::Options options() {
        platform::Options o;
        o.headless = true;
        o.script = "s.txt";
        o.date = "2026-12-21";
        o.baseDir = dir.string();
        return o;
    }
    // Runs `program` with the current folder at the data folder, as main does.
    int runProgram(const std::string& script, const std::function<void()>& program) {
        spit(dir / "s.txt", script);
        fs::path old = fs::current_path();
        fs::current_path(dir / "data");
        int status = platform::runHeadless(options(), program);
        fs::current_path(old);
        return status;
    }
};

// Saves the best-players file slowly, a line per tenth of a second.
void slowSave() {
    platform::openForOutput("PUFFY_W.DAT");
    for (int line = 0; line < 10; ++line) {
        platform::writeRecordFields({1000.0f, 3.0f, std::string("AB"), std::string("2026-12-21")});
        for (int i = 0; i < 1000; ++i) platform::idlePass();
    }
    platform::closeAll();
}

TEST_F(RunHeadlessTest, HowTheProgramEndsGivesTheExitStatus) {
    const struct {
        const char* script;
        void (*program)();
        int status;
    } cases[] = {
        {"wait 1\n",
         [] {
             for (;;) platform::idlePass();
         },
         0},
        {"wait 1\n", [] { platform::endProgram(); }, 0},
        {"wait 1\n", [] { platform::openForInput("NOT_THERE.DAT"); }, 1},
        {"wait 1\n", [] { platform::keyOn(28); }, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(runProgram(c.script, c.program), c.status);
}

TEST_F(RunHeadlessTest, SaveCutShortByAnyEndLeavesTheOldFile) {
    const std::string old = read(dir / "data" / "PUFFY_W.DAT");
    // The script running out, and an error, both in the middle of the save.
    EXPECT_EQ(runProgram("wait 0.35\n", slowSave), 0);
    EXPECT_EQ(read(dir / "data" / "PUFFY_W.DAT"), old);
    EXPECT_EQ(runProgram("wait 9\n",
                         [] {
                             platform::openForOutput("PUFFY_W.DAT");
                             platform::writeRecordFields({5.0f});
                             float v;
                             platform::readField(v);
                         }),
              1);
    EXPECT_EQ(read(dir / "data" / "PUFFY_W.DAT"), old);
    EXPECT_FALSE(fs::exists(dir / "data" / "PUFFY_W.DAT.tmp"));
    // Given the time, the same save completes.
    EXPECT_EQ(runProgram("wait 2\n", slowSave), 0);
    EXPECT_NE(read(dir / "data" / "PUFFY_W.DAT"), old);
}

TEST_F(RunHeadlessTest, ARunKeepsNoToneInMemory) {
    // With or without a sound file: a long run must not grow with every tone it plays.
    for (const char* audio : {"", "out.wav"}) {
        SCOPED_TRACE(audio);
        platform::Options o = options();
        o.audioOut = audio;
        spit(dir / "s.txt", "wait 5\n");
        std::size_t kept = 1;
        const int status = platform::runHeadless(o, [&kept] {
            for (int i = 0; i < 50; ++i) platform::sound(440, 1);
            kept = dynamic_cast<platform::HeadlessHost&>(platform::host()).tones().size();
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(kept, 0u);
    }
    EXPECT_EQ(fs::file_size(dir / "out.wav"), 44u + 2 * 50 * 55 * 48);
}

TEST_F(RunHeadlessTest, ShotsAndSoundFileGoToTheCallersFolder) {
    platform::Options o = options();
    o.audioOut = "out.wav";
    spit(dir / "s.txt", "wait 0.1\nshot shots/a.png\nwait 0.2\n");
    fs::create_directory(dir / "shots");
    fs::path old = fs::current_path();
    fs::current_path(dir / "data");
    int status = platform::runHeadless(o, [] {
        platform::sound(440, 1);
        for (;;) platform::idlePass();
    });
    fs::current_path(old);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(dir / "shots" / "a.png"));
    EXPECT_EQ(fs::file_size(dir / "out.wav"), 44u + 2 * 55 * 48);  // one 55 ms tone
    EXPECT_FALSE(fs::exists(dir / "data" / "out.wav"));
}

}  // namespace
