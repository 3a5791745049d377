// The system layer on POSIX systems (Linux, and the browser's emulated one).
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

namespace {

std::string reason() { return std::strerror(errno); }

std::FILE* stream(void* file) { return static_cast<std::FILE*>(file); }

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save replaces. A data file that is a symbolic link is saved
// through it: its target gets the new contents and the link stays.
bool savedPath(const std::string& name, std::string& path) {
    path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0 || n == static_cast<ssize_t>(sizeof buf)) return false;
        std::string link(buf, static_cast<size_t>(n));
        path = link[0] == '/' || path.find('/') == std::string::npos ? link : folderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The rename is on disk only once the folder is: a save that returned must
// survive a power cut. A file system that cannot flush a folder is no error.
bool syncFolder(const std::string& path, std::string& why) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return true;
    const bool ok = ::fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
    if (!ok) why = reason();
    ::close(folder);
    return ok;
}

}  // namespace

FileRead readFile(const std::string& path, std::size_t limit, std::string& bytes) {
    FileRead result;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        result.outcome = errno == ENOENT ? FileRead::Missing : FileRead::CannotOpen;
        result.why = reason();
        return result;
    }
    bytes.clear();
    // A folder opens like a file and fails only when read, so the read itself is checked.
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (n > limit - bytes.size()) {
            result.outcome = FileRead::TooBig;
            break;
        }
        bytes.append(buf, n);
    }
    if (result.ok() && std::ferror(f)) {
        result.outcome = FileRead::CannotRead;
        result.why = reason();
    }
    std::fclose(f);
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
    if (!savedPath(name, target)) {
        why = reason();
        return CannotResolve;
    }
    temp_ = target + ".tmp";
    // A temporary file left by a save cut short goes; anything else by that name is named.
    if (::unlink(temp_.c_str()) != 0 && errno != ENOENT) {
        why = reason();
        return InTheWay;
    }
    // The new file keeps the old one's permissions; a first save gets the usual ones.
    struct stat old;
    const bool replaces = ::stat(target.c_str(), &old) == 0;
    const mode_t mode = replaces ? (old.st_mode & 07777) : 0666;
    // Never through a link or into a file that appeared meanwhile.
    const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        why = reason();
        return CannotCreate;
    }
    std::FILE* f = nullptr;
    if ((replaces && ::fchmod(fd, mode) != 0) || !(f = ::fdopen(fd, "wb"))) {
        why = reason();
        ::close(fd);
        ::unlink(temp_.c_str());
        return CannotCreate;
    }
    file_ = f;
    target_ = target;
    return Open;
}

bool SafeSave::write(const std::string& bytes, std::string& why) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream(file_)) == bytes.size()) return true;
    why = reason();
    abandon();
    return false;
}

bool SafeSave::commit(std::string& why) {
    std::FILE* f = stream(file_);
    file_ = nullptr;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    if (!ok) why = reason();
    // On disk before it replaces the old file, so a crash leaves one or the other whole.
    if (ok && ::fsync(::fileno(f)) != 0) {
        ok = false;
        why = reason();
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = reason();
    }
    if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        why = reason();
    }
    if (!ok) {
        std::remove(temp_.c_str());
        return false;
    }
    return syncFolder(target_, why);
}

void SafeSave::abandon() {
    if (!file_) return;
    std::fclose(stream(file_));
    std::remove(temp_.c_str());
    file_ = nullptr;
}

bool placeIfAbsent(const std::string& from, const std::string& to, std::string& why) {
    // A hard link cannot replace a file.
    if (::link(from.c_str(), to.c_str()) == 0 || errno == EEXIST) return true;
    // File systems without hard links: a rename after a fresh look.
    std::error_code ec;
    if (!std::filesystem::exists(to, ec) && !ec) std::filesystem::rename(from, to, ec);
    if (ec) why = ec.message();
    return !ec;
}

NewFile writeNewFile(const std::string& path, const std::string& bytes, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return NewFile::Exists;
        why = reason();
        return NewFile::CannotCreate;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = ::close(fd) == 0 && done == bytes.size();
    if (ok) return NewFile::Written;
    why = reason();
    ::unlink(path.c_str());
    return NewFile::CannotWrite;
}

std::string userDataFolder(const std::string& application) {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / application).string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "share" / application).string();
    return "";
}

std::string executablePath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "" : exe.string();
}

std::string shippedFilesFolder(const std::string& application) {
    const std::string exe = executablePath();
    if (exe.empty()) return "";
    return (std::filesystem::path(exe).parent_path().parent_path() / "share" / application).string();
}

std::string makeTemporaryFolder(const std::string& prefix, std::string& why) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data())) return pattern;
    why = reason();
    return "";
}

long processId() { return static_cast<long>(::getpid()); }

int64_t steadyMicros() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void sleepUntil(int64_t when) {
    const timespec deadline{static_cast<time_t>(when / 1000000), static_cast<long>(when % 1000000) * 1000};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

int64_t wallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

ThreadClock::ThreadClock() {
#ifdef __linux__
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
    return ::poll(&p, 1, 0) > 0;
}

bool waitReadable(int descriptor, int64_t micros) {
    pollfd p{descriptor, POLLIN, 0};
#ifdef __linux__
    const timespec wait{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    return ::ppoll(&p, 1, &wait, nullptr) > 0;
#else
    return ::poll(&p, 1, static_cast<int>((micros + 999) / 1000)) > 0;
#endif
}

}  // namespace platform::os
