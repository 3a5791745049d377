// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests ask of the system beyond the system layer, on POSIX systems
// (CMake puts this folder or tests/windows on the tests' include path): the
// real executable run as a child process (through the shell, or started with
// its words and waited for), and this process's environment.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace test_system {

// Runs the program with `arguments` (as a shell reads them: words, 'quoted'
// words) in `folder`, what it prints and reports into `output`; its exit
// status, or -1 when it did not exit.
inline int runIn(const std::string& folder, const std::string& arguments, const std::string& output) {
    const std::string command = "cd '" + folder + "' && '" PUFFY_WORLD_EXE "' " + arguments + " >'" + output + "' 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

using Child = pid_t;

// Starts the program with `arguments`, what it prints and reports into `output`; -1 when it cannot start.
inline Child start(const std::vector<std::string>& arguments, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<const char*> argv = {PUFFY_WORLD_EXE};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, PUFFY_WORLD_EXE, &actions, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether it started at all.
inline bool started(Child child) { return child > 0; }

// Its exit status once it ended, or -1 when it did not exit.
inline int statusOf(Child child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets the environment variable `name` for this process and the programs it starts.
inline void setVariable(const char* name, const char* value) { ::setenv(name, value, 1); }
inline void unsetVariable(const char* name) { ::unsetenv(name); }

}  // namespace test_system
