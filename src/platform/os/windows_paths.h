// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Windows system layer's files share: text between UTF-8 and the
// system's UTF-16, the system's reasons in the program's words, the walk
// along a path that reads each symbolic link and junction itself (so each can
// be checked), the identity of a file, and the folder locks. Only the files
// of the Windows layer include this.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/os/os.h"

namespace platform::os::windows {

std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);
std::string reason(DWORD error);
inline std::string reason() { return reason(::GetLastError()); }
bool isMissing(DWORD error);
// `name` in `folder`, as messages show a path.
std::string joined(const std::string& folder, const std::string& name);

// The user running the program, as the system names users (never freed).
PSID thisUser();
// Whether `file` belongs to this user, or to the system itself (the local
// system, the administrators, the installer service).
bool ownedByUserOrSystem(HANDLE file);

// Where a path leads: the folder holding its last part, open (so it can be
// neither renamed nor removed while the place lives), and that part's name.
struct Place {
    HANDLE folder = INVALID_HANDLE_VALUE;
    std::wstring folderPath;  // the folder's final path, for the system's calls
    std::string folderShown;  // the folder as messages name it
    std::string name;
    bool exists = false;
    bool device = false;                // a device's name (NUL, COM1, \\.\pipe\...): no file at all
    BY_HANDLE_FILE_INFORMATION info{};  // the last part's own (links are followed)

    Place() = default;
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    std::string shown() const { return joined(folderShown, name); }
    std::wstring path() const { return folderPath + L"\\" + wide(name); }
    std::wstring pathOf(const std::string& entry) const { return folderPath + L"\\" + wide(entry); }
    bool isFolder() const { return exists && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY); }
    HANDLE release();
};

enum class Walked { Ok, Failed, Untrusted };
// Follows `path` to the folder holding its last part, every symbolic link and
// junction on the way (the last part's own too) read and followed here, at
// most 40, so that each is checked (Links::Trusted: its owner must be this
// user or the system; a folder's rights are not weighed, as an access list
// gives no single answer to who else may write there). Windows has no
// openat: each part is looked at by its path and the folder then opened, so
// a link swapped in between is followed unchecked. Failed: `error` holds the
// system's error, Untrusted: `why` names the link.
Walked walk(const std::string& path, Links links, Place& place, DWORD& error, std::string& why);

// The identity of the file described by `file` (nullptr: none there) named
// `name` in `folder`.
void fillIdentity(FileIdentity& identity, HANDLE folder, const std::string& name,
                  const BY_HANDLE_FILE_INFORMATION* file);
// A file's own information, without following a link at its name; false
// with the system's error when it cannot be opened.
bool fileInformation(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& error);

// The lock of the folder `folder` (nested within a thread), its identity kept to unlock it.
bool lockFolder(HANDLE folder, const std::string& shownFolder, uint64_t& device, uint64_t& inode, std::string& why);
void unlockFolder(uint64_t device, uint64_t inode);

}  // namespace platform::os::windows
