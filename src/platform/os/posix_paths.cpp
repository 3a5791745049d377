// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX system layer's walk along paths, the system calls it makes
// through, and the folder locks that keep two copies' saves apart.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/posix_paths.h"

namespace platform::os {

namespace posix {

namespace {

int systemOpenat(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }

void systemRandomBytes(unsigned char* bytes, size_t size) {
    if (::getentropy(bytes, size) == 0) return;
    // No entropy to be had: a name that differs between processes and calls still.
    static unsigned counter = 0;
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(::getpid()) << 32) ^ ++counter;
    for (size_t i = 0; i < size; ++i) {
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        bytes[i] = static_cast<unsigned char>(mix >> 56);
    }
}

}  // namespace

const Calls& systemCalls() {
    static const Calls calls{systemOpenat, ::read,   ::write,    ::fsync, ::fchmod,         ::close,
                             ::renameat,   ::linkat, ::unlinkat, ::flock, systemRandomBytes};
    return calls;
}

Calls& calls() {
    static Calls inUse = systemCalls();
    return inUse;
}

}  // namespace posix

namespace posix {

namespace {

// A longest wait for another copy's save, and how often to look again.
constexpr auto LOCK_PATIENCE = std::chrono::seconds(10);
constexpr auto LOCK_LOOK_AGAIN = std::chrono::milliseconds(5);
constexpr int MOST_LINK_HOPS = 40;

// Folders passed on the way need not be readable, only passable.
#ifdef O_PATH
constexpr int PASSING_FOLDER = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int PASSING_FOLDER = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// A folder in which no one but this user (or the system) can make or swap links.
bool folderTrusted(int folder) {
    struct stat st;
    if (::fstat(folder, &st) != 0) return false;
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void pushParts(std::vector<std::string>& pending, const std::string& path) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == '/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        if (!part->empty() && *part != ".") pending.push_back(std::move(*part));
}

// The link `part` in the folder `fd`: checked, read, and its target's parts
// put next on the way (the walk starts again at the top for an absolute one).
Walked followLink(int& fd, std::string& shownFolder, const std::string& part, const struct stat& st, Links links,
                  std::vector<std::string>& pending, int& error, std::string& why) {
    auto failed = [&](int e) {
        ::close(fd);
        fd = -1;
        error = e;
        why = reason(e);
        return Walked::Failed;
    };
    if (links == Links::Trusted && st.st_uid != ::geteuid() && !folderTrusted(fd)) {
        why = "the symbolic link " + joined(shownFolder, part) +
              " belongs to another user, in a folder others can write to: it is not followed";
        ::close(fd);
        fd = -1;
        return Walked::Untrusted;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(fd, part.c_str(), target, sizeof target);
    if (n < 0) return failed(errno);
    if (n == 0) return failed(ENOENT);
    if (n == static_cast<ssize_t>(sizeof target)) return failed(ENAMETOOLONG);
    if (target[0] == '/') {
        ::close(fd);
        if ((fd = ::open("/", PASSING_FOLDER)) < 0) return failed(errno);
        shownFolder = "/";
    }
    pushParts(pending, std::string(target, static_cast<std::size_t>(n)));
    return Walked::Ok;
}

}  // namespace

Walked walk(const std::string& path, Links links, Place& place, int& error, std::string& why) {
    auto failed = [&](int e) {
        error = e;
        why = reason(e);
        return Walked::Failed;
    };
    if (path.empty()) return failed(ENOENT);
    const bool absolute = path[0] == '/';
    int fd = ::open(absolute ? "/" : ".", PASSING_FOLDER);
    if (fd < 0) return failed(errno);
    std::string shownFolder = absolute ? "/" : "";
    std::vector<std::string> pending;  // the parts still to pass, the next one last
    pushParts(pending, path);
    auto settle = [&](const std::string& name, bool exists, const struct stat& st) {
        place.folder = fd;
        place.folderShown = shownFolder;
        place.name = name;
        place.exists = exists;
        place.st = st;
        return Walked::Ok;
    };
    for (int hops = 0; !pending.empty();) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        struct stat st {};
        if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int e = errno;
            if (e == ENOENT && last) return settle(part, false, st);
            ::close(fd);
            return failed(e);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > MOST_LINK_HOPS) {
                ::close(fd);
                return failed(ELOOP);
            }
            const Walked followed = followLink(fd, shownFolder, part, st, links, pending, error, why);
            if (followed != Walked::Ok) return followed;
            // A link to "." or "/" leaves the folder it leads to as the last part.
            if (last && pending.empty()) {
                if (::fstat(fd, &st) != 0) {
                    const int e = errno;
                    ::close(fd);
                    return failed(e);
                }
                return settle(".", true, st);
            }
            continue;
        }
        if (last) return settle(part, true, st);
        const int next = ::openat(fd, part.c_str(), PASSING_FOLDER);
        const int e = errno;
        ::close(fd);
        if (next < 0) return failed(e);
        fd = next;
        shownFolder = joined(shownFolder, part);
    }
    // Only "." parts: the path names the folder itself.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return failed(e);
    }
    return settle(".", true, st);
}

void fillIdentity(FileIdentity& identity, int folder, const std::string& name, const struct stat* file) {
    identity = FileIdentity{};
    struct stat where;
    if (::fstat(folder, &where) == 0) {
        identity.folderDevice = static_cast<uint64_t>(where.st_dev);
        identity.folderInode = static_cast<uint64_t>(where.st_ino);
    }
    identity.name = name;
    if (!file) return;
    identity.exists = true;
    identity.device = static_cast<uint64_t>(file->st_dev);
    identity.inode = static_cast<uint64_t>(file->st_ino);
    identity.size = static_cast<uint64_t>(file->st_size);
    identity.modified = static_cast<int64_t>(file->st_mtim.tv_sec) * 1000000000 + file->st_mtim.tv_nsec;
}


std::string reason(int error) { return std::strerror(error); }

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

Place::~Place() {
    if (folder >= 0) ::close(folder);
}

int Place::release() {
    const int fd = folder;
    folder = -1;
    return fd;
}

int readableFolder(int folder) { return calls().openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); }

namespace {

struct HeldLock {
    uint64_t device, inode;
    int fd;  // -1: a file system without locks
    int count;
};

std::vector<HeldLock>& heldLocks() {
    static std::vector<HeldLock> held;
    return held;
}

// The settings writer's thread saves while the game's may: the table of held locks is theirs together.
std::mutex& heldLocksGuard() {
    static std::mutex guard;
    return guard;
}

HeldLock* findLock(uint64_t device, uint64_t inode) {
    for (HeldLock& held : heldLocks())
        if (held.device == device && held.inode == inode) return &held;
    return nullptr;
}

}  // namespace

bool lockFolder(int folder, const std::string& shownFolder, uint64_t& device, uint64_t& inode, std::string& why) {
    struct stat st;
    if (::fstat(folder, &st) != 0) {
        why = reason();
        return false;
    }
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    const std::lock_guard<std::mutex> guard(heldLocksGuard());
    if (HeldLock* held = findLock(device, inode)) {
        ++held->count;
        return true;
    }
    // A folder of its own open file description: its lock is this process's alone.
    int fd = readableFolder(folder);
    const auto giveUp = std::chrono::steady_clock::now() + LOCK_PATIENCE;
    while (fd >= 0 && calls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            // No locks on this file system: the saves go on unlocked, as they must.
            calls().close(fd);
            fd = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            calls().close(fd);
            why = "another copy of the game has been saving in " + (shownFolder.empty() ? "." : shownFolder) + " for " +
                  std::to_string(std::chrono::seconds(LOCK_PATIENCE).count()) + " s";
            return false;
        }
        std::this_thread::sleep_for(LOCK_LOOK_AGAIN);
    }
    heldLocks().push_back(HeldLock{device, inode, fd, 1});
    return true;
}

void unlockFolder(uint64_t device, uint64_t inode) {
    const std::lock_guard<std::mutex> guard(heldLocksGuard());
    auto& held = heldLocks();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->device != device || it->inode != inode) continue;
        if (--it->count > 0) return;
        if (it->fd >= 0) {
            calls().flock(it->fd, LOCK_UN);
            calls().close(it->fd);
        }
        held.erase(it);
        return;
    }
}

}  // namespace posix

// --- the lock ---------------------------------------------------------------------

using namespace posix;

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        unlock();
        locked_ = std::exchange(other.locked_, false);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

bool FolderLock::lock(const std::string& name, std::string& why) {
    unlock();
    Place place;
    int error = 0;
    if (walk(name, Links::Trusted, place, error, why) != Walked::Ok) return false;
    locked_ = lockFolder(place.folder, place.folderShown, device_, inode_, why);
    return locked_;
}

void FolderLock::unlock() {
    if (locked_) unlockFolder(device_, inode_);
    locked_ = false;
}

}  // namespace platform::os
