#pragma once
// What the program asks of the operating system, in one place: reading a file
// whole, saving one safely, where the player's files live, temporary folders,
// the clocks and sleeps, and the few process-wide knobs the window host turns.
// One implementation file per system (posix.cpp, windows.cpp) lies beside it;
// nothing else in the program knows which system it runs on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace platform::os {

// --- files -------------------------------------------------------------------

// A path from the program's text (UTF-8), and back. A path made straight from
// a narrow string takes it in the C library's locale where the system's own
// names are wide (Windows), so a name outside ASCII would not survive.
inline std::filesystem::path pathOf(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string textOf(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

struct FileRead {
    enum Outcome { Read, Missing, CannotOpen, CannotRead, TooBig } outcome = Read;
    std::string why;  // the system's reason, for every outcome but Read and TooBig
    bool ok() const { return outcome == Read; }
};
// The whole file at `path`, if it holds at most `limit` bytes.
FileRead readFile(const std::string& path, std::size_t limit, std::string& bytes);

// A save that replaces a file whole or not at all: the new contents go to a
// temporary file beside the one they replace, reach the disk, and are renamed
// over it on commit, the folder flushed after. A file that is a symbolic link
// is saved through it (its target gets the contents and the link stays); the
// old file's permissions are kept.
class SafeSave {
public:
    enum Opened { Open, CannotResolve, InTheWay, CannotCreate };

    SafeSave() = default;
    ~SafeSave() { abandon(); }
    SafeSave(SafeSave&& other) noexcept { *this = std::move(other); }
    SafeSave& operator=(SafeSave&& other) noexcept;

    // Starts saving `name`; anything but Open leaves nothing behind and sets
    // `why`. InTheWay: something by the temporary file's name (tempPath())
    // could not be removed.
    Opened open(const std::string& name, std::string& why);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& tempPath() const { return temp_; }
    // false with `why`; the save is then abandoned.
    bool write(const std::string& bytes, std::string& why);
    // The new file in place and on disk; false with `why` (the old file then
    // stays, unless only the folder could not be flushed after the rename).
    bool commit(std::string& why);
    // Drops the new file; the old one stays as it was.
    void abandon();

private:
    void* file_ = nullptr;  // the temporary file's stream
    std::string temp_;
    std::string target_;  // the file replaced: the name, or what it links to
};

// Puts the file `from` at `to` only if nothing is there yet, in one step where
// the file system allows it, so a file made meanwhile by another copy of the
// program survives. false with `why`.
bool placeIfAbsent(const std::string& from, const std::string& to, std::string& why);

// Makes the file `path` holding `bytes`, only if nothing is there yet: in one
// step, so a file made meanwhile (by another copy of the program) stays. Any
// outcome but Written sets `why`, but for Exists; a file half written is removed.
enum class NewFile { Written, Exists, CannotCreate, CannotWrite };
NewFile writeNewFile(const std::string& path, const std::string& bytes, std::string& why);

// --- folders -------------------------------------------------------------------

// The folder where the program keeps `application`'s files for this user
// ($XDG_DATA_HOME/<application>, else ~/.local/share/<application>; on
// Windows %APPDATA%\<application>, or the program's own folder when a
// portable.txt lies there); "" when the system names none.
std::string userDataFolder(const std::string& application);
// The running program's own file; "" when it cannot be found.
std::string executablePath();
// Where an installed copy of the program finds the files it ships:
// ../share/<application> from its own folder, or on Windows its own folder;
// "" when the program's file cannot be found.
std::string shippedFilesFolder(const std::string& application);
// A new, empty folder only this user can use, named from `prefix` in the
// system's temporary folder: its path, or "" with `why`.
std::string makeTemporaryFolder(const std::string& prefix, std::string& why);
// This process's number, to tell its files from another copy's.
long processId();

// --- clocks and sleeps -----------------------------------------------------------

// A steady clock in microseconds from an arbitrary start; it never goes back.
int64_t steadyMicros();
// Sleeps until steadyMicros() reaches `when`: an absolute deadline, so neither
// the way there nor being preempted on the way moves its end.
void sleepUntil(int64_t when);
// The wall clock in microseconds since 1970.
int64_t wallMicros();
// Asks for sleeps that end within microseconds of their deadline (on systems
// that otherwise let them run late to save power).
void askForExactSleeps();

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The local time now, or at `secondsSince1970`.
LocalTime localTime();
LocalTime localTimeAt(int64_t secondsSince1970);

// How long the calling thread has run, and waited to run, in microseconds
// (-1 where the system does not say).
class ThreadClock {
public:
    ThreadClock();
    ~ThreadClock();
    ThreadClock(const ThreadClock&) = delete;
    ThreadClock& operator=(const ThreadClock&) = delete;
    struct Times {
        int64_t ran = -1;
        int64_t queued = -1;
    };
    Times read() const;

private:
    int statistics_ = -1;
};

// --- the window system's edges -----------------------------------------------------

// Sets an environment variable for this process unless it is set already.
void setEnvironmentDefault(const char* name, const char* value);
// Whether the machine has a graphics driver's device (a render node or the
// like), without loading anything.
bool hasGraphicsDevice();
// A shared library this process has loaded already (nothing new is mapped):
// its handle, or nullptr. closeLibrary gives the reference back.
void* loadedLibrary(const char* name);
void* librarySymbol(void* library, const char* name);
void closeLibrary(void* library);
// Whether something can be read on `descriptor` now, or within `micros`.
bool readable(int descriptor);
bool waitReadable(int descriptor, int64_t micros);

}  // namespace platform::os
