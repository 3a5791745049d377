// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's timing log: every kind of line read back by the
// measuring script's own reader (bench/cpu/analysis.py) while the log is
// still open, the clock's zero, and the thread's times the lines carry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/hosts/timing_log.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;
using platform::TimingLog;

// The measuring script's reader on `log`: one line per value it took, each
// time less the log's clock zero, which comes first.
const char* const READ_BACK = R"(import importlib.util, sys
spec = importlib.util.spec_from_file_location("measure_cpu", sys.argv[1])
m = importlib.util.module_from_spec(spec)
spec.loader.exec_module(m)
log = m.TimingLog(sys.argv[2])
log.read()
z = log.zero
print("zero", z)
print("refresh", log.refresh)
for w in log.wakes: print("wake", w[0] - z, w[1] - z)
for k in log.keys: print("key", k - z)
for t in log.tones: print("tone", t[0] - z, t[1] - z, t[2])
for f in log.frames:
    print("present", f["started"] - z, f["due"] - z, f["ran"], f["queued"])
    p = f["picture"]
    print("picture", p["seen"] - z, p["schedule"] - z, p["composing"] - z, p["composed"] - z, p["ran_before"],
          p["queued_before"], p["ran_after"], p["queued_after"], p["held"], p["last_wake"][0] - z)
    print("slept", f["sleep"][0] - z, f["sleep"][1] - z)
)";

class TimingLogTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "puffy_timing_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // What the measuring script reads in the log at `path` as it is now; "" when it could not run.
    std::string readBack(const fs::path& path) const {
        std::ofstream(dir / "read_back.py") << READ_BACK;
        const std::string command = "python3 '" + (dir / "read_back.py").string() +
                                    "' '" PUFFY_SOURCE_DIR "/bench/cpu/analysis.py' '" + path.string() + "' >'" +
                                    (dir / "read.txt").string() + "' 2>&1";
        const int raw = std::system(command.c_str());
        std::ifstream in(dir / "read.txt");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text.str();
        return text.str();
    }
};

TEST_F(TimingLogTest, TheMeasuringScriptReadsEveryLineWhileTheRunGoesOn) {
    TimingLog log;
    const int64_t hostStart = platform::os::steadyMicros() - 5000000;
    ASSERT_TRUE(log.open((dir / "timing.log").string(), hostStart));
    ASSERT_TRUE(log.on());
    log.refreshInterval(16000);
    log.wake(100, 105);
    log.key(150);
    log.picture(160, 170, 180, 190, {11, 12}, {13, 14}, "refresh");
    log.wake(200, 201);
    log.present(210, 205, {15, -1});
    log.wake(300, 302);
    // Written out at once, with all before it: the script reads the log while the program runs.
    log.tone(400, 500, 2000);

    std::istringstream lines(readBack(dir / "timing.log"));
    std::string word;
    long long zero = 0;
    lines >> word >> zero;
    ASSERT_EQ(word, "zero");
    // Host time 0 on the wall clock: five seconds before now.
    const long long wallNow =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_NEAR(static_cast<double>(zero), static_cast<double>(wallNow - 5000000), 1e6);
    std::string rest;
    std::getline(lines, rest);
    std::getline(lines, rest, '\0');
    EXPECT_EQ(rest,
              "refresh 16000\n"
              "wake 100 105\n"
              "wake 200 201\n"
              "wake 300 302\n"
              "key 150\n"
              "tone 400 500 2000\n"
              "present 210 205 15 -1\n"
              "picture 160 170 180 190 11 12 13 14 refresh 100\n"
              "slept 200 201\n");
}

TEST_F(TimingLogTest, ALogThatCannotBeWrittenIsOffAndWritesNothing) {
    TimingLog log;
    EXPECT_FALSE(log.open((dir / "no folder" / "timing.log").string(), platform::os::steadyMicros()));
    EXPECT_FALSE(log.on());
    log.key(1);
    log.present(1, 1, {});
    log.close();
    EXPECT_FALSE(fs::exists(dir / "no folder"));

    // Closed, a log that was on is off; its file keeps what it had.
    ASSERT_TRUE(log.open((dir / "timing.log").string(), platform::os::steadyMicros()));
    log.key(7);
    log.close();
    EXPECT_FALSE(log.on());
    log.key(8);
    std::ifstream in(dir / "timing.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(text.str().find('\n') + 1), "key 7\n");
}

TEST_F(TimingLogTest, TheThreadsTimeOnAProcessorIsInMicroseconds) {
#ifndef __linux__
    GTEST_SKIP() << "the thread's times are read on Linux only";
#endif
    TimingLog log;
    ASSERT_TRUE(log.open((dir / "timing.log").string(), platform::os::steadyMicros()));
    const TimingLog::SchedTimes before = log.schedTimes();
    ASSERT_GE(before.ran, 0);
    // Work until the thread has run 20 ms: a thread's time cannot outrun the wall clock.
    const auto wallFrom = std::chrono::steady_clock::now();
    TimingLog::SchedTimes after = before;
    volatile unsigned spin = 0;
    while (after.ran - before.ran < 20000 && std::chrono::steady_clock::now() - wallFrom < std::chrono::seconds(20)) {
        for (int i = 0; i < 100000; ++i) spin = spin + 1;
        after = log.schedTimes();
    }
    const auto wall =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - wallFrom);
    EXPECT_GE(after.ran - before.ran, 20000);
    EXPECT_GE(wall.count(), after.ran - before.ran - 1000);
    // Waiting for a processor is known where the kernel keeps the statistics, and never goes back.
    if (before.queued >= 0) {
        EXPECT_GE(after.queued, before.queued);
    }
}

}  // namespace
