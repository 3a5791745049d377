// SPDX-License-Identifier: GPL-3.0-or-later
// Saves whose system calls fail: a flush, a write, a close, a rename, a full
// disk, a read-only file system. The old file stays whole, nothing is left
// beside it, and the report says what the system said. Failures are injected
// into the system layer's calls, and made for real on a small tmpfs where
// the test may mount one.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "machine_fixture.h"
#include "os_files_fixture.h"
#include "platform/record_file.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

// What the spy saw, and which call it makes fail with which error.
std::vector<std::string> seen;
std::string failing;
int failWith = 0;

bool fails(const std::string& what) {
    seen.push_back(what);
    if (what != failing) return false;
    errno = failWith;
    return true;
}

bool isFolder(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int spyFsync(int fd) { return fails(isFolder(fd) ? "flush folder" : "flush file") ? -1 : ::fsync(fd); }
ssize_t spyWrite(int fd, const void* bytes, size_t size) { return fails("write") ? -1 : ::write(fd, bytes, size); }
int spyClose(int fd) {
    const bool file = !isFolder(fd);
    const int result = ::close(fd);
    return file && fails("close file") ? -1 : result;
}
int spyRenameat(int a, const char* from, int b, const char* to) {
    return fails("rename") ? -1 : ::renameat(a, from, b, to);
}
int spyOpenat(int folder, const char* name, int flags, mode_t mode) {
    return (flags & O_CREAT) && fails("create") ? -1 : ::openat(folder, name, flags, mode);
}

class OsFaultTest : public OsFilesTest {
protected:
    void SetUp() override {
        OsFilesTest::SetUp();
        seen.clear();
        failing.clear();
        auto& calls = os::posix::calls();
        calls.fsync = spyFsync;
        calls.write = spyWrite;
        calls.close = spyClose;
        calls.renameat = spyRenameat;
        calls.openat = spyOpenat;
    }

    // Saves "new" over "old"; true when the save says it succeeded.
    bool save(std::string& why) {
        os::SafeSave s;
        if (s.open((dir / "DATA").string(), why) != os::SafeSave::Open) return false;
        return s.write("new", why) && s.commit(why);
    }
};

TEST_F(OsFaultTest, TheFileIsFlushedBeforeItReplacesTheOldAndTheFolderAfter) {
    spit(dir / "DATA", "old");
    std::string why;
    ASSERT_TRUE(save(why)) << why;
    std::vector<std::string> order;
    for (const std::string& s : seen)
        if (s == "flush file" || s == "rename" || s == "flush folder") order.push_back(s);
    EXPECT_EQ(order, (std::vector<std::string>{"flush file", "rename", "flush folder"}));
}

TEST_F(OsFaultTest, ACallThatFailsLeavesTheOldFileWholeAndNothingBesideIt) {
    struct Case {
        const char* call;
        int error;
        bool replaced;  // only the folder's flush comes after the new file is in place
        bool reported;
    } cases[] = {
        {"create", EROFS, false, true},        {"write", ENOSPC, false, true}, {"flush file", EIO, false, true},
        {"close file", EIO, false, true},      {"rename", EIO, false, true},   {"flush folder", EIO, true, true},
        {"flush folder", EINVAL, true, false},  // a file system that cannot flush folders
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + ": " + std::strerror(c.error));
        spit(dir / "DATA", "old");
        failing = c.call;
        failWith = c.error;
        std::string why;
        EXPECT_EQ(save(why), !c.reported);
        if (c.reported) {
            EXPECT_EQ(why, std::strerror(c.error));
        }
        EXPECT_EQ(slurp(dir / "DATA"), c.replaced ? "new" : "old");
        EXPECT_TRUE(others(dir, {"DATA"}).empty());
    }
}

// --- through the file channel: what the player reads -----------------------------------

class ChannelFaultTest : public MachineFixture {
protected:
    void TearDown() override {
        os::posix::calls() = os::posix::systemCalls();
        MachineFixture::TearDown();
    }
};

TEST_F(ChannelFaultTest, AReadOnlyFileSystemOrAFullDiskIsReportedAsSuch) {
    seen.clear();
    os::posix::calls().openat = spyOpenat;
    os::posix::calls().write = spyWrite;
    struct Case {
        const char* call;
        int error;
        const char* message;
    } cases[] = {
        {"create", EROFS, "cannot create PUFFY_W.DAT: Read-only file system"},
        {"write", ENOSPC, "cannot save PUFFY_W.DAT: No space left on device"},
    };
    const std::string old = readFile("PUFFY_W.DAT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        failing = c.call;
        failWith = c.error;
        const std::string message = errorOf([] {
            openForOutput("PUFFY_W.DAT");
            writeRecordFields({1.0f});
            closeAll();
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(readFile("PUFFY_W.DAT"), old);
    }
}

// --- on a real file system that is full, then read-only ---------------------------------

class TmpfsTest : public OsFilesTest {
protected:
    bool mounted = false;
    void SetUp() override {
        OsFilesTest::SetUp();
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "; needs root and mount rights): the injected failures above stand in";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
        OsFilesTest::TearDown();
    }
};

TEST_F(TmpfsTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    spit(dir / "PUFFY_W.DAT", "old table\r\n");
    {
        // Every page of the file system taken.
        std::ofstream fill(dir / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i) fill << block;
    }
    std::string why;
    os::SafeSave save;
    const std::string big(64 * 1024, 'n');
    const bool saved = save.open((dir / "PUFFY_W.DAT").string(), why) == os::SafeSave::Open && save.write(big, why) &&
                       save.commit(why);
    EXPECT_FALSE(saved);
    EXPECT_EQ(why, std::strerror(ENOSPC));
    EXPECT_EQ(slurp(dir / "PUFFY_W.DAT"), "old table\r\n");
    EXPECT_TRUE(others(dir, {"PUFFY_W.DAT", "fill"}).empty());
}

TEST_F(TmpfsTest, AReadOnlyFileSystemIsNamedAndNothingIsInTheWay) {
    spit(dir / "PUFFY_W.DAT", "old table\r\n");
    ASSERT_EQ(::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    std::string why;
    os::SafeSave save;
    EXPECT_EQ(save.open((dir / "PUFFY_W.DAT").string(), why), os::SafeSave::CannotCreate);
    EXPECT_EQ(why, std::strerror(EROFS));
    EXPECT_EQ(slurp(dir / "PUFFY_W.DAT"), "old table\r\n");
}

}  // namespace
