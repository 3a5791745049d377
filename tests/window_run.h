// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real executable run in a window, in a process of its own, on a virtual X
// server started for each test. The test's run folder, any further ones, the
// programs still running and the server go when the test ends, also when an
// assertion stops it half way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "window_support.h"

// How a run starts, besides its arguments.
struct WindowLaunch {
    bool display = true;                // false: no display of any kind to open a window on
    const char* errors = nullptr;       // a file for its standard error (in the run folder), else this one's
    std::function<void()> environment;  // further changes in the child, just before it starts
};

class WindowRun : public ::testing::Test {
protected:
    std::filesystem::path dir;  // the run folder: a "data" folder with copies of the shipped data files

    void SetUp() override {
        if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
        display_ = std::make_unique<VirtualDisplay>();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(freshRunFolder());
    }
    // The programs first, then their server; the folders go last, with the fixture.
    void TearDown() override {
        for (pid_t pid : running_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        running_.clear();
        display_.reset();
    }

    const std::string& displayName() const { return display_->name(); }

    // A new run folder in `dir`, for the next case of a test; the one before stays until the end.
    bool freshRunFolder() { return folders_.make(dir); }

    // Starts the program in `dir`, in a window with SDL's dummy sound driver; its process, or -1.
    pid_t start(std::vector<std::string> arguments, const WindowLaunch& how = {}) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(dir.c_str()) != 0) _exit(126);
            if (how.errors) {
                const int log = open(how.errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(log, 2);
            }
            if (how.display) {
                setenv("DISPLAY", display_->name().c_str(), 1);
            } else {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (how.environment) how.environment();
            std::vector<char*> argv = {const_cast<char*>(PUFFY_WORLD_EXE)};
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(PUFFY_WORLD_EXE, argv.data());
            _exit(127);
        }
        if (pid > 0) running_.push_back(pid);
        return pid;
    }
    // Waits at most `seconds` for a program started here; its exit status (-1 when it had to be killed).
    int finish(pid_t pid, double seconds) {
        if (pid <= 0) return -1;
        running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
        return waitFor(pid, seconds);
    }
    // Ends a program started here as the desktop would (SIGTERM); its exit status, as finish gives it.
    int stop(pid_t pid, double seconds) {
        if (pid > 0) kill(pid, SIGTERM);
        return finish(pid, seconds);
    }
    // Runs the program in `dir` in a window; its exit status (-1 when it had to be killed after two minutes).
    int runInWindow(std::vector<std::string> arguments, const WindowLaunch& how = {}, double seconds = 120) {
        return finish(start(std::move(arguments), how), seconds);
    }

    // Runs the program headless in `dir` with `arguments`; its exit status, its output in out.txt.
    int runHeadless(const std::string& arguments) const {
        const std::string command = "cd '" + dir.string() + "' && '" PUFFY_WORLD_EXE "' --headless " + arguments +
                                    " >out.txt 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    RunFolders folders_;
    std::unique_ptr<VirtualDisplay> display_;
    std::vector<pid_t> running_;
};
