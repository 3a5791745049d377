// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer on POSIX systems (Linux, and the browser's emulated one):
// folders, clocks and sleeps, and the window system's edges. Files are in
// posix_files.cpp, the folder removed on a signal in posix_signals.cpp.
#include "platform/os/os.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifdef __linux__
#include <dlfcn.h>
#include <sys/prctl.h>
#endif

namespace platform::os {

// Answers questions about the program's surroundings through system calls and the standard
// library: where files belong, what the clocks say, which devices and libraries are present. Only
// ThreadClock holds anything between calls, one descriptor for its lifetime. steadyMicros and
// sleepUntil use the same monotonic clock, so a deadline is a steadyMicros reading plus a delay.
// Outside Linux the library functions have nothing to offer and return nullptr.
std::string userDataFolder(const std::string& application) {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative value counts as unset; otherwise the folder would depend on the current
    // directory.
    if (xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / application).string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "share" / application).string();
    return "";
}

std::string executablePath() {
    std::error_code ec;
    // With the error code, a system without /proc yields "" instead of an exception.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "" : exe.string();
}

std::string shippedFilesFolder(const std::string& application) {
    const std::string exe = executablePath();
    if (exe.empty()) return "";
    // Going up twice drops the file name, then its folder: /usr/bin/game leads to
    // /usr/share/<application>.
    return (std::filesystem::path(exe).parent_path().parent_path() / "share" / application).string();
}

std::string makeTemporaryFolder(const std::string& prefix, std::string& why) {
    std::error_code ec;
    const std::filesystem::path top = std::filesystem::temp_directory_path(ec);
    if (ec) {
        why = ec.message();
        return "";
    }
    // mkdtemp overwrites the six X in place, so this string becomes the returned path.
    std::string pattern = (top / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data())) return pattern;
    why = std::strerror(errno);
    return "";
}

long processId() { return static_cast<long>(::getpid()); }

int64_t steadyMicros() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // 3 s and 4,567,890 ns give 3,004,567; the cast comes first so that the product is computed in
    // 64 bits.
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void sleepUntil(int64_t when) {
    const timespec deadline{static_cast<time_t>(when / 1000000), static_cast<long>(when % 1000000) * 1000};
    // The error is the return value, not errno. After a signal the same absolute deadline is used
    // again, so interruptions add nothing to the sleep.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

int64_t wallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Slack belongs to the calling thread and is inherited by threads it creates later, so call this
// on the sleeping thread or before starting it.
void askForExactSleeps() {
#ifdef __linux__
    // Sleeps end within microseconds of their deadline rather than the default 50.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
}

LocalTime localTime() { return localTimeAt(static_cast<int64_t>(std::time(nullptr))); }

LocalTime localTimeAt(int64_t secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    ::localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

ThreadClock::ThreadClock() {
#ifdef __linux__
    // The path names the thread that opens it, while read() takes the caller's processor time:
    // construct and read on the same thread.
    statistics_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
}

ThreadClock::~ThreadClock() {
    if (statistics_ >= 0) ::close(statistics_);
}

ThreadClock::Times ThreadClock::read() const {
    Times times;
    // The statistics' own time on a processor lags while the thread runs; this clock does not.
    timespec ran{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ran) == 0)
        times.ran = static_cast<int64_t>(ran.tv_sec) * 1000000 + ran.tv_nsec / 1000;
    // "time on a processor, time waiting for one, slices", in nanoseconds.
    char text[96];
    // Reading at offset 0 gets fresh figures from the one descriptor each time; a byte is kept for
    // the terminator.
    const ssize_t n = statistics_ >= 0 ? ::pread(statistics_, text, sizeof text - 1, 0) : -1;
    if (n > 0) {
        text[n] = '\0';
        unsigned long long onProcessor = 0, queued = 0;
        if (std::sscanf(text, "%llu %llu", &onProcessor, &queued) == 2)
            times.queued = static_cast<int64_t>(queued / 1000);
    }
    return times;
}

void setEnvironmentDefault(const char* name, const char* value) { ::setenv(name, value, 0); }

bool hasGraphicsDevice() {
    // A graphics driver shows itself as a render node (or as the device files of
    // a driver that makes none).
    std::error_code error;
    // Without /dev/dri the error code makes this loop empty, and the check below decides.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return ::access("/dev/nvidia0", F_OK) == 0;
}

void* loadedLibrary(const char* name) {
#ifdef __linux__
    return ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
#else
    (void)name;
    return nullptr;
#endif
}

void* librarySymbol(void* library, const char* name) {
#ifdef __linux__
    return ::dlsym(library, name);
#else
    (void)library;
    (void)name;
    return nullptr;
#endif
}

void closeLibrary(void* library) {
#ifdef __linux__
    if (library) ::dlclose(library);
#else
    (void)library;
#endif
}

bool readable(int descriptor) {
    pollfd p{descriptor, POLLIN, 0};
    // A hang-up or error on the descriptor also counts as readable; a failed poll does not.
    return ::poll(&p, 1, 0) > 0;
}

bool waitReadable(int descriptor, int64_t micros) {
    pollfd p{descriptor, POLLIN, 0};
#ifdef __linux__
    const timespec wait{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    return ::ppoll(&p, 1, &wait, nullptr) > 0;
#else
    // Rounded up to whole milliseconds: 1 microsecond waits 1 ms, where truncation would not wait
    // at all.
    return ::poll(&p, 1, static_cast<int>((micros + 999) / 1000)) > 0;
#endif
}

}  // namespace platform::os
