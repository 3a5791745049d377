// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the POSIX system layer's files share: the walk along a path that
// follows each symbolic link by hand (so each can be checked), the identity
// of a file, and the folder locks. Only the files of the POSIX layer include this.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/os/os.h"
#include "platform/os/posix_calls.h"

namespace platform::os::posix {

std::string reason(int error);
inline std::string reason() { return reason(errno); }
// `name` in `folder`, as messages show a path.
std::string joined(const std::string& folder, const std::string& name);
// "a folder", "a FIFO (named pipe)", "a character device", ...
std::string kindOf(mode_t mode);

// Where a path leads: the folder holding its last part, open, and that part's name there.
struct Place {
    int folder = -1;
    std::string folderShown;  // the folder as messages name it
    std::string name;
    bool exists = false;
    struct stat st {};  // the last part's own (never a link: links are followed)

    Place() = default;
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    std::string shown() const { return joined(folderShown, name); }
    int release();
};

enum class Walked { Ok, Failed, Untrusted };
// Follows `path` part by part to the folder holding its last part, every
// symbolic link on the way (the last part's own too) read and followed here,
// at most 40, so that each is checked (Links::Trusted) and the kernel follows
// none behind the check's back. Failed: `error` holds the system's error,
// Untrusted: `why` names the link.
Walked walk(const std::string& path, Links links, Place& place, int& error, std::string& why);

// The identity of the file `file` (nullptr: none there) named `name` in `folder`.
void fillIdentity(FileIdentity& identity, int folder, const std::string& name, const struct stat* file);
// The folder open again for reading (to flush or lock it), or -1.
int readableFolder(int folder);

// The lock of `folder` (nested within this process), its identity kept to unlock it.
bool lockFolder(int folder, const std::string& shownFolder, uint64_t& device, uint64_t& inode, std::string& why);
void unlockFolder(uint64_t device, uint64_t inode);

}  // namespace platform::os::posix
