// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer's files on POSIX systems: bounded reads of regular files
// and safe saves, through the walk of posix_paths.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/os/posix_paths.h"

namespace platform::os {

namespace {

using namespace posix;

constexpr int TEMP_NAME_LETTERS = 8;
constexpr std::size_t LONGEST_PLACED_FILE = 1 << 20;

// NAME.XXXXXXXX.tmp, as tempName makes them.
bool isTempName(const std::string& entry, const std::string& name) {
    if (entry.size() != name.size() + TEMP_NAME_LETTERS + 5 || entry.compare(0, name.size(), name) != 0) return false;
    if (entry[name.size()] != '.' || entry.compare(entry.size() - 4, 4, ".tmp") != 0) return false;
    for (std::size_t i = name.size() + 1; i < name.size() + 1 + TEMP_NAME_LETTERS; ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Under the folder's lock no save of this program is under way there: every
// temporary file of `name` is one a killed program left.
void removeStale(int folder, const std::string& name) {
    const int fd = readableFolder(folder);
    if (fd < 0) return;
    DIR* entries = ::fdopendir(fd);
    if (!entries) {
        ::close(fd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string entryName = entry->d_name;
        struct stat st;
        // Only this user's own files, whose one name that is: a link, or another
        // name of someone's file, is not a leftover.
        if (isTempName(entryName, name) && ::fstatat(folder, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid())
            stale.push_back(entryName);
    }
    ::closedir(entries);
    for (const std::string& entry : stale) calls().unlinkat(folder, entry.c_str(), 0);
}

std::string tempName(const std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[TEMP_NAME_LETTERS];
    calls().randomBytes(bytes, sizeof bytes);
    std::string out = name + ".";
    for (unsigned char b : bytes) out += letters[b % (sizeof letters - 1)];
    return out + ".tmp";
}

bool writeAll(int fd, const std::string& bytes, std::string& why) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = calls().write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = reason(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// --- reading ---------------------------------------------------------------------

namespace {

// A file descriptor closed however its reader ends.
struct Opened {
    int fd;
    ~Opened() {
        if (fd >= 0) calls().close(fd);
    }
};

// Up to one byte past `limit` of the file: the file may grow while it is read.
void readUpTo(int fd, std::size_t sizeNow, std::size_t limit, std::string& bytes, FileRead& result) {
    const std::size_t most = limit == SIZE_MAX ? SIZE_MAX : limit + 1;
    bytes.resize(std::min(sizeNow, most - 1) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(std::min(most, std::max<std::size_t>(bytes.size() * 2, 65536)));
        const ssize_t n = calls().read(fd, &bytes[have], bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.outcome = FileRead::CannotRead;
            result.why = reason();
            break;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        if (have > limit) {
            result.outcome = FileRead::TooBig;
            result.size = have;
            break;
        }
    }
    bytes.resize(result.ok() ? have : 0);
    if (!result.ok()) bytes.shrink_to_fit();
}

FileRead readRegular(const std::string& path, std::size_t limit, std::string& bytes, Links links) {
    FileRead result;
    bytes.clear();
    Place place;
    int error = 0;
    const Walked walked = walk(path, links, place, error, result.why);
    if (walked != Walked::Ok || !place.exists) {
        if (walked == Walked::Ok) result.why = reason(ENOENT);
        result.outcome = walked == Walked::Untrusted || (walked == Walked::Failed && error != ENOENT)
                             ? FileRead::CannotOpen
                             : FileRead::Missing;
        return result;
    }
    // What it is, found before it is opened: a FIFO or a device is never opened at all.
    auto refuseKind = [&](const struct stat& st) {
        if (S_ISREG(st.st_mode)) return false;
        result.outcome = S_ISDIR(st.st_mode) ? FileRead::CannotRead : FileRead::NotRegular;
        result.why = S_ISDIR(st.st_mode) ? reason(EISDIR) : kindOf(st.st_mode);
        return true;
    };
    if (refuseKind(place.st)) return result;
    const Opened file{
        calls().openat(place.folder, place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0)};
    if (file.fd < 0) {
        result.outcome = errno == ENOENT ? FileRead::Missing : FileRead::CannotOpen;
        result.why = reason();
        return result;
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || refuseKind(st)) {
        if (result.ok()) {
            result.outcome = FileRead::CannotRead;
            result.why = reason();
        }
        return result;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        result.outcome = FileRead::TooBig;
        result.size = static_cast<uint64_t>(st.st_size);
        return result;
    }
    readUpTo(file.fd, static_cast<std::size_t>(st.st_size), limit, bytes, result);
    if (result.ok() && ::fstat(file.fd, &st) == 0) fillIdentity(result.identity, place.folder, place.name, &st);
    return result;
}

}  // namespace

FileRead readFile(const std::string& path, std::size_t limit, std::string& bytes, Links links) {
    try {
        return readRegular(path, limit, bytes, links);
    } catch (const std::bad_alloc&) {
        // Within its bound a file may still not fit in what memory is left: a report, not a crash.
        bytes.clear();
        bytes.shrink_to_fit();
        FileRead result;
        result.outcome = FileRead::CannotRead;
        result.why = "not enough memory to read it";
        return result;
    }
}

bool identifyFile(const std::string& path, FileIdentity& identity, std::string& why) {
    Place place;
    int error = 0;
    if (walk(path, Links::Trusted, place, error, why) != Walked::Ok) return false;
    fillIdentity(identity, place.folder, place.name, place.exists ? &place.st : nullptr);
    return true;
}

// --- saving ----------------------------------------------------------------------

SafeSave& SafeSave::operator=(SafeSave&& other) noexcept {
    if (this != &other) {
        abandon();
        file_ = std::exchange(other.file_, -1);
        folder_ = std::exchange(other.folder_, -1);
        mode_ = other.mode_;
        temp_ = std::move(other.temp_);
        tempName_ = std::move(other.tempName_);
        replacing_ = std::move(other.replacing_);
        saved_ = std::move(other.saved_);
        lock_ = std::move(other.lock_);
    }
    return *this;
}

SafeSave::Opened SafeSave::open(const std::string& name, std::string& why, Mode mode) {
    abandon();
    saved_ = FileIdentity{};
    Place place;
    int error = 0;
    switch (walk(name, Links::Trusted, place, error, why)) {
    case Walked::Ok:
        break;
    case Walked::Untrusted:
        return Untrusted;
    case Walked::Failed:
        return error == ELOOP || error == ENAMETOOLONG ? CannotResolve : CannotCreate;
    }
    const std::string legacy = place.name + ".tmp";
    temp_ = joined(place.folderShown, legacy);
    if (place.exists && !S_ISREG(place.st.st_mode)) {
        why = place.shown() + " is " + kindOf(place.st.st_mode) + ", which a save never replaces";
        return NotRegular;
    }
    if (mode == CreateOnly && place.exists) return AlreadyThere;
    fillIdentity(replacing_, place.folder, place.name, place.exists ? &place.st : nullptr);
    if (!lockFolder(place.folder, place.folderShown, lock_.device_, lock_.inode_, why)) return CannotCreate;
    lock_.locked_ = true;
    // What a save of an older version cut short left by its one fixed name goes;
    // a folder by that name is named. (A read-only file system is found below.)
    struct stat old;
    if (::fstatat(place.folder, legacy.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        calls().unlinkat(place.folder, legacy.c_str(), 0) != 0 && errno != EROFS) {
        why = reason();
        lock_.unlock();
        return InTheWay;
    }
    removeStale(place.folder, place.name);
    // The new file keeps the old one's permissions; a first save gets the usual ones.
    const mode_t bits = place.exists ? (place.st.st_mode & 07777) : 0666;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        tempName_ = tempName(place.name);
        // Never through a link, never into a file that is already there.
        fd = calls().openat(place.folder, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            bits);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0 || (place.exists && calls().fchmod(fd, bits) != 0)) {
        why = reason();
        if (fd >= 0) {
            calls().close(fd);
            calls().unlinkat(place.folder, tempName_.c_str(), 0);
        }
        lock_.unlock();
        return CannotCreate;
    }
    temp_ = joined(place.folderShown, tempName_);
    file_ = fd;
    folder_ = std::exchange(place.folder, -1);
    mode_ = mode;
    return Open;
}

bool SafeSave::write(const std::string& bytes, std::string& why) {
    if (writeAll(static_cast<int>(file_), bytes, why)) return true;
    abandon();
    return false;
}

bool SafeSave::commit(std::string& why) {
    const int fd = static_cast<int>(std::exchange(file_, -1));
    const int folder = static_cast<int>(folder_);
    const char* target = replacing_.name.c_str();
    // On disk before it replaces the old file, so a crash leaves one or the other whole.
    bool ok = calls().fsync(fd) == 0;
    if (!ok) why = reason();
    struct stat mine {};
    ::fstat(fd, &mine);
    if (calls().close(fd) != 0 && ok) {
        ok = false;
        why = reason();
    }
    if (ok && mode_ == Replace) {
        // The file replaced must be the one found at open: another that took its place stays.
        struct stat now;
        const bool there = ::fstatat(folder, target, &now, AT_SYMLINK_NOFOLLOW) == 0;
        const bool same = replacing_.exists ? there && static_cast<uint64_t>(now.st_dev) == replacing_.device &&
                                                  static_cast<uint64_t>(now.st_ino) == replacing_.inode
                                            : !there;
        if (!same) {
            ok = false;
            why = replacing_.exists ? "another file took its place while it was being saved, and is kept"
                                    : "another file of that name appeared while it was being saved, and is kept";
        } else if (calls().renameat(folder, tempName_.c_str(), folder, target) != 0) {
            ok = false;
            why = reason();
        }
    } else if (ok) {
        // A hard link never replaces a file; without hard links, a rename after a fresh look.
        if (calls().linkat(folder, tempName_.c_str(), folder, target, 0) != 0 && errno != EEXIST) {
            struct stat now;
            if (::fstatat(folder, target, &now, AT_SYMLINK_NOFOLLOW) != 0 &&
                calls().renameat(folder, tempName_.c_str(), folder, target) != 0) {
                ok = false;
                why = reason();
            }
        }
        calls().unlinkat(folder, tempName_.c_str(), 0);
    }
    if (!ok) {
        calls().unlinkat(folder, tempName_.c_str(), 0);
        close();
        return false;
    }
    fillIdentity(saved_, folder, replacing_.name, &mine);
    // The rename is on disk only once the folder is: a save that returned must
    // survive a power cut. A file system that cannot flush a folder is no error.
    const int readable = readableFolder(folder);
    if (readable >= 0) {
        if (calls().fsync(readable) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) {
            ok = false;
            why = reason();
        }
        calls().close(readable);
    }
    close();
    return ok;
}

void SafeSave::abandon() {
    if (file_ >= 0) {
        calls().close(static_cast<int>(file_));
        calls().unlinkat(static_cast<int>(folder_), tempName_.c_str(), 0);
        file_ = -1;
    }
    close();
}

void SafeSave::close() {
    if (folder_ >= 0) ::close(static_cast<int>(folder_));
    folder_ = -1;
    lock_.unlock();
}

bool placeIfAbsent(const std::string& from, const std::string& to, std::string& why) {
    // Anything by that name stays, a link too, even one that leads nowhere.
    struct stat there;
    if (::lstat(to.c_str(), &there) == 0) return true;
    std::string bytes;
    const FileRead read = readFile(from, LONGEST_PLACED_FILE, bytes);
    if (!read.ok()) {
        why = read.outcome == FileRead::TooBig ? "too big for a data file" : read.why;
        return false;
    }
    SafeSave save;
    switch (save.open(to, why, SafeSave::CreateOnly)) {
    case SafeSave::AlreadyThere:
        return true;
    case SafeSave::Open:
        break;
    default:
        return false;
    }
    // The game rewrites the file: a copy of a read-only default is the player's to write.
    struct stat source;
    if (::stat(from.c_str(), &source) == 0)
        calls().fchmod(static_cast<int>(save.file_), (source.st_mode & 0777) | 0600);
    return save.write(bytes, why) && save.commit(why);
}

NewFile writeNewFile(const std::string& path, const std::string& bytes, std::string& why) {
    const int fd = calls().openat(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return NewFile::Exists;
        why = reason();
        return NewFile::CannotCreate;
    }
    bool ok = writeAll(fd, bytes, why);
    if (calls().close(fd) != 0 && ok) {
        ok = false;
        why = reason();
    }
    if (ok) return NewFile::Written;
    calls().unlinkat(AT_FDCWD, path.c_str(), 0);
    return NewFile::CannotWrite;
}

void removeLeftoverSaves(const std::string& name) {
    Place place;
    int error = 0;
    std::string why;
    if (walk(name, Links::Trusted, place, error, why) != Walked::Ok) return;
    uint64_t device = 0, inode = 0;
    if (!lockFolder(place.folder, place.folderShown, device, inode, why)) return;
    removeStale(place.folder, place.name);
    unlockFolder(device, inode);
}

}  // namespace platform::os
