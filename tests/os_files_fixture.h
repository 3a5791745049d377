// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder for tests of the system layer's files (the system calls back
// to the real ones after each), with small helpers:
// files written and read directly, another user's files (made only where the
// test runs as root, else the test is skipped with a message), and a call run
// in a child process with a time bound, for inputs that could hang a reader.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/os.h"
#include "platform/os/posix_calls.h"

class OsFilesTest : public ::testing::Test {
protected:
    // A user id no one on the machine has: the planter of hostile links.
    static constexpr uid_t OTHER_USER = 54321;

    std::filesystem::path dir;

    void SetUp() override {
        std::string why;
        dir = platform::os::makeTemporaryFolder("puffy_os_files_", why);
        ASSERT_FALSE(dir.empty()) << why;
    }
    void TearDown() override {
        // A test that replaced system calls gets the real ones back, however it ended.
        platform::os::posix::calls() = platform::os::posix::systemCalls();
        std::filesystem::remove_all(dir);
    }

    static std::string slurp(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void spit(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Entries of `folder` other than `except`.
    static std::vector<std::string> others(const std::filesystem::path& folder,
                                           std::initializer_list<const char*> except) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            bool listed = false;
            for (const char* e : except) listed = listed || name == e;
            if (!listed) found.push_back(name);
        }
        return found;
    }

    // Only root can hand a file to another user: elsewhere the test cannot be made.
    static bool canActAsAnotherUser() { return ::geteuid() == 0; }
    static void giveToOtherUser(const std::filesystem::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), OTHER_USER, OTHER_USER), 0) << path;
    }

    // `call` in a child process, which must end within `seconds`: its exit
    // status, or -1 after it had to be killed (a reader that hung).
    static int boundedInChild(const std::function<int()>& call, int seconds = 20) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(call());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

#define SKIP_UNLESS_ROOT()      \
    if (!canActAsAnotherUser()) \
    GTEST_SKIP() << "needs root, to make files of another user (run the tests as root to include this one)"
