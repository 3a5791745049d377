// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows system layer's files against hostile ones: devices and named
// pipes refused unopened, huge files refused by their size, which file a path
// leads to, temporary names no one can guess, a file that changed under a
// save kept, what killed saves left removed, and locks that keep saves apart.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os_fixture.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using os_test::expectTemporaryBeside;
using os_test::OsTest;
using os_test::slurp;
using os_test::spit;

using OsWindowsFiles = OsTest;

// Entries of `folder` other than `except`.
std::vector<std::string> others(const fs::path& folder, std::initializer_list<const char*> except) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool listed = false;
        for (const char* e : except) listed = listed || name == e;
        if (!listed) found.push_back(name);
    }
    return found;
}

TEST_F(OsWindowsFiles, ADeviceIsRefusedWithoutBeingOpened) {
    // A pipe whose server would see a reader connect, were the pipe opened.
    const wchar_t* pipeName = L"\\\\.\\pipe\\puffy_world_test_pipe";
    const HANDLE server = ::CreateNamedPipeW(pipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096,
                                             4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::string& name : {std::string("NUL"), std::string("CON"), std::string("COM1"), (dir / "NUL").string(),
                                    std::string("\\\\.\\pipe\\puffy_world_test_pipe")}) {
        SCOPED_TRACE(name);
        std::string bytes = "left over", why;
        const os::FileRead read = os::readFile(name, 1 << 20, bytes);
        EXPECT_EQ(read.outcome, os::FileRead::NotRegular);
        EXPECT_EQ(read.why, "a device");
        EXPECT_EQ(bytes, "");
        os::SafeSave save;
        EXPECT_EQ(save.open(name, why), os::SafeSave::NotRegular);
        EXPECT_NE(why.find("which a save never replaces"), std::string::npos) << why;
    }
    EXPECT_FALSE(::ConnectNamedPipe(server, nullptr));
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_PIPE_LISTENING)) << "no reader ever connected";
    ::CloseHandle(server);
    EXPECT_TRUE(others(dir, {}).empty());
}

TEST_F(OsWindowsFiles, AFileOverItsBoundIsRefusedByItsSize) {
    // Two gigabytes that need not be written: the size alone refuses them.
    const HANDLE h = ::CreateFileW((dir / "huge").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = int64_t{1} << 31;
    ASSERT_TRUE(::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(h));
    ::CloseHandle(h);
    std::string bytes = "left over";
    const os::FileRead huge = os::readFile((dir / "huge").string(), 1 << 20, bytes);
    EXPECT_EQ(huge.outcome, os::FileRead::TooBig);
    EXPECT_EQ(huge.size, uint64_t{1} << 31);
    EXPECT_EQ(bytes, "");
}

TEST_F(OsWindowsFiles, AFileIsKnownAgainByItsPlaceAndContentsAndASaveSaysWhichItMade) {
    spit(dir / "DATA", "first");
    std::string bytes, why;
    const os::FileRead read = os::readFile((dir / "DATA").string(), 100, bytes);
    ASSERT_TRUE(read.ok());
    os::FileIdentity now;
    ASSERT_TRUE(os::identifyFile((dir / "DATA").string(), now, why)) << why;
    EXPECT_TRUE(now == read.identity);
    // Replaced by a rename, as another copy's save does: the same place, another file.
    spit(dir / "next", "second");
    fs::rename(dir / "next", dir / "DATA");
    ASSERT_TRUE(os::identifyFile((dir / "DATA").string(), now, why));
    EXPECT_FALSE(now == read.identity);
    EXPECT_TRUE(now.samePlace(read.identity));
    // The same name in another folder: another place.
    fs::create_directory(dir / "other");
    spit(dir / "other" / "DATA", "first");
    os::FileIdentity elsewhere;
    ASSERT_TRUE(os::identifyFile((dir / "other" / "DATA").string(), elsewhere, why));
    EXPECT_FALSE(elsewhere.samePlace(read.identity));
    // What a save reports it made is what is found there after it.
    os::SafeSave save;
    ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
    ASSERT_TRUE(save.write("third", why));
    ASSERT_TRUE(save.commit(why)) << why;
    ASSERT_TRUE(os::identifyFile((dir / "DATA").string(), now, why));
    EXPECT_TRUE(now == save.saved());
    EXPECT_TRUE(now.exists);
    EXPECT_EQ(now.size, 5u);
}

TEST_F(OsWindowsFiles, TwoSavesOfOneFileGetTwoNamesBesideItNeitherTheOldFixedOne) {
    spit(dir / "DATA", "old");
    std::string why;
    os::SafeSave one, two;
    ASSERT_EQ(one.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
    ASSERT_EQ(two.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
    EXPECT_NE(one.tempPath(), two.tempPath());
    expectTemporaryBeside(one.tempPath(), dir / "DATA");
    expectTemporaryBeside(two.tempPath(), dir / "DATA");
}

TEST_F(OsWindowsFiles, AFileThatTookTheTargetsPlaceDuringTheSaveIsKept) {
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "a first save" : "a save over a file");
        fs::remove(dir / "DATA");
        if (!first) spit(dir / "DATA", "old");
        std::string why;
        os::SafeSave save;
        ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open);
        ASSERT_TRUE(save.write("mine", why));
        spit(dir / "theirs", "another program's");
        fs::rename(dir / "theirs", dir / "DATA");
        EXPECT_FALSE(save.commit(why));
        EXPECT_NE(why.find(first ? "another file of that name appeared" : "another file took its place"),
                  std::string::npos)
            << why;
        EXPECT_EQ(slurp(dir / "DATA"), "another program's");
        EXPECT_TRUE(others(dir, {"DATA"}).empty());
    }
}

TEST_F(OsWindowsFiles, WhatKilledSavesLeftIsRemovedAndNothingElse) {
    spit(dir / "DATA", "old");
    spit(dir / "victim", "untouched");
    spit(dir / "DATA.Ab3dEf9h.tmp", "a killed save's");
    spit(dir / "DATA.short.tmp", "not one of ours");
    ASSERT_TRUE(::CreateHardLinkW((dir / "DATA.xxxxxxxx.tmp").c_str(), (dir / "victim").c_str(), nullptr));
    spit(dir / "OTHER.Ab3dEf9h.tmp", "another file's");
    fs::create_directory(dir / "DATA.yyyyyyyy.tmp");
    os::removeLeftoverSaves((dir / "DATA").string());
    EXPECT_FALSE(fs::exists(dir / "DATA.Ab3dEf9h.tmp"));
    for (const char* kept : {"DATA.short.tmp", "DATA.xxxxxxxx.tmp", "OTHER.Ab3dEf9h.tmp", "DATA.yyyyyyyy.tmp"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    EXPECT_EQ(slurp(dir / "victim"), "untouched");
    // A save removes them too.
    spit(dir / "DATA.Zz9Yy8Xx.tmp", "another killed save's");
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open);
    EXPECT_FALSE(fs::exists(dir / "DATA.Zz9Yy8Xx.tmp"));
}

TEST_F(OsWindowsFiles, OnlyARegularFileIsEverReplaced) {
    fs::create_directory(dir / "FOLDER.DAT");
    std::string why;
    os::SafeSave save;
    EXPECT_EQ(save.open((dir / "FOLDER.DAT").string(), why), os::SafeSave::NotRegular);
    EXPECT_NE(why.find("FOLDER.DAT is a folder, which a save never replaces"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_directory(dir / "FOLDER.DAT"));
    EXPECT_TRUE(others(dir, {"FOLDER.DAT"}).empty());
}

TEST_F(OsWindowsFiles, PlacingAFileCopiesItWritableAndLeavesTheSourceAsItWas) {
    spit(dir / "default", "8,65,100\r\n");
    ASSERT_TRUE(::SetFileAttributesW((dir / "default").c_str(), FILE_ATTRIBUTE_READONLY));
    std::string why;
    ASSERT_TRUE(os::placeIfAbsent((dir / "default").string(), (dir / "PLACED").string(), why)) << why;
    EXPECT_EQ(slurp(dir / "PLACED"), "8,65,100\r\n");
    EXPECT_EQ(::GetFileAttributesW((dir / "PLACED").c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "the game rewrites it";
    EXPECT_EQ(slurp(dir / "default"), "8,65,100\r\n");
    EXPECT_NE(::GetFileAttributesW((dir / "default").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // One already there stays.
    spit(dir / "OWN", "a player's own");
    ASSERT_TRUE(os::placeIfAbsent((dir / "default").string(), (dir / "OWN").string(), why)) << why;
    EXPECT_EQ(slurp(dir / "OWN"), "a player's own");
    ::SetFileAttributesW((dir / "default").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(others(dir, {"default", "PLACED", "OWN"}).empty());
}

// A lock belongs to the thread that took it: another thread of the program
// waits for it as another copy would, and the locks of one thread nest.
TEST_F(OsWindowsFiles, ALockIsWaitedForByAnotherThreadAndNestsWithinItsOwn) {
    spit(dir / "DATA", "old");
    std::string why;
    os::FolderLock outer;
    ASSERT_TRUE(outer.lock((dir / "DATA").string(), why)) << why;
    {
        // A save inside: its own lock of the same folder is taken at once.
        os::SafeSave save;
        ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
        ASSERT_TRUE(save.write("new", why));
        ASSERT_TRUE(save.commit(why)) << why;
    }
    std::atomic<bool> letGo{false}, lockedBeforeLetGo{false}, locked{false};
    std::thread other([&] {
        std::string otherWhy;
        os::FolderLock lock;
        locked = lock.lock((dir / "DATA").string(), otherWhy);
        lockedBeforeLetGo = !letGo;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    letGo = true;  // said before it lets go
    outer.unlock();
    other.join();
    EXPECT_TRUE(locked);
    EXPECT_FALSE(lockedBeforeLetGo) << "the other thread had the lock while this one held it";
}

}  // namespace
