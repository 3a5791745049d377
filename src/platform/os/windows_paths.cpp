// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows system layer's text and reasons, the walk along paths that
// reads each link itself, and the folder locks that keep two copies' saves apart.
#include "platform/os/windows_paths.h"

// The system's own header before the others, which need its types.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::os {

namespace windows {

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
std::string reason(DWORD error) {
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

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

PSID thisUser() {
    static const PSID user = [] {
        PSID sid = nullptr;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
        alignas(TOKEN_USER) char buffer[256];
        DWORD size = 0;
        if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
            const PSID found = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
            const DWORD length = ::GetLengthSid(found);
            sid = static_cast<PSID>(::LocalAlloc(LPTR, length));
            if (sid && !::CopySid(length, sid, found)) sid = nullptr;
        }
        ::CloseHandle(token);
        return sid;
    }();
    return user;
}

bool ownedByUserOrSystem(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    // The installer service's own account, which owns the system's files.
    static const wchar_t* const INSTALLER = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    PSID installer = nullptr;
    const bool trusted = (thisUser() && ::EqualSid(owner, thisUser())) || ::IsWellKnownSid(owner, WinLocalSystemSid) ||
                         ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                         (::ConvertStringSidToSidW(INSTALLER, &installer) && ::EqualSid(owner, installer));
    if (installer) ::LocalFree(installer);
    ::LocalFree(descriptor);
    return trusted;
}

Place::~Place() {
    if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
}

HANDLE Place::release() { return std::exchange(folder, INVALID_HANDLE_VALUE); }

bool fileInformation(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& error) {
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return false;
    }
    const bool got = ::GetFileInformationByHandle(h, &info);
    error = got ? 0 : ::GetLastError();
    ::CloseHandle(h);
    return got;
}

void fillIdentity(FileIdentity& identity, HANDLE folder, const std::string& name,
                  const BY_HANDLE_FILE_INFORMATION* file) {
    identity = FileIdentity{};
    BY_HANDLE_FILE_INFORMATION where;
    if (folder != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(folder, &where)) {
        identity.folderDevice = where.dwVolumeSerialNumber;
        identity.folderInode = (uint64_t{where.nFileIndexHigh} << 32) | where.nFileIndexLow;
    }
    identity.name = name;
    if (!file) return;
    identity.exists = true;
    identity.device = file->dwVolumeSerialNumber;
    identity.inode = (uint64_t{file->nFileIndexHigh} << 32) | file->nFileIndexLow;
    identity.size = (uint64_t{file->nFileSizeHigh} << 32) | file->nFileSizeLow;
    const int64_t since1601 = static_cast<int64_t>((uint64_t{file->ftLastWriteTime.dwHighDateTime} << 32) |
                                                   file->ftLastWriteTime.dwLowDateTime);
    identity.modified = (since1601 - 116444736000000000LL) * 100;
}


// --- the walk --------------------------------------------------------------------

namespace {

constexpr int MOST_LINK_HOPS = 40;

// A reparse point's data as the system gives it (the header of the kits'
// REPARSE_DATA_BUFFER, which the ordinary headers leave out).
struct ReparseData {
    ULONG tag;
    USHORT length, reserved;
    USHORT substituteOffset, substituteLength, printOffset, printLength;
    // A symbolic link has flags before its names; a junction has none.
    ULONG flags;
};
constexpr ULONG LINK_IS_RELATIVE = 1;

bool isLink(ULONG tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

// The absolute path the system gives `text`: its own folder's, or one of its devices.
bool fullPath(const std::wstring& text, std::wstring& full) {
    DWORD n = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    full.assign(n, L'\0');
    n = ::GetFullPathNameW(text.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    return true;
}

bool startsWith(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

// \\.\NUL, \\.\COM1, \\.\pipe\name, \\?\GLOBALROOT\...: not a file in a folder.
bool isDevicePath(const std::wstring& full) {
    if (startsWith(full, L"\\\\.\\")) return true;
    if (!startsWith(full, L"\\\\?\\")) return false;
    const std::wstring rest = full.substr(4);
    return !(rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\') && !startsWith(rest, L"UNC\\") &&
           !startsWith(rest, L"Volume{");
}

// How much of a full path is its root: C:\, \\server\share\, \\?\C:\, \\?\UNC\server\share\.
size_t rootLength(const std::wstring& full) {
    const bool long_ = startsWith(full, L"\\\\?\\");
    const size_t drive = long_ ? 4 : 0;
    if (full.size() >= drive + 2 && full[drive + 1] == L':') return std::min(full.size(), drive + 3);
    if (long_ && startsWith(full, L"\\\\?\\Volume{")) return std::min(full.size(), full.find(L'\\', 4) + 1);
    const size_t at = startsWith(full, L"\\\\?\\UNC\\") ? 8 : startsWith(full, L"\\\\") ? 2 : 0;
    if (at == 0) return 0;
    // A share: the server's name and the share's.
    const size_t server = full.find(L'\\', at);
    const size_t share = server == std::wstring::npos ? server : full.find(L'\\', server + 1);
    return share == std::wstring::npos ? full.size() : share + 1;
}

// The path the link at `link` leads to, as the system names it for its calls.
bool linkTarget(HANDLE link, const std::wstring& linkPath, std::wstring& target, DWORD& error) {
    alignas(ULONG) char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD n = 0;
    if (!::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &n, nullptr)) {
        error = ::GetLastError();
        return false;
    }
    const auto* data = reinterpret_cast<const ReparseData*>(buffer);
    const bool symbolic = data->tag == IO_REPARSE_TAG_SYMLINK;
    const char* names = buffer + offsetof(ReparseData, flags) + (symbolic ? sizeof(ULONG) : 0);
    if (names + data->substituteOffset + data->substituteLength > buffer + n) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    target.assign(reinterpret_cast<const wchar_t*>(names + data->substituteOffset),
                  data->substituteLength / sizeof(wchar_t));
    if (symbolic && (data->flags & LINK_IS_RELATIVE)) {
        // Relative to the folder holding the link.
        target = linkPath.substr(0, linkPath.find_last_of(L'\\') + 1) + target;
    } else if (startsWith(target, L"\\??\\UNC\\")) {
        target = L"\\\\" + target.substr(8);
    } else if (startsWith(target, L"\\??\\")) {
        target = (startsWith(target.substr(4), L"Volume{") ? L"\\\\?\\" : L"") + target.substr(4);
    }
    if (target.empty()) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    return true;
}

enum class Part { Plain, Followed, Missing, Failed, Untrusted };

// One part of a path on the way: a link there is checked and the walk's text
// becomes its target with the parts after it.
Part passPart(const std::wstring& prefix, const std::wstring& rest, bool last, Links links, std::wstring& text,
              DWORD& error, std::string& why) {
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = ::GetLastError();
        return last && isMissing(error) ? Part::Missing : Part::Failed;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (last || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Part::Plain;
        error = ERROR_DIRECTORY;
        return Part::Failed;
    }
    const HANDLE link = ::CreateFileW(prefix.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (link == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return Part::Failed;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    Part part = Part::Plain;
    // Only links lead elsewhere; other reparse points (a cloud file, a deduplicated one) are files.
    if (::GetFileInformationByHandleEx(link, FileAttributeTagInfo, &tag, sizeof tag) && isLink(tag.ReparseTag)) {
        std::wstring target;
        if (links == Links::Trusted && !ownedByUserOrSystem(link)) {
            why = "the symbolic link " + utf8(prefix) + " belongs to another user: it is not followed";
            part = Part::Untrusted;
        } else if (linkTarget(link, prefix, target, error)) {
            text = target + rest;
            part = Part::Followed;
        } else {
            part = Part::Failed;
        }
    }
    ::CloseHandle(link);
    return part;
}

// The folder open for as long as the place lives: with the right to list it
// where the user has it, which also keeps it from being renamed meanwhile.
HANDLE openFolder(const std::wstring& path) {
    for (DWORD access : {DWORD(FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES), DWORD(FILE_READ_ATTRIBUTES)}) {
        const HANDLE h = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// The place once every part has been passed: the folder opened, the last part looked at.
Walked settle(const std::wstring& full, size_t root, const std::string& shownText, bool exists, Place& place,
              DWORD& error, std::string& why) {
    // A drive's or a share's top is the folder itself, as "." names it.
    const size_t slash = full.find_last_of(L'\\');
    const bool top = full.size() <= root || slash == std::wstring::npos;
    const std::wstring folder = top ? full : full.substr(0, slash + 1 <= root ? root : slash);
    const std::wstring name = top ? L"." : full.substr(slash + 1);
    place.folder = openFolder(folder);
    if (place.folder == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        why = reason(error);
        return Walked::Failed;
    }
    wchar_t final[MAX_PATH * 4];
    const DWORD n = ::GetFinalPathNameByHandleW(place.folder, final, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    place.folderPath = n > 0 && n < MAX_PATH * 4 ? std::wstring(final, n) : folder;
    while (place.folderPath.size() > 1 && place.folderPath.back() == L'\\') place.folderPath.pop_back();
    place.name = utf8(name);
    // The folder as the path named it, when its last part is still the one found.
    const size_t shownSlash = shownText.find_last_of("\\/");
    const std::string shownName = shownSlash == std::string::npos ? shownText : shownText.substr(shownSlash + 1);
    if (::CompareStringOrdinal(wide(shownName).c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL)
        place.folderShown = shownSlash == std::string::npos ? "" : shownText.substr(0, shownSlash);
    else
        place.folderShown = utf8(folder);
    if (top) {
        place.exists = ::GetFileInformationByHandle(place.folder, &place.info);
        return Walked::Ok;
    }
    place.exists = exists && fileInformation(place.path(), place.info, error);
    if (exists && !place.exists && !isMissing(error)) {
        why = reason(error);
        return Walked::Failed;
    }
    return Walked::Ok;
}

}  // namespace

Walked walk(const std::string& path, Links links, Place& place, DWORD& error, std::string& why) {
    auto failed = [&](DWORD e) {
        error = e;
        why = reason(e);
        return Walked::Failed;
    };
    if (path.empty()) return failed(ERROR_FILE_NOT_FOUND);
    std::wstring text = wide(path);
    std::string shownText = path;
    for (int hops = 0;;) {
        std::wstring full;
        if (!fullPath(text, full)) return failed(::GetLastError());
        if (isDevicePath(full)) {
            place.device = place.exists = true;
            place.name = shownText;
            return Walked::Ok;
        }
        const size_t root = rootLength(full);
        while (full.size() > root && full.back() == L'\\') full.pop_back();
        bool followed = false, missing = false;
        for (size_t at = root; at < full.size() && !followed && !missing;) {
            const size_t end = std::min(full.find(L'\\', at), full.size());
            const bool last = end == full.size();
            switch (passPart(full.substr(0, end), full.substr(end), last, links, text, error, why)) {
            case Part::Plain:
                break;
            case Part::Missing:
                missing = true;
                break;
            case Part::Followed:
                if (++hops > MOST_LINK_HOPS) return failed(ERROR_CANT_RESOLVE_FILENAME);
                followed = true;
                shownText = utf8(text);
                break;
            case Part::Untrusted:
                return Walked::Untrusted;
            case Part::Failed:
                return failed(error);
            }
            at = end + 1;
        }
        if (!followed) return settle(full, root, shownText, !missing, place, error, why);
    }
}

// --- the locks ---------------------------------------------------------------------

namespace {

// A longest wait for another copy's save.
constexpr DWORD LOCK_PATIENCE_MS = 10000;

// A folder's lock is a mutex of the system named by the folder's identity
// (LockFileEx takes no folder, and a lock file would be one more file in the
// player's folder): it needs nothing written anywhere, works on every file
// system, and the system lets it go when a copy holding it ends. A mutex belongs to the
// thread that took it, so the locks of one thread nest, and another thread
// of the program waits as another copy would.
struct HeldLock {
    uint64_t device, inode;
    DWORD thread;
    HANDLE mutex;  // nullptr: the system gave no mutex, and nothing is locked
    int count;
};

std::mutex heldGuard;
std::vector<HeldLock> held;

HeldLock* findLock(uint64_t device, uint64_t inode, bool anyThread) {
    for (HeldLock& lock : held)
        if (lock.device == device && lock.inode == inode && (anyThread || lock.thread == ::GetCurrentThreadId()))
            return &lock;
    return nullptr;
}

}  // namespace

bool lockFolder(HANDLE folder, const std::string& shownFolder, uint64_t& device, uint64_t& inode, std::string& why) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(folder, &info)) {
        why = reason();
        return false;
    }
    device = info.dwVolumeSerialNumber;
    inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    {
        std::lock_guard<std::mutex> guard(heldGuard);
        if (HeldLock* lock = findLock(device, inode, false)) {
            ++lock->count;
            return true;
        }
    }
    wchar_t name[80];
    std::swprintf(name, 80, L"Local\\puffy_world.folder.%llx.%llx", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
    if (mutex) {
        const DWORD waited = ::WaitForSingleObject(mutex, LOCK_PATIENCE_MS);
        // Abandoned: a copy ended while it held the lock, whose leftovers the save removes.
        if (waited == WAIT_TIMEOUT) {
            ::CloseHandle(mutex);
            why = "another copy of the game has been saving in " + (shownFolder.empty() ? "." : shownFolder) + " for " +
                  std::to_string(LOCK_PATIENCE_MS / 1000) + " s";
            return false;
        }
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            ::CloseHandle(mutex);
            mutex = nullptr;
        }
    }
    std::lock_guard<std::mutex> guard(heldGuard);
    held.push_back(HeldLock{device, inode, ::GetCurrentThreadId(), mutex, 1});
    return true;
}

void unlockFolder(uint64_t device, uint64_t inode) {
    std::lock_guard<std::mutex> guard(heldGuard);
    // Let go on another thread than the one that took it, the mutex stays
    // taken until that thread ends (the system then gives it up as abandoned).
    HeldLock* lock = findLock(device, inode, false);
    if (!lock) lock = findLock(device, inode, true);
    if (!lock || --lock->count > 0) return;
    if (lock->mutex) {
        ::ReleaseMutex(lock->mutex);
        ::CloseHandle(lock->mutex);
    }
    held.erase(held.begin() + (lock - held.data()));
}

}  // namespace windows

// --- the lock ---------------------------------------------------------------------

using namespace windows;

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
    DWORD error = 0;
    if (walk(name, Links::Trusted, place, error, why) != Walked::Ok) return false;
    if (place.device) {
        why = name + " is a device, not a file in a folder";
        return false;
    }
    locked_ = lockFolder(place.folder, place.folderShown, device_, inode_, why);
    return locked_;
}

void FolderLock::unlock() {
    if (locked_) unlockFolder(device_, inode_);
    locked_ = false;
}

}  // namespace platform::os
