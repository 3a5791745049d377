// SPDX-License-Identifier: GPL-3.0-or-later
// A folder removed when the program is ended by a signal. The handler only
// writes the signal's number to a pipe and waits; a thread of its own, woken
// by the pipe, removes the folder and ends the program as the signal would
// have, so nothing in the handler allocates or touches the file system.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/os/os.h"

namespace platform::os {

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
// How long a handler waits for the folder to go before it lets the program end anyway.
constexpr int HANDLER_PATIENCE_MS = 5000;

struct Guard {
    std::string folder;
    int wake[2] = {-1, -1};  // the handler writes, the watcher reads
    int done[2] = {-1, -1};  // the watcher writes once the folder is gone
    struct sigaction previous[SIGNAL_COUNT] = {};
    bool taken[SIGNAL_COUNT] = {};
    std::thread watcher;
};

Guard* guard = nullptr;
// The ends the handler uses, readable without touching the guard.
volatile sig_atomic_t wakeEnd = -1, doneEnd = -1;

extern "C" void noteSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (::write(wakeEnd, &byte, 1) == 1) {
        // The thread that took the signal stops here until the folder is gone,
        // so it writes nothing more into it meanwhile.
        pollfd p{doneEnd, POLLIN, 0};
        while (::poll(&p, 1, HANDLER_PATIENCE_MS) < 0 && errno == EINTR) {
        }
    }
    errno = saved;
}

void removeAll(const std::string& folder) {
    // The program may still be writing there from another thread: until it is gone.
    for (int tries = 0; tries < 200; ++tries) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void watch(Guard* g) {
    // The signals go to the program's own threads, whose handler waits for this one.
    sigset_t ours;
    sigemptyset(&ours);
    for (int number : SIGNALS) sigaddset(&ours, number);
    ::pthread_sigmask(SIG_BLOCK, &ours, nullptr);
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(g->wake[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;  // the guard has ended
        removeAll(g->folder);
        const int number = byte;
        // The program ends as the signal would have ended it.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        ::sigaction(number, &plain, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        const unsigned char go = 1;
        (void)!::write(g->done[1], &go, 1);
        ::kill(::getpid(), number);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::_exit(128 + number);
    }
}

bool makePipe(int ends[2]) {
    if (::pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) ::fcntl(ends[i], F_SETFD, FD_CLOEXEC);
    return true;
}

void closePipe(int ends[2]) {
    for (int i = 0; i < 2; ++i)
        if (ends[i] >= 0) ::close(ends[i]);
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(const std::string& folder) {
    if (guard) return;  // one at a time
    auto* g = new Guard;
    g->folder = folder;
    if (!makePipe(g->wake) || !makePipe(g->done)) {
        closePipe(g->wake);
        closePipe(g->done);
        delete g;
        return;
    }
    wakeEnd = g->wake[1];
    doneEnd = g->done[0];
    try {
        g->watcher = std::thread(watch, g);
    } catch (const std::system_error&) {
        // No threads here (a browser): the folder is left to the system.
        closePipe(g->wake);
        closePipe(g->done);
        delete g;
        return;
    }
    guard = g;
    owns_ = true;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        struct sigaction now {};
        if (::sigaction(SIGNALS[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction mine {};
        mine.sa_handler = noteSignal;
        sigemptyset(&mine.sa_mask);
        mine.sa_flags = SA_RESTART;
        g->taken[i] = ::sigaction(SIGNALS[i], &mine, &g->previous[i]) == 0;
    }
}

RemovedOnSignal::~RemovedOnSignal() {
    Guard* g = guard;
    if (!owns_ || !g) return;
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        if (g->taken[i]) ::sigaction(SIGNALS[i], &g->previous[i], nullptr);
    const unsigned char stop = 0;
    (void)!::write(g->wake[1], &stop, 1);
    g->watcher.join();
    wakeEnd = -1;
    doneEnd = -1;
    closePipe(g->wake);
    closePipe(g->done);
    guard = nullptr;
    delete g;
}

}  // namespace platform::os
