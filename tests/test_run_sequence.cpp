// SPDX-License-Identifier: GPL-3.0-or-later
// The run sequence the three hosts share: with a fake host's edges, every way
// a program can end takes the same steps in the same order; then the real
// headless and window hosts, each ending alike on every path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "executable_run.h"
#include "machine_fixture.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/run.h"
#include "platform/hosts/run_sequence.h"
#include "platform/program_exit.h"
#include "platform/record_file.h"
#include "platform/machine.h"
#include "test_system.h"

namespace {

namespace fs = std::filesystem;
using platform::ProgramEnd;

// Notes each step in `log`, checks that the host is the machine's while it
// runs, and fails at the step named `failAt`.
class Steps {
public:
    Steps(platform::Host& host, std::string failAt) : host_(host), failAt_(std::move(failAt)) {}
    void note(const std::string& step, const std::string& detail = "") {
        log.push_back(detail.empty() ? step : step + " " + detail);
        EXPECT_EQ(platform::detail::currentHost, &host_) << "the host was not installed at " << step;
        if (step == failAt_) platform::fail(step + " failed");
    }
    platform::Host& host() { return host_; }
    std::vector<std::string> log;

private:
    platform::Host& host_;
    std::string failAt_;
};

class FakeEdges : public platform::RunEdges {
public:
    explicit FakeEdges(Steps& steps) : steps_(steps) {}
    platform::Host& host() override { return steps_.host(); }
    void open() override { steps_.note("open"); }
    void start() override { steps_.note("start"); }
    void programEnded() override { steps_.note("programEnded"); }
    void finish(const ProgramEnd& end) override { steps_.note("finish", platform::endHow(end.reason)); }
    void abandon() override { steps_.note("abandon"); }
    void report(const std::string& message) override { steps_.note("report", message); }
    void showError(const std::string& message) override { steps_.note("showError", message); }

private:
    Steps& steps_;
};

// A record whose verdict is the status it was given, or `verdict` when set (a playback that went otherwise).
class FakeRecord : public platform::RunRecord {
public:
    explicit FakeRecord(Steps& steps, int verdict = -1) : steps_(steps), verdict_(verdict) {}
    void begin() override { steps_.note("begin"); }
    int finish(const std::string& how, int status) override {
        steps_.note("record", how + " " + std::to_string(status));
        return verdict_ >= 0 ? verdict_ : status;
    }

private:
    Steps& steps_;
    int verdict_;
};

using Log = std::vector<std::string>;

class RunSequenceTest : public MachineFixture {
protected:
    platform::RunOutcome run(Steps& steps, const std::function<void()>& program, int verdict = -1) {
        FakeEdges edges(steps);
        FakeRecord record(steps, verdict);
        platform::RunOutcome outcome = platform::runSequence(edges, &record, program);
        EXPECT_EQ(platform::detail::currentHost, nullptr) << "the host stayed installed after the run";
        return outcome;
    }
};

TEST_F(RunSequenceTest, EveryEndingTakesTheSameStepsInOrder) {
    const Log ended = {"open", "begin", "start", "programEnded"};
    auto endedAs = [&](const std::string& how, int status) {
        Log log = ended;
        log.push_back("record " + how + " " + std::to_string(status));
        log.push_back("finish " + how);
        return log;
    };
    const Log failed = {"open", "begin", "start", "abandon", "report stopped", "record error 1", "showError stopped"};
    const struct {
        const char* what;
        std::function<void()> program;
        Log steps;
        int status;
        std::string failure;
    } cases[] = {
        {"the program returns", [] {}, endedAs("program", 0), 0, ""},
        {"the program ends itself",
         [] {
             throw ProgramEnd{0, ProgramEnd::ByProgram};
         },
         endedAs("program", 0), 0, ""},
        {"the script runs out",
         [] {
             throw ProgramEnd{0, ProgramEnd::ScriptDone};
         },
         endedAs("script", 0), 0, ""},
        {"the window is closed",
         [] {
             throw ProgramEnd{0, ProgramEnd::WindowClosed};
         },
         endedAs("closed", 0), 0, ""},
        {"an end with a status of its own",
         [] {
             throw ProgramEnd{3, ProgramEnd::TimeLimit};
         },
         endedAs("script", 3), 3, ""},
        {"a machine error", [] { platform::fail("stopped"); }, failed, 1, "stopped"},
        {"any other exception", [] { throw std::runtime_error("stopped"); }, failed, 1, "stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Steps steps(host, "");
        const platform::RunOutcome outcome = run(steps, c.program);
        EXPECT_EQ(steps.log, c.steps);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.failure, c.failure);
    }
}

TEST_F(RunSequenceTest, TheRecordHasTheLastWordOnTheStatus) {
    Steps steps(host, "");
    EXPECT_EQ(run(
                  steps,
                  [] {
                      throw ProgramEnd{0, ProgramEnd::ScriptDone};
                  },
                  1)
                  .status,
              1);
    EXPECT_EQ(steps.log, (Log{"open", "begin", "start", "programEnded", "record script 0", "finish script"}));
}

TEST_F(RunSequenceTest, AStepThatFailsEndsTheRunAsAnErrorWithTheRecordWrittenOnce) {
    const struct {
        const char* failAt;
        Log steps;
    } cases[] = {
        // Before anything was recorded: the record still writes its end (it knows whether it began).
        {"open", {"open", "abandon", "report open failed", "record error 1", "showError open failed"}},
        {"begin", {"open", "begin", "abandon", "report begin failed", "record error 1", "showError begin failed"}},
        {"start",
         {"open", "begin", "start", "abandon", "report start failed", "record error 1", "showError start failed"}},
        // The script's rest could not be written: the record ends as an error.
        {"programEnded",
         {"open", "begin", "start", "programEnded", "abandon", "report programEnded failed", "record error 1",
          "showError programEnded failed"}},
        // The record itself, or what follows it, failed: it is not written again.
        {"record",
         {"open", "begin", "start", "programEnded", "record program 0", "abandon", "report record failed",
          "showError record failed"}},
        {"finish",
         {"open", "begin", "start", "programEnded", "record program 0", "finish program", "abandon",
          "report finish failed", "showError finish failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        Steps steps(host, c.failAt);
        const platform::RunOutcome outcome = run(steps, [] { throw ProgramEnd{0, ProgramEnd::ByProgram}; });
        EXPECT_EQ(steps.log, c.steps);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.failure, std::string(c.failAt) + " failed");
    }
}

TEST_F(RunSequenceTest, FailuresWhileEndingAfterAnErrorAreReportedAndGoNoFurther) {
    for (const char* failAt : {"record", "showError"}) {
        SCOPED_TRACE(failAt);
        Steps steps(host, failAt);
        const platform::RunOutcome outcome = run(steps, [] { platform::fail("stopped"); });
        Log expected = {"open", "begin", "start", "abandon", "report stopped", "record error 1"};
        if (std::string(failAt) == "record") expected.push_back("report record failed");
        expected.push_back("showError stopped");
        if (std::string(failAt) == "showError") expected.push_back("report showError failed");
        EXPECT_EQ(steps.log, expected);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.failure, "stopped");
    }
}

// Each way out, after the program has started a save and opened a file to read.
const struct Ending {
    const char* what;
    void (*end)();
} ENDINGS[] = {
    {"the program ends itself",
     [] {
         throw ProgramEnd{0, ProgramEnd::ByProgram};
     }},
    {"the script runs out",
     [] {
         throw ProgramEnd{0, ProgramEnd::ScriptDone};
     }},
    {"the window is closed",
     [] {
         throw ProgramEnd{0, ProgramEnd::WindowClosed};
     }},
    {"a machine error", [] { platform::fail("stopped"); }},
    {"any other exception", [] { throw std::runtime_error("stopped"); }},
};

TEST_F(RunSequenceTest, HoweverTheProgramEndsTheSaveIsAbandonedAndTheFileClosed) {
    const std::string old = readFile("PUFFY_W.DAT");
    for (const Ending& ending : ENDINGS) {
        SCOPED_TRACE(ending.what);
        Steps steps(host, "");
        run(steps, [&] {
            platform::openForOutput("PUFFY_W.DAT");
            platform::writeRecordFields({5.0f, std::string("CUT")});
            ending.end();
        });
        EXPECT_EQ(readFile("PUFFY_W.DAT"), old);
        EXPECT_FALSE(fs::exists(dir / "PUFFY_W.DAT.tmp"));

        run(steps, [&] {
            platform::openForInput("PUFFY_S.DAT");
            ending.end();
        });
        platform::setHost(&host);
        EXPECT_EQ(errorOf([] { platform::atEndOfFile(); }), "file not open for input");
    }
}

// The real hosts, in this process, in a fresh folder with copies of the data
// files, their current folder the data folder as main makes it.
class HostRunTest : public ::testing::Test {
protected:
    fs::path dir, oldDir;

    void SetUp() override {
        ASSERT_TRUE(makeRunFolder(dir));
        oldDir = fs::current_path();
        fs::current_path(dir / "data");
    }
    void TearDown() override {
        fs::current_path(oldDir);
        fs::remove_all(dir);
    }

    platform::Options options(const std::string& script) {
        std::ofstream(dir / "s.txt") << script;
        platform::Options o;
        o.script = "s.txt";
        o.date = "2026-12-21";
        o.finalShot = "final.png";
        o.finalText = "final.txt";
        o.baseDir = dir.string();
        return o;
    }

    // What every run leaves, whichever host and way out: the final shot and
    // text, the file closed and the host no longer the machine's.
    void expectEndedAlike() {
        EXPECT_TRUE(fs::exists(dir / "final.png"));
        EXPECT_TRUE(fs::exists(dir / "final.txt"));
        fs::remove(dir / "final.png");
        fs::remove(dir / "final.txt");
        EXPECT_EQ(platform::detail::currentHost, nullptr);
        platform::HeadlessHost probe;
        platform::InstalledHost installed(probe);
        EXPECT_EQ(errorOf([] { platform::atEndOfFile(); }), "file not open for input");
    }
};

// The ways a real run ends, each after the program has opened a file to read.
struct RealEnding {
    const char* what;
    void (*program)();
    int status;
    // In a window the script's text at 1 s is written: on the final or the
    // error screen held until the script's end, or by the program running on.
    bool textInAWindow;
};

void idleUntilTheEnd() {
    platform::openForInput("PUFFY_S.DAT");
    for (;;) platform::idlePass();
}

const RealEnding REAL_ENDINGS[] = {
    {"the program ends itself",
     [] {
         platform::openForInput("PUFFY_S.DAT");
         throw ProgramEnd{0, ProgramEnd::ByProgram};
     },
     0, true},
    {"the script runs out", idleUntilTheEnd, 0, true},
    {"a machine error",
     [] {
         platform::openForInput("PUFFY_S.DAT");
         platform::fail("stopped");
     },
     1, true},
    {"any other exception",
     [] {
         platform::openForInput("PUFFY_S.DAT");
         throw std::runtime_error("stopped");
     },
     1, true},
};

TEST_F(HostRunTest, TheHeadlessHostEndsAlikeOnEveryPath) {
    for (const RealEnding& ending : REAL_ENDINGS) {
        SCOPED_TRACE(ending.what);
        platform::Options o = options("wait 0.1\n");
        o.headless = true;
        EXPECT_EQ(platform::runHeadless(o, ending.program), ending.status);
        expectEndedAlike();
    }
}

// An environment variable set for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        test_system::setVariable(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            test_system::setVariable(name_, old_.c_str());
        else
            test_system::unsetVariable(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST_F(HostRunTest, TheWindowHostEndsAlikeOnEveryPath) {
    // SDL's window in memory, asked for by name: no display needed.
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    std::vector<RealEnding> endings(std::begin(REAL_ENDINGS), std::end(REAL_ENDINGS));
    endings.push_back({"the window is closed",
                       [] {
                           SDL_Event quit{};
                           quit.type = SDL_QUIT;
                           SDL_PushEvent(&quit);
                           idleUntilTheEnd();
                       },
                       0, false});
    for (const RealEnding& ending : endings) {
        SCOPED_TRACE(ending.what);
        const std::string script = "wait 1\ntext held.txt\nwait 0.1\n";
        EXPECT_EQ(platform::runWindow(options(script), ending.program), ending.status);
        expectEndedAlike();
        EXPECT_EQ(fs::exists(dir / "held.txt"), ending.textInAWindow);
        fs::remove(dir / "held.txt");
    }
}

}  // namespace
