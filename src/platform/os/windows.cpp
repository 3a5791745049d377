// The system layer on Windows. Paths and text are UTF-8 everywhere else in the
// program; they become UTF-16 only here, at the system's calls.
#include "platform/os/os.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <utility>

namespace platform::os {

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The system's reasons in the words the program says them in on every system,
// so a message about a file reads the same wherever it is shown.
std::string reason(DWORD error = ::GetLastError()) {
    static const struct {
        DWORD error;
        const char* text;
    } known[] = {
        {ERROR_FILE_NOT_FOUND, "No such file or directory"},
        {ERROR_PATH_NOT_FOUND, "No such file or directory"},
        {ERROR_INVALID_DRIVE, "No such file or directory"},
        {ERROR_BAD_NETPATH, "No such file or directory"},
        {ERROR_BAD_NET_NAME, "No such file or directory"},
        {ERROR_ACCESS_DENIED, "Permission denied"},
        {ERROR_SHARING_VIOLATION, "Permission denied"},
        {ERROR_LOCK_VIOLATION, "Permission denied"},
        {ERROR_WRITE_PROTECT, "Read-only file system"},
        {ERROR_FILE_EXISTS, "File exists"},
        {ERROR_ALREADY_EXISTS, "File exists"},
        {ERROR_DISK_FULL, "No space left on device"},
        {ERROR_HANDLE_DISK_FULL, "No space left on device"},
        {ERROR_DIR_NOT_EMPTY, "Directory not empty"},
        {ERROR_DIRECTORY, "Not a directory"},
        {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
        {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
        {ERROR_INVALID_NAME, "Invalid argument"},
        {ERROR_INVALID_PARAMETER, "Invalid argument"},
        {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
        {ERROR_CANT_RESOLVE_FILENAME, "Too many levels of symbolic links"},
    };
    for (const auto& k : known)
        if (k.error == error) return k.text;
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n ? utf8(std::wstring(text, n)) : "system error " + std::to_string(error);
    if (text) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
        out.pop_back();
    return out;
}

HANDLE handleOf(void* file) { return static_cast<HANDLE>(file); }

bool isFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The file a save replaces. A data file that is a symbolic link is saved
// through it: its target gets the new contents and the link stays.
bool savedPath(const std::string& name, std::string& path, std::string& why) {
    path = name;
    const std::wstring w = wide(name);
    const DWORD attributes = ::GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    const HANDLE h = ::CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A link to nothing yet: the save makes the file it names.
    if (h == INVALID_HANDLE_VALUE) return isMissing(::GetLastError()) ? true : (why = reason(), false);
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (n == 0 || n >= final.size()) {
        why = reason(error);
        return false;
    }
    final.resize(n);
    // The long-path form the call returns; the folder's own name is kept plain.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0)
        final = final.substr(4);
    path = utf8(final);
    return true;
}

}  // namespace

FileRead readFile(const std::string& path, std::size_t limit, std::string& bytes) {
    FileRead result;
    const std::wstring w = wide(path);
    const HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file here, where elsewhere it fails only when read.
        if (isFolder(w)) {
            result.outcome = FileRead::CannotRead;
            result.why = "Is a directory";
            return result;
        }
        result.outcome = isMissing(error) ? FileRead::Missing : FileRead::CannotOpen;
        result.why = reason(error);
        return result;
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            result.outcome = FileRead::CannotRead;
            result.why = reason();
            break;
        }
        if (n == 0) break;
        if (n > limit - bytes.size()) {
            result.outcome = FileRead::TooBig;
            break;
        }
        bytes.append(buf, n);
    }
    ::CloseHandle(h);
    if (!result.ok()) bytes.clear();
    return result;
}

SafeSave& SafeSave::operator=(SafeSave&& other) noexcept {
    if (this != &other) {
        abandon();
        file_ = std::exchange(other.file_, nullptr);
        temp_ = std::move(other.temp_);
        target_ = std::move(other.target_);
    }
    return *this;
}

SafeSave::Opened SafeSave::open(const std::string& name, std::string& why) {
    abandon();
    std::string target;
    if (!savedPath(name, target, why)) return CannotResolve;
    temp_ = target + ".tmp";
    const std::wstring temp = wide(temp_);
    // A temporary file left by a save cut short goes; anything else by that name is named.
    if (!::DeleteFileW(temp.c_str())) {
        const DWORD error = ::GetLastError();
        if (!isMissing(error)) {
            why = isFolder(temp) ? "Is a directory" : reason(error);
            return InTheWay;
        }
    }
    // Never through a link or into a file that appeared meanwhile. The old
    // file's attributes and access rights reach the new one when it replaces it.
    const HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = reason();
        return CannotCreate;
    }
    file_ = h;
    target_ = target;
    return Open;
}

bool SafeSave::write(const std::string& bytes, std::string& why) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD n = 0;
        if (!::WriteFile(handleOf(file_), bytes.data() + done, chunk, &n, nullptr) || n == 0) {
            why = reason();
            abandon();
            return false;
        }
        done += n;
    }
    return true;
}

bool SafeSave::commit(std::string& why) {
    const HANDLE h = handleOf(file_);
    file_ = nullptr;
    // On disk before it replaces the old file, so a crash leaves one or the other whole.
    bool ok = ::FlushFileBuffers(h) != 0;
    if (!ok) why = reason();
    ::CloseHandle(h);
    const std::wstring temp = wide(temp_), target = wide(target_);
    const DWORD oldAttributes = ::GetFileAttributesW(target.c_str());
    const bool readOnly = oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY);
    // A read-only file is replaced as elsewhere (where only the folder's rights count), and stays read-only.
    if (ok && readOnly) ::SetFileAttributesW(target.c_str(), oldAttributes & ~FILE_ATTRIBUTE_READONLY);
    if (ok) {
        // ReplaceFileW gives the new file the old one's attributes and access
        // rights; where it cannot (a first save, a file system without it), a
        // rename that returns only once it is on disk.
        const bool replaced = ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                             nullptr, nullptr);
        if (!replaced &&
            !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            ok = false;
            why = reason();
        }
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        if (readOnly) ::SetFileAttributesW(target.c_str(), oldAttributes);
        return false;
    }
    // The attributes again, for the file systems where the replacement did not carry them.
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & kept))
        ::SetFileAttributesW(target.c_str(), oldAttributes & kept);
    return true;
}

void SafeSave::abandon() {
    if (!file_) return;
    ::CloseHandle(handleOf(file_));
    ::DeleteFileW(wide(temp_).c_str());
    file_ = nullptr;
}

bool placeIfAbsent(const std::string& from, const std::string& to, std::string& why) {
    // A rename without MOVEFILE_REPLACE_EXISTING never replaces a file, in one step.
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return true;
    why = reason(error);
    return false;
}

NewFile writeNewFile(const std::string& path, const std::string& bytes, std::string& why) {
    const std::wstring w = wide(path);
    // CREATE_NEW: never an existing file, nor through a link by that name.
    const HANDLE h = ::CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NewFile::Exists;
        why = reason(error);
        return NewFile::CannotCreate;
    }
    size_t done = 0;
    DWORD error = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) {
            error = ::GetLastError();
            break;
        }
        done += n;
    }
    ::CloseHandle(h);
    if (done == bytes.size()) return NewFile::Written;
    why = reason(error);
    ::DeleteFileW(w.c_str());
    return NewFile::CannotWrite;
}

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
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return why = reason(), false;
    alignas(TOKEN_USER) char buffer[256];
    DWORD size = 0;
    const bool got = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    wchar_t* sid = nullptr;
    if (!got || !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid))
        return why = reason(), false;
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
    std::random_device random;
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        const std::string path = utf8(temp) + prefix + std::string(suffix, 12);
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
