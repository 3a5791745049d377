// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program asks of the operating system, in one place: reading a file
// whole, saving one safely, where the player's files live, temporary folders,
// the clocks and sleeps, and the few process-wide knobs the window host turns.
// The implementation of each system (posix*.cpp, windows*.cpp) lies beside
// it; nothing else in the program knows which system it runs on.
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

// Which file a path led to, and where: enough to tell later whether the same
// file is still there, unchanged.
struct FileIdentity {
    bool exists = false;  // a file was there (else only its place is known)
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0;                        // nanoseconds since 1970
    uint64_t folderDevice = 0, folderInode = 0;  // the folder holding it
    std::string name;                            // its name in that folder
    // The same place: the same folder and name (the file there may be another).
    bool samePlace(const FileIdentity& other) const {
        return folderDevice == other.folderDevice && folderInode == other.folderInode && name == other.name;
    }
    // The same file at the same place, as it was.
    bool operator==(const FileIdentity& other) const {
        return samePlace(other) && exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified == other.modified;
    }
};

// Which symbolic links a path may pass through. Trusted: only those the user
// running the program owns, or that lie in a folder nobody else may write to
// (links planted by another user in a folder they control are not followed;
// on Windows, links and junctions of this user's or the system's only).
enum class Links { Any, Trusted };

struct FileRead {
    enum Outcome { Read, Missing, CannotOpen, CannotRead, TooBig, NotRegular } outcome = Read;
    // The system's reason for Missing, CannotOpen and CannotRead; for
    // NotRegular what the file is ("a FIFO (named pipe)", "a device", ...).
    std::string why;
    uint64_t size = 0;      // TooBig: the file's size (at least limit + 1)
    FileIdentity identity;  // Read: the file read
    bool ok() const { return outcome == Read; }
};
// The whole regular file at `path`, if it holds at most `limit` bytes. Never
// waits on a FIFO or a device, and reads no more than `limit` + 1 bytes of
// anything: a file found too big is refused without being read.
FileRead readFile(const std::string& path, std::size_t limit, std::string& bytes, Links links = Links::Any);
// Which file `path` leads to now, its links followed as a save follows them;
// false with `why` when the way there cannot be followed.
bool identifyFile(const std::string& path, FileIdentity& identity, std::string& why);

// An advisory lock that every copy of the program takes on a folder while it
// saves a file there, so that two copies' saves of one file follow one
// another. Locks of one process nest (on Windows, of one thread: another
// thread waits as another copy would).
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { unlock(); }
    FolderLock(FolderLock&& other) noexcept { *this = std::move(other); }
    FolderLock& operator=(FolderLock&& other) noexcept;

    // Locks the folder holding the file `name` leads to, waiting a few seconds
    // at most for another copy to finish there; false with `why`. A file system
    // without locks is no error: nothing is locked there.
    bool lock(const std::string& name, std::string& why);
    bool locked() const { return locked_; }
    void unlock();

private:
    friend class SafeSave;
    bool locked_ = false;
    uint64_t device_ = 0, inode_ = 0;
};

// A save that replaces a file whole or not at all: the new contents go to a
// new file of an unpredictable name beside the one they replace (made without
// following any link), reach the disk, and are renamed over it on commit, the
// folder flushed after. A file that is a symbolic link is saved through it
// (its target gets the contents and the link stays) when the link is Trusted;
// only a regular file is ever replaced; the old file's permissions are kept.
// The folder is locked (FolderLock) from open to commit or abandon.
class SafeSave {
public:
    enum Opened { Open, CannotResolve, InTheWay, CannotCreate, NotRegular, Untrusted, AlreadyThere };
    enum Mode { Replace, CreateOnly };

    SafeSave() = default;
    ~SafeSave() { abandon(); }
    SafeSave(SafeSave&& other) noexcept { *this = std::move(other); }
    SafeSave& operator=(SafeSave&& other) noexcept;

    // Starts saving `name`; anything but Open leaves nothing behind and sets
    // `why`. CannotResolve: the links lead nowhere (a loop); InTheWay: what a
    // save cut short by an older version left at `name`.tmp (tempPath()) is a
    // folder, or could not be removed; NotRegular: `name` is a folder, a FIFO
    // or a device; Untrusted: a link on the way is not Trusted. CreateOnly
    // saves only where no file is yet: AlreadyThere when one is.
    Opened open(const std::string& name, std::string& why, Mode mode = Replace);
    bool isOpen() const { return file_ >= 0; }
    const std::string& tempPath() const { return temp_; }
    // The file the save replaces as it was found at open (exists false: none yet).
    const FileIdentity& replacing() const { return replacing_; }
    // false with `why`; the save is then abandoned.
    bool write(const std::string& bytes, std::string& why);
    // The new file in place and on disk; false with `why` (the old file then
    // stays, unless only the folder could not be flushed after the rename). A
    // file that replaced the old one since open is not replaced: false.
    bool commit(std::string& why);
    // After a commit: the file now there.
    const FileIdentity& saved() const { return saved_; }
    // Drops the new file; the old one stays as it was.
    void abandon();

private:
    friend bool placeIfAbsent(const std::string& from, const std::string& to, std::string& why);
    void close();

    std::intptr_t file_ = -1;    // the temporary file
    std::intptr_t folder_ = -1;  // the folder holding it and the target
    Mode mode_ = Replace;
    std::string temp_;      // as shown in messages
    std::string tempName_;  // in the folder
    FileIdentity replacing_, saved_;
    FolderLock lock_;
};

// Puts a copy of the regular file `from` (a small one: a data file) at `to`
// only if nothing is there yet (not even a link), as a CreateOnly SafeSave
// does, so a file made meanwhile by another copy of the program survives; the
// copy is writable by its owner. false with `why`.
bool placeIfAbsent(const std::string& from, const std::string& to, std::string& why);

// Removes what saves of `name` cut short (a killed program) left beside the
// file it leads to, under the folder's lock.
void removeLeftoverSaves(const std::string& name);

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

// While one lives, the folder (and everything in it) is removed before the
// program ends by an interrupt (Ctrl-C), a request to end or a hang-up (its
// terminal or session closed), and the program then ends as that signal
// would have ended it (on Windows: the console's Ctrl-C, Ctrl-Break and
// close). A signal that someone else already handles (the window system's
// library) is left to them. One at a time.
class RemovedOnSignal {
public:
    explicit RemovedOnSignal(const std::string& folder);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

private:
    bool owns_ = false;
};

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
