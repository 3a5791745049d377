// SPDX-License-Identifier: GPL-3.0-or-later
// A folder removed when the program is ended from its console: Ctrl-C,
// Ctrl-Break, or the console window closed (the hang-up of a terminal). The
// system calls the handler on a thread of its own, where it may remove the
// folder; it then passes the event on, and the system's own handler ends the
// program as that event ends it. A program with no console gets no such
// event (a window closed ends it as a closed window does); one ended from
// outside (TerminateProcess) runs nothing, as after SIGKILL elsewhere.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os/windows_paths.h"

namespace platform::os {

namespace {

struct Guard {
    std::string folder;
    // Ctrl-C and Ctrl-Break that the C library already hands to a handler of
    // someone else's (the window system's library) are left to it.
    bool interrupt = false, interruptBreak = false;
};

std::mutex guardMutex;
Guard* guard = nullptr;

bool handledElsewhere(int number) {
    const auto previous = std::signal(number, SIG_DFL);
    if (previous == SIG_ERR) return false;
    std::signal(number, previous);
    return previous != SIG_DFL;
}

void removeAll(const std::string& folder) {
    // The program may still be writing there from another thread: until it is gone.
    for (int tries = 0; tries < 200; ++tries) {
        std::error_code ec;
        std::filesystem::remove_all(pathOf(folder), ec);
        if (!std::filesystem::exists(std::filesystem::symlink_status(pathOf(folder), ec))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    std::lock_guard<std::mutex> lock(guardMutex);
    if (!guard) return FALSE;
    const bool taken = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT ||
                       (event == CTRL_C_EVENT && guard->interrupt) ||
                       (event == CTRL_BREAK_EVENT && guard->interruptBreak);
    if (taken) removeAll(guard->folder);
    return FALSE;
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(const std::string& folder) {
    std::lock_guard<std::mutex> lock(guardMutex);
    if (guard) return;  // one at a time
    auto* g = new Guard;
    g->folder = folder;
    g->interrupt = !handledElsewhere(SIGINT);
    g->interruptBreak = !handledElsewhere(SIGBREAK);
    if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        delete g;
        return;
    }
    guard = g;
    owns_ = true;
}

RemovedOnSignal::~RemovedOnSignal() {
    if (!owns_) return;
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    std::lock_guard<std::mutex> lock(guardMutex);
    delete guard;
    guard = nullptr;
}

}  // namespace platform::os
