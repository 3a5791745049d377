// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer's files on Windows: bounded reads of regular files and
// safe saves, through the walk of windows_paths.cpp.
// The system's own header before the others, which need its types.
#include <windows.h>

#include <aclapi.h>
#include <ntsecapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "platform/os/windows_paths.h"

namespace platform::os {

namespace {

using namespace windows;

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

// Whether the file at `path` (never a link: it is not followed) is this
// user's own and has no other name.
bool ownLoneFile(const std::wstring& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool lone = ::GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1 &&
                      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    const bool own = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                       &descriptor) == ERROR_SUCCESS &&
                     thisUser() && ::EqualSid(owner, thisUser());
    if (descriptor) ::LocalFree(descriptor);
    ::CloseHandle(h);
    return lone && own;
}

// Under the folder's lock no save of this program is under way there: every
// temporary file of `name` is one a killed program left.
void removeStale(const Place& place, const std::string& name) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(place.pathOf(name + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> stale;
    do {
        const std::string entry = utf8(found.cFileName);
        if (isTempName(entry, name) && ownLoneFile(place.pathOf(entry))) stale.push_back(place.pathOf(entry));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& path : stale) ::DeleteFileW(path.c_str());
}

std::string tempName(const std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[TEMP_NAME_LETTERS];
    if (!::RtlGenRandom(bytes, sizeof bytes)) {
        // No random numbers to be had: a name that differs between processes and calls still.
        static unsigned counter = 0;
        uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (uint64_t{::GetCurrentProcessId()} << 32) ^ ++counter;
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string out = name + ".";
    for (unsigned char b : bytes) out += letters[b % (sizeof letters - 1)];
    return out + ".tmp";
}

bool writeAll(HANDLE h, const std::string& bytes, std::string& why) {
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) {
            why = reason(n == 0 && ::GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : ::GetLastError());
            return false;
        }
        done += n;
    }
    return true;
}

std::wstring folderPathOf(HANDLE folder) {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = ::GetFinalPathNameByHandleW(folder, path, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    std::wstring out = n > 0 && n < MAX_PATH * 4 ? std::wstring(path, n) : std::wstring();
    while (out.size() > 1 && out.back() == L'\\') out.pop_back();
    return out;
}

// The old file's access rights on the new one, where it has rights of its
// own; rights it only inherits from its folder the new file inherits too.
bool keepAccessRights(const std::wstring& old, const std::wstring& made, std::string& why) {
    PACL rights = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetNamedSecurityInfoW(old.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          &rights, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        why = reason(error);
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    bool ownRights = (control & SE_DACL_PROTECTED) != 0;
    ACL_SIZE_INFORMATION size{};
    if (rights && ::GetAclInformation(rights, &size, sizeof size, AclSizeInformation))
        for (DWORD i = 0; i < size.AceCount && !ownRights; ++i) {
            ACE_HEADER* ace = nullptr;
            if (::GetAce(rights, i, reinterpret_cast<void**>(&ace)) && !(ace->AceFlags & INHERITED_ACE))
                ownRights = true;
        }
    if (ownRights) {
        const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                                          ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
        error = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(made.c_str()), SE_FILE_OBJECT, what, nullptr, nullptr,
                                        rights, nullptr);
        if (error != ERROR_SUCCESS) why = reason(error);
    }
    ::LocalFree(descriptor);
    return error == ERROR_SUCCESS;
}

// A rename, tried again for a moment while another program (a virus
// scanner, an indexer) holds one of the two files open.
bool moveFile(const std::wstring& from, const std::wstring& to, DWORD flags, DWORD& error) {
    for (int tries = 0;; ++tries) {
        if (::MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return true;
        error = ::GetLastError();
        if (tries == 20 ||
            (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

}  // namespace

// --- reading ---------------------------------------------------------------------

namespace {

// Up to one byte past `limit` of the file: the file may grow while it is read.
void readUpTo(HANDLE h, std::size_t sizeNow, std::size_t limit, std::string& bytes, FileRead& result) {
    const std::size_t most = limit == SIZE_MAX ? SIZE_MAX : limit + 1;
    bytes.resize(std::min(sizeNow, most - 1) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(std::min(most, std::max<std::size_t>(bytes.size() * 2, 65536)));
        DWORD n = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1 << 30));
        if (!::ReadFile(h, &bytes[have], ask, &n, nullptr)) {
            result.outcome = FileRead::CannotRead;
            result.why = reason();
            break;
        }
        if (n == 0) break;
        have += n;
        if (have > limit) {
            result.outcome = FileRead::TooBig;
            result.size = have;
            break;
        }
    }
    bytes.resize(result.ok() ? have : 0);
    if (!result.ok()) bytes.shrink_to_fit();
}

// What is not a regular file, found before it is read: a device is never opened at all.
bool refuseKind(const Place& place, FileRead& result) {
    if (place.device) {
        result.outcome = FileRead::NotRegular;
        result.why = "a device";
    } else if (place.isFolder()) {
        result.outcome = FileRead::CannotRead;
        result.why = "Is a directory";
    }
    return !result.ok();
}

FileRead readRegular(const std::string& path, std::size_t limit, std::string& bytes, Links links) {
    FileRead result;
    bytes.clear();
    Place place;
    DWORD error = 0;
    const Walked walked = walk(path, links, place, error, result.why);
    if (walked != Walked::Ok || !place.exists) {
        if (walked == Walked::Ok) result.why = reason(ERROR_FILE_NOT_FOUND);
        result.outcome = walked == Walked::Untrusted || (walked == Walked::Failed && !isMissing(error))
                             ? FileRead::CannotOpen
                             : FileRead::Missing;
        return result;
    }
    if (refuseKind(place, result)) return result;
    // Opened as the very file the walk found: a link put there since is not followed.
    const HANDLE h = ::CreateFileW(place.path().c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        result.outcome = isMissing(error) ? FileRead::Missing : FileRead::CannotOpen;
        result.why = reason(error);
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandle(h, &info)) {
        result.outcome = FileRead::CannotRead;
        result.why = reason();
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.outcome = FileRead::CannotRead;
        result.why = "Is a directory";
    } else if (::GetFileType(h) != FILE_TYPE_DISK) {
        result.outcome = FileRead::NotRegular;
        result.why = "a device";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
               ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
               (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
        result.outcome = FileRead::CannotOpen;
        result.why = reason(ERROR_CANT_RESOLVE_FILENAME);
    } else {
        const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        if (size > limit) {
            result.outcome = FileRead::TooBig;
            result.size = size;
        } else {
            readUpTo(h, static_cast<std::size_t>(size), limit, bytes, result);
            if (result.ok() && ::GetFileInformationByHandle(h, &info))
                fillIdentity(result.identity, place.folder, place.name, &info);
        }
    }
    ::CloseHandle(h);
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
    DWORD error = 0;
    if (walk(path, Links::Trusted, place, error, why) != Walked::Ok) return false;
    if (place.device) {
        why = path + " is a device";
        return false;
    }
    fillIdentity(identity, place.folder, place.name, place.exists ? &place.info : nullptr);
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

namespace {

// What a save cut short by an older version left by its one fixed name goes;
// a folder by that name is named. (A write-protected disk is found later.)
bool removeLegacy(const Place& place, const std::string& legacy, std::string& why) {
    const std::wstring path = place.pathOf(legacy);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (::DeleteFileW(path.c_str()) || ::GetLastError() == ERROR_WRITE_PROTECT) return true;
    why = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "Is a directory" : reason();
    return false;
}

// A new file of an unpredictable name beside the target, made only where
// nothing is (CREATE_NEW follows no link and opens nothing already there).
HANDLE createTemporary(const Place& place, std::string& chosen, std::string& why) {
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
        chosen = tempName(place.name);
        h = ::CreateFileW(place.pathOf(chosen).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) why = reason();
    return h;
}

}  // namespace

SafeSave::Opened SafeSave::open(const std::string& name, std::string& why, Mode mode) {
    abandon();
    saved_ = FileIdentity{};
    Place place;
    DWORD error = 0;
    switch (walk(name, Links::Trusted, place, error, why)) {
    case Walked::Ok:
        break;
    case Walked::Untrusted:
        return Untrusted;
    case Walked::Failed:
        return error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_FILENAME_EXCED_RANGE ? CannotResolve
                                                                                           : CannotCreate;
    }
    const std::string legacy = place.name + ".tmp";
    temp_ = joined(place.folderShown, legacy);
    if (place.device || place.isFolder()) {
        why = place.shown() + " is " + (place.device ? "a device" : "a folder") + ", which a save never replaces";
        return NotRegular;
    }
    if (mode == CreateOnly && place.exists) return AlreadyThere;
    fillIdentity(replacing_, place.folder, place.name, place.exists ? &place.info : nullptr);
    if (!lockFolder(place.folder, place.folderShown, lock_.device_, lock_.inode_, why)) return CannotCreate;
    lock_.locked_ = true;
    if (!removeLegacy(place, legacy, why)) {
        lock_.unlock();
        return InTheWay;
    }
    removeStale(place, place.name);
    const HANDLE h = createTemporary(place, tempName_, why);
    // The new file keeps the old one's access rights; a first save gets the folder's.
    if (h == INVALID_HANDLE_VALUE || (place.exists && !keepAccessRights(place.path(), place.pathOf(tempName_), why))) {
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
            ::DeleteFileW(place.pathOf(tempName_).c_str());
        }
        lock_.unlock();
        return CannotCreate;
    }
    temp_ = joined(place.folderShown, tempName_);
    file_ = reinterpret_cast<std::intptr_t>(h);
    folder_ = reinterpret_cast<std::intptr_t>(place.release());
    mode_ = mode;
    return Open;
}

bool SafeSave::write(const std::string& bytes, std::string& why) {
    if (writeAll(reinterpret_cast<HANDLE>(file_), bytes, why)) return true;
    abandon();
    return false;
}

namespace {

// The attributes a player may have set on a data file, which its new contents keep.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The new file renamed over the old, which must be the one found at open.
bool replaceTarget(const std::wstring& temp, const std::wstring& target, const FileIdentity& replacing,
                   std::string& why) {
    BY_HANDLE_FILE_INFORMATION now;
    DWORD error = 0;
    const bool there = fileInformation(target, now, error);
    const bool same = replacing.exists
                          ? there && now.dwVolumeSerialNumber == replacing.device &&
                                ((uint64_t{now.nFileIndexHigh} << 32) | now.nFileIndexLow) == replacing.inode
                          : !there;
    if (!same) {
        why = replacing.exists ? "another file took its place while it was being saved, and is kept"
                               : "another file of that name appeared while it was being saved, and is kept";
        return false;
    }
    // A read-only file is replaced as elsewhere (where only the folder's rights count), and stays read-only.
    const DWORD old = there ? now.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    const bool readOnly = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY);
    if (readOnly) ::SetFileAttributesW(target.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
    if (!moveFile(temp, target, MOVEFILE_REPLACE_EXISTING, error)) {
        why = reason(error);
        if (readOnly) ::SetFileAttributesW(target.c_str(), old);
        return false;
    }
    if (old != INVALID_FILE_ATTRIBUTES && (old & KEPT_ATTRIBUTES))
        ::SetFileAttributesW(target.c_str(), old & KEPT_ATTRIBUTES);
    return true;
}

}  // namespace

bool SafeSave::commit(std::string& why) {
    const HANDLE h = reinterpret_cast<HANDLE>(std::exchange(file_, -1));
    const HANDLE folder = reinterpret_cast<HANDLE>(folder_);
    // On disk before it replaces the old file, so a crash leaves one or the other whole.
    bool ok = ::FlushFileBuffers(h) != 0;
    if (!ok) why = reason();
    BY_HANDLE_FILE_INFORMATION mine{};
    ::GetFileInformationByHandle(h, &mine);
    if (!::CloseHandle(h) && ok) {
        ok = false;
        why = reason();
    }
    const std::wstring folderPath = folderPathOf(folder);
    const std::wstring temp = folderPath + L"\\" + wide(tempName_);
    const std::wstring target = folderPath + L"\\" + wide(replacing_.name);
    DWORD error = 0;
    if (ok && mode_ == Replace) {
        ok = replaceTarget(temp, target, replacing_, why);
    } else if (ok && !moveFile(temp, target, 0, error) && error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        // A rename that may not replace never does; a file made meanwhile stays.
        ok = false;
        why = reason(error);
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        close();
        return false;
    }
    // MOVEFILE_WRITE_THROUGH returned only once the rename was on disk: the
    // folder needs no flush of its own. The file now there, still under the lock.
    BY_HANDLE_FILE_INFORMATION now;
    fillIdentity(saved_, folder, replacing_.name, fileInformation(target, now, error) ? &now : &mine);
    ::DeleteFileW(temp.c_str());  // left only where a file made meanwhile stayed
    close();
    return true;
}

void SafeSave::abandon() {
    if (file_ >= 0) {
        ::CloseHandle(reinterpret_cast<HANDLE>(file_));
        ::DeleteFileW((folderPathOf(reinterpret_cast<HANDLE>(folder_)) + L"\\" + wide(tempName_)).c_str());
        file_ = -1;
    }
    close();
}

void SafeSave::close() {
    if (folder_ >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(folder_));
    folder_ = -1;
    lock_.unlock();
}

bool placeIfAbsent(const std::string& from, const std::string& to, std::string& why) {
    // Anything by that name stays, a link too, even one that leads nowhere.
    if (::GetFileAttributesW(wide(to).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    std::string bytes;
    const FileRead read = readFile(from, LONGEST_PLACED_FILE, bytes);
    if (!read.ok()) {
        why = read.outcome == FileRead::TooBig ? "too big for a data file" : read.why;
        return false;
    }
    // Made anew, the copy has the folder's access rights and is never read-only: the game rewrites it.
    SafeSave save;
    switch (save.open(to, why, SafeSave::CreateOnly)) {
    case SafeSave::AlreadyThere:
        return true;
    case SafeSave::Open:
        break;
    default:
        return false;
    }
    return save.write(bytes, why) && save.commit(why);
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
    bool ok = writeAll(h, bytes, why);
    if (!::CloseHandle(h) && ok) {
        ok = false;
        why = reason();
    }
    if (ok) return NewFile::Written;
    ::DeleteFileW(w.c_str());
    return NewFile::CannotWrite;
}

void removeLeftoverSaves(const std::string& name) {
    Place place;
    DWORD error = 0;
    std::string why;
    if (walk(name, Links::Trusted, place, error, why) != Walked::Ok || place.device) return;
    uint64_t device = 0, inode = 0;
    if (!lockFolder(place.folder, place.folderShown, device, inode, why)) return;
    removeStale(place, place.name);
    unlockFolder(device, inode);
}

}  // namespace platform::os
