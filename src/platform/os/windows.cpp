// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer on Windows (paths and text are UTF-8 everywhere else in
// the program; they become UTF-16 only in these files, at the system's calls):
// folders, clocks and sleeps, the window system's edges and the program's
// start. Files are in windows_files.cpp, the walk along paths and the locks in
// windows_paths.cpp, the folder removed on a console's signal in windows_signals.cpp.
// The system's own header before the others, which need its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <ntsecapi.h>
#include <sddl.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/os/windows_paths.h"

namespace platform::os {

using namespace windows;

std::string userDataFolder(const std::string& application) {
    // A portable.txt beside the program keeps its files beside it, on the stick it came on.
    const std::string exe = executablePath();
    const size_t slash = exe.find_last_of("\\/");
    if (slash != std::string::npos) {
        const std::string folder = exe.substr(0, slash);
        const DWORD attributes = ::GetFileAttributesW(wide(folder + "\\portable.txt").c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder;
    }
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    if (!appData || !*appData) return "";
    return utf8(appData) + "\\" + application;
}

std::string executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return "";
        if (n < path.size()) {
            path.resize(n);
            return utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string shippedFilesFolder(const std::string&) {
    // An unzipped program keeps its data files beside it.
    const std::string exe = executablePath();
    const size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

namespace {

// A folder's access rights: this user's alone, none inherited from the folder above.
bool onlyThisUser(SECURITY_ATTRIBUTES& attributes, std::string& why) {
    wchar_t* sid = nullptr;
    if (!thisUser() || !::ConvertSidToStringSidW(thisUser(), &sid)) return why = reason(), false;
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    attributes = SECURITY_ATTRIBUTES{sizeof attributes, nullptr, FALSE};
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &attributes.lpSecurityDescriptor, nullptr))
        return why = reason(), false;
    return true;
}

}  // namespace

std::string makeTemporaryFolder(const std::string& prefix, std::string& why) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return why = reason(), "";
    SECURITY_ATTRIBUTES attributes;
    if (!onlyThisUser(attributes, why)) return "";
    std::string made;
    // Names no other program can guess ahead of it (the system's random numbers).
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        unsigned char bytes[6] = {};
        if (!::RtlGenRandom(bytes, sizeof bytes)) {
            why = "the system gave no random numbers";
            break;
        }
        char suffix[13];
        std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                      bytes[4], bytes[5]);
        const std::string path = utf8(temp) + prefix + suffix;
        if (::CreateDirectoryW(wide(path).c_str(), &attributes))
            made = path;
        else if (::GetLastError() != ERROR_ALREADY_EXISTS)
            why = reason();
        if (!why.empty()) break;
    }
    ::LocalFree(attributes.lpSecurityDescriptor);
    return made;
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

int64_t steadyMicros() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    // In two parts, so that a machine up for weeks does not overflow.
    const int64_t ticks = c.QuadPart;
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

namespace {

// A timer that ends within a fraction of a millisecond, where Windows has one
// (10 from 1803 on); else an ordinary one, made exact by askForExactSleeps.
HANDLE sleepTimer() {
    thread_local const struct Timer {
        HANDLE handle;
        Timer() {
            handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */, TIMER_ALL_ACCESS);
            if (!handle) handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
        ~Timer() {
            if (handle) ::CloseHandle(handle);
        }
    } timer;
    return timer.handle;
}

}  // namespace

void sleepUntil(int64_t when) {
    // The timer's relative wait is measured afresh each time round, so neither
    // a late start nor a wake-up a hair early moves the end.
    for (int64_t left; (left = when - steadyMicros()) > 0;) {
        const HANDLE timer = sleepTimer();
        LARGE_INTEGER due;
        due.QuadPart = -left * 10;  // 100 ns units; negative: from now
        if (!timer || !::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            ::Sleep(static_cast<DWORD>((left + 999) / 1000));
            continue;
        }
        ::WaitForSingleObject(timer, INFINITE);
    }
}

int64_t wallMicros() {
    FILETIME t;
    ::GetSystemTimePreciseAsFileTime(&t);
    const int64_t since1601 = static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return (since1601 - 116444736000000000LL) / 10;
}

void askForExactSleeps() {
    // The system's tick at 1 ms, for ordinary timers and the waits of the libraries.
    using BeginPeriod = UINT(WINAPI*)(UINT);
    if (HMODULE winmm = ::LoadLibraryW(L"winmm.dll"))
        if (auto begin =
                reinterpret_cast<BeginPeriod>(reinterpret_cast<void*>(::GetProcAddress(winmm, "timeBeginPeriod"))))
            begin(1);
}

LocalTime localTime() { return localTimeAt(static_cast<int64_t>(std::time(nullptr))); }

LocalTime localTimeAt(int64_t secondsSince1970) {
    const __time64_t t = static_cast<__time64_t>(secondsSince1970);
    std::tm local{};
    ::_localtime64_s(&local, &t);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

ThreadClock::ThreadClock() = default;

ThreadClock::~ThreadClock() = default;

ThreadClock::Times ThreadClock::read() const {
    Times times;
    // Windows keeps no time a thread waited to run, only the time it ran.
    FILETIME created, ended, kernel, user;
    if (::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user)) {
        auto micros = [](const FILETIME& f) {
            return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10;
        };
        times.ran = micros(kernel) + micros(user);
    }
    return times;
}

void setEnvironmentDefault(const char* name, const char* value) {
    const std::wstring w = wide(name);
    if (!::_wgetenv(w.c_str())) ::_wputenv_s(w.c_str(), wide(value).c_str());
}

bool hasGraphicsDevice() {
    // Every Windows desktop has a display driver (a basic one at the least).
    return true;
}

void* loadedLibrary(const char* name) {
    HMODULE module = nullptr;
    return ::GetModuleHandleExW(0, wide(name).c_str(), &module) ? module : nullptr;
}

void* librarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

bool readable(int descriptor) { return waitReadable(descriptor, 0); }

bool waitReadable(int descriptor, int64_t micros) {
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    if (h == INVALID_HANDLE_VALUE) return false;
    // A pipe is signalled whether or not it holds anything: ask it how much it holds.
    if (::GetFileType(h) == FILE_TYPE_PIPE) {
        const int64_t end = steadyMicros() + micros;
        for (;;) {
            DWORD available = 0;
            if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return false;
            if (available > 0) return true;
            if (steadyMicros() >= end) return false;
            ::Sleep(1);
        }
    }
    return ::WaitForSingleObject(h, static_cast<DWORD>((micros + 999) / 1000)) == WAIT_OBJECT_0;
}

namespace {

// The program's start and end on Windows, before main and after it.
struct ProgramStart {
    UINT oldCodePage = 0;
    ProgramStart() {
        // Files and output hold the same bytes as elsewhere: no line ends made CR LF.
        _fmode = _O_BINARY;
        for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
        attachConsole();
    }
    ~ProgramStart() {
        if (oldCodePage) ::SetConsoleOutputCP(oldCodePage);
    }
    // A program of the window subsystem starts with no console: one started
    // from a console (a --headless run, --help) writes to the console it was
    // started from, unless its output already goes to a file or a pipe.
    void attachConsole() {
        const bool outGoesSomewhere = validHandle(STD_OUTPUT_HANDLE);
        const bool errGoesSomewhere = validHandle(STD_ERROR_HANDLE);
        if ((outGoesSomewhere && errGoesSomewhere) || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
        if (!outGoesSomewhere && std::freopen("CONOUT$", "wb", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
        if (!errGoesSomewhere && std::freopen("CONOUT$", "wb", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
        // The program writes UTF-8: the console shows it as such while it runs.
        oldCodePage = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(CP_UTF8);
    }
    static bool validHandle(DWORD which) {
        const HANDLE h = ::GetStdHandle(which);
        return h && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
    }
} programStart;

}  // namespace

}  // namespace platform::os
