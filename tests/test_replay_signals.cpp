// SPDX-License-Identifier: GPL-3.0-or-later
// A playback interrupted by a signal (Ctrl-C, a request to end, a hang-up)
// leaves no temporary folder behind, headless and in a window; the program
// still ends as the signal ends it, or (where the window system takes the
// signal) closes as a closed window does.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "executable_run.h"
#include "window_support.h"

namespace fs = std::filesystem;

namespace {

class ReplaySignals : public ExecutableRun {
protected:
    fs::path temporary;  // the program's TMPDIR: its replay folder goes here
    std::unique_ptr<VirtualDisplay> display;

    void SetUp() override {
        ExecutableRun::SetUp();
        temporary = dir / "tmp";
        fs::create_directory(temporary);
    }

    // The program in `dir` with TMPDIR set, in a window when there is a display.
    pid_t start(const std::vector<std::string>& arguments) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::setenv("TMPDIR", temporary.c_str(), 1);
            if (display) ::setenv("DISPLAY", display->name().c_str(), 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            std::vector<char*> argv = {const_cast<char*>(PUFFY_WORLD_EXE)};
            for (const std::string& a : arguments)
                if (!a.empty()) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(PUFFY_WORLD_EXE, argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Waits until the replay's folder is there (and a moment more), at most 20 s.
    bool folderAppears() const {
        for (int i = 0; i < 1000; ++i) {
            if (!fs::is_empty(temporary)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The raw wait status, the program killed after 30 s if it had not ended.
    static int ended(pid_t pid) {
        int status = 0;
        for (int i = 0; i < 1500; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
};

const std::string SHIPPED = std::string(PUFFY_SOURCE_DIR) + "/replays/whole_game.replay";

TEST_F(ReplaySignals, APlaybackThatEndsOrFailsLeavesNoFolder) {
    for (const char* end : {"", "--final-shot=no_such_folder/final.png"}) {
        SCOPED_TRACE(end);
        const int status = ended(start({"--headless", "--replay", SHIPPED, end}));
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), *end ? 1 : 0);
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

TEST_F(ReplaySignals, AHeadlessPlaybackEndedByASignalLeavesNoFolder) {
    // The final shot goes to a FIFO no one reads: the run waits there, its folder still in use.
    ASSERT_EQ(::mkfifo((dir / "final.png").c_str(), 0600), 0);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = start({"--headless", "--replay", SHIPPED, "--final-shot", "final.png"});
        ASSERT_TRUE(folderAppears());
        ::kill(pid, signal);
        const int status = ended(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_TRUE(fs::is_empty(temporary)) << fs::directory_iterator(temporary)->path();
        fs::remove_all(temporary);
        fs::create_directory(temporary);
    }
}

// A suite of its own: the window tests' label (a virtual X server).
using WindowReplaySignals = ReplaySignals;

TEST_F(WindowReplaySignals, APlaybackEndedByAHangUpOrClosedByAnInterruptLeavesNoFolder) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    display = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = start({"--replay", SHIPPED});
        ASSERT_TRUE(folderAppears());
        ::kill(pid, signal);
        const int status = ended(pid);
        if (signal == SIGHUP) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "status " << status;
        } else {
            // The window system's library takes these: the window closes, the viewer has left.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        EXPECT_TRUE(fs::is_empty(temporary));
        fs::remove_all(temporary);
        fs::create_directory(temporary);
    }
}

}  // namespace
