// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system calls through which the POSIX system layer reads, saves and
// locks files, as a table that tests replace entry by entry to make a call
// fail (a full disk, a read-only file system, a flush that fails) or to see
// that it was made. Only the POSIX implementation and its tests include this.
#include <sys/types.h>

#include <cstddef>

namespace platform::os::posix {

struct Calls {
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    ssize_t (*read)(int file, void* buffer, size_t size);
    ssize_t (*write)(int file, const void* bytes, size_t size);
    int (*fsync)(int file);
    int (*fchmod)(int file, mode_t mode);
    int (*close)(int file);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*unlinkat)(int folder, const char* name, int flags);
    int (*flock)(int file, int operation);
    // Fills `bytes` with unpredictable bytes (the temporary files' names).
    void (*randomBytes)(unsigned char* bytes, size_t size);
};

// The table in use; starts as the system's own calls.
Calls& calls();
// The system's own calls, to put back.
const Calls& systemCalls();

}  // namespace platform::os::posix
