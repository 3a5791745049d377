// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer's files against hostile ones: FIFOs, devices and huge
// files read without hanging or filling memory, links planted by another
// user not followed, temporary names no one can guess, a file that changed
// under a save kept, and copies of the program that lock each other out.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "os_files_fixture.h"
#include "platform/hosts/data_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

using OsReadTest = OsFilesTest;

// A pipe and an endless device are refused by their kind, also when reached through a link. A
// folder is reported differently, as CannotRead with the system's own reason.
TEST_F(OsReadTest, WhatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "to_fifo");
    fs::create_symlink("/dev/zero", dir / "to_zero");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        os::FileRead::Outcome outcome;
        const char* why;
    } cases[] = {
        {"fifo", os::FileRead::NotRegular, "a FIFO (named pipe)"},
        {"to_fifo", os::FileRead::NotRegular, "a FIFO (named pipe)"},
        {"to_zero", os::FileRead::NotRegular, "a character device"},
        {"folder", os::FileRead::CannotRead, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child can hand back just a number, so the outcome travels as an int; the reason and
        // the bytes stay in the child's memory.
        const std::string path = (dir / c.name).string();
        // First in a child that must end in time: a read that waits on a FIFO's
        // writer or reads a device forever would hang the test itself.
        const int outcome = boundedInChild([&] {
            std::string bytes;
            return static_cast<int>(os::readFile(path, 1 << 20, bytes).outcome);
        });
        // An assertion, so that a wrong outcome or a child that ran out of time ends the test
        // before the same read is made in this process.
        ASSERT_EQ(outcome, static_cast<int>(c.outcome));
        std::string bytes = "left over";
        // Repeated here, now that it is known to return, to check the reason and that the old
        // contents of the string were cleared.
        const os::FileRead read = os::readFile(path, 1 << 20, bytes);
        EXPECT_EQ(read.why, c.why);
        EXPECT_EQ(bytes, "");
    }
}

// Reads counted on their way to the system.
int readCalls = 0;
// Adds up the sizes requested, not the bytes returned, so a read that asks for far too much shows
// even if the file gives little.
size_t bytesAskedFor = 0;
// Takes the place of the system layer's read and passes each call on, so the code under test still
// gets real data.
ssize_t countedRead(int fd, void* buffer, size_t size) {
    ++readCalls;
    bytesAskedFor += size;
    return ::read(fd, buffer, size);
}

// The bound is enforced twice: by the size the system reports before reading, and by counting
// while reading, for files whose reported size cannot be relied on.
TEST_F(OsReadTest, AFileOverItsBoundIsRefusedUnreadAndAGrowingOneAtOneBytePast) {
    auto& calls = os::posix::calls();
    calls.read = countedRead;
    // Two gigabytes that take no room: refused by their size, not read.
    const int fd = ::open((dir / "huge").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Extending an empty file leaves a hole, so 2147483648 bytes need no disk space. The cast to
    // off_t comes before the shift because the value does not fit a 32-bit int.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
    ::close(fd);
    std::string bytes;
    readCalls = 0;
    const os::FileRead huge = os::readFile((dir / "huge").string(), 1 << 20, bytes);
    EXPECT_EQ(huge.outcome, os::FileRead::TooBig);
    // The size is still filled in on a refusal, so a report can say how big the file was.
    EXPECT_EQ(huge.size, uint64_t{1} << 31);
    EXPECT_EQ(readCalls, 0);
    // A file whose size says nothing (the system's own files say 0): read up to
    // one byte past the bound, then refused.
    bytesAskedFor = 0;
    const os::FileRead maps = os::readFile("/proc/self/maps", 16, bytes);
    EXPECT_EQ(maps.outcome, os::FileRead::TooBig);
    // With a bound of 16 a request may ask for 17 bytes, the extra one being what proves the file
    // is too long. The ceiling of 34 leaves room for a second request after a short read.
    EXPECT_LE(bytesAskedFor, 17u + 17u) << "at most the bound and one byte, asked for in two reads";
    EXPECT_EQ(bytes, "");
}

TEST_F(OsReadTest, AFileThatDoesNotFitInTheMemoryLeftIsAReportNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
    // 48 MiB is under the 64 MiB bound passed below but over the 16 MiB of room the child gets, so
    // memory is what fails and not the bound.
    const std::string big(48 << 20, 'x');
    spit(dir / "big", big);
    // In a child whose address space leaves no room for the file.
    const int outcome = boundedInChild([&] {
        struct rlimit limit;
        ::getrlimit(RLIMIT_AS, &limit);
        // The first field of statm is the size of the process's address space in pages; multiplied
        // by the page size it gives the bytes already in use.
        std::ifstream status("/proc/self/statm");
        unsigned long pages = 0;
        status >> pages;
        limit.rlim_cur = pages * ::sysconf(_SC_PAGESIZE) + (16 << 20);
        // The limit is set in the child so the test process keeps its own. Exit code 99 tells a
        // limit that could not be set from a wrong outcome, which gives 1.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 99;
        std::string bytes;
        const os::FileRead read = os::readFile((dir / "big").string(), 64 << 20, bytes);
        return read.outcome == os::FileRead::CannotRead && read.why == "not enough memory to read it" ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
}

// An identity is compared in two ways: equality asks whether it is still the same file, samePlace
// whether the name still leads to the same location. A save by another copy changes the first but
// not the second.
TEST_F(OsReadTest, AFileReadIsKnownAgainByItsPlaceAndContents) {
    spit(dir / "DATA", "first");
    std::string bytes, why;
    // The identity comes with the read itself, so it describes the file the bytes came from and
    // needs no second lookup that could find another file.
    const os::FileRead read = os::readFile((dir / "DATA").string(), 100, bytes);
    ASSERT_TRUE(read.ok());
    os::FileIdentity now;
    ASSERT_TRUE(os::identifyFile((dir / "DATA").string(), now, why)) << why;
    EXPECT_TRUE(now == read.identity);
    // Replaced by a rename, as another copy's save does: the same place, another file.
    spit(dir / "next", "second");
    // The rename puts a different file under the old name, so equality must fail although the path
    // never changed.
    fs::rename(dir / "next", dir / "DATA");
    ASSERT_TRUE(os::identifyFile((dir / "DATA").string(), now, why));
    EXPECT_FALSE(now == read.identity);
    EXPECT_TRUE(now.samePlace(read.identity));
    // A link that now leads elsewhere: another place.
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    spit(dir / "a" / "f", "a");
    spit(dir / "b" / "f", "b");
    fs::create_symlink("a/f", dir / "LINKED");
    // The place is where the link leads, not the name that was asked for: LINKED resolves to a/f
    // here and to b/f after it is replaced, so the same path gives two places.
    const os::FileRead viaA = os::readFile((dir / "LINKED").string(), 100, bytes);
    fs::remove(dir / "LINKED");
    fs::create_symlink("b/f", dir / "LINKED");
    ASSERT_TRUE(os::identifyFile((dir / "LINKED").string(), now, why));
    EXPECT_FALSE(now.samePlace(viaA.identity));
}

// --- links planted by someone else ---------------------------------------------------

using OsLinkTest = OsFilesTest;

// Who owns the link and who can write its folder are varied separately. The third case is followed
// despite the foreign owner, because with mode 0700 on this user's folder the other user could not
// have put the link there.
TEST_F(OsLinkTest, ALinkIsFollowedOnlyWhereItsOwnerIsTheUserOrNoOneElseCanWriteItsFolder) {
    // Giving files to another user needs root, and so do the ownership cases below.
    SKIP_UNLESS_ROOT();
    spit(dir / "secret", "root only");
    ::chmod((dir / "secret").c_str(), 0600);
    struct Case {
        const char* what;
        bool folderOfOther;  // the folder holding the link belongs to the other user
        mode_t folderMode;
        bool linkOfOther;
        bool followed;
    } cases[] = {
        {"the other user's link in their own folder", true, 0755, true, false},
        {"the other user's link in a folder anyone may write", false, 01777, true, false},
        {"the other user's link in a folder only this user may write", false, 0700, true, true},
        {"this user's own link in the other user's folder", true, 0755, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / "shared";
        // Built afresh for each case, or the owner and mode set by the one before would carry
        // over.
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::create_symlink(dir / "secret", folder / "PUFFY_S.DAT");
        if (c.linkOfOther) giveToOtherUser(folder / "PUFFY_S.DAT");
        if (c.folderOfOther) giveToOtherUser(folder);
        ::chmod(folder.c_str(), c.folderMode);
        const std::string name = (folder / "PUFFY_S.DAT").string();

        std::string why, bytes;
        os::SafeSave save;
        const os::SafeSave::Opened opened = save.open(name, why);
        // Links::Trusted asks the read to apply the same rule to links as the save does; without
        // it, as in the plain read further down, the link is followed whoever owns it.
        const os::FileRead read = os::readFile(name, 100, bytes, os::Links::Trusted);
        if (c.followed) {
            ASSERT_EQ(opened, os::SafeSave::Open) << why;
            EXPECT_TRUE(read.ok());
            // The save is still in scope when the folder is listed below, so its temporary file
            // has to go now and not at the end of the round.
            save.abandon();
        } else {
            EXPECT_EQ(opened, os::SafeSave::Untrusted);
            EXPECT_NE(why.find("PUFFY_S.DAT belongs to another user"), std::string::npos) << why;
            EXPECT_EQ(read.outcome, os::FileRead::CannotOpen);
            // Read as any file named on the command line: the user asked for it.
            EXPECT_TRUE(os::readFile(name, 100, bytes).ok());
        }
        // In the followed cases too the target is unchanged, since an open save touches the old
        // file no sooner than its commit.
        EXPECT_EQ(slurp(dir / "secret"), "root only");
        EXPECT_TRUE(others(dir, {"secret", "shared"}).empty());
    }
}

// The last name is an ordinary file of this user's, and the link sits one step earlier in the
// path. Checking just the last name would miss it and save into a folder the other user picked.
TEST_F(OsLinkTest, ALinkOnTheWayToTheFileIsCheckedLikeTheFilesOwn) {
    SKIP_UNLESS_ROOT();
    fs::create_directories(dir / "mine" / "deep");
    spit(dir / "mine" / "deep" / "PUFFY_W.DAT", "kept");
    fs::create_directory(dir / "theirs");
    fs::create_symlink(dir / "mine" / "deep", dir / "theirs" / "hop");
    giveToOtherUser(dir / "theirs" / "hop");
    giveToOtherUser(dir / "theirs");
    std::string why;
    os::SafeSave save;
    EXPECT_EQ(save.open((dir / "theirs" / "hop" / "PUFFY_W.DAT").string(), why), os::SafeSave::Untrusted);
    EXPECT_EQ(slurp(dir / "mine" / "deep" / "PUFFY_W.DAT"), "kept");
}

// Covers a pipe and a folder at the name itself and a device behind a link. Each must be refused
// at open, before any temporary file is made.
TEST_F(OsLinkTest, OnlyARegularFileIsEverReplaced) {
    ASSERT_EQ(::mkfifo((dir / "FIFO.DAT").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir / "NULL.DAT");
    fs::create_directory(dir / "FOLDER.DAT");
    for (const char* name : {"FIFO.DAT", "NULL.DAT", "FOLDER.DAT"}) {
        SCOPED_TRACE(name);
        std::string why;
        os::SafeSave save;
        EXPECT_EQ(save.open((dir / name).string(), why), os::SafeSave::NotRegular);
        EXPECT_NE(why.find("which a save never replaces"), std::string::npos) << why;
    }
    EXPECT_EQ(fs::status(dir / "FIFO.DAT").type(), fs::file_type::fifo);
    // A save that followed the link and renamed its file over the target would leave a regular
    // file here in place of the device.
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    EXPECT_TRUE(fs::is_symlink(dir / "NULL.DAT"));
    EXPECT_TRUE(others(dir, {"FIFO.DAT", "NULL.DAT", "FOLDER.DAT"}).empty());
}

// --- temporary names -----------------------------------------------------------------

// Names drawn from bytes 0, 1, 2, ... so a test knows which comes first.
unsigned char nextByte = 0;
// One value fills a whole request and the next request gets the next value, so the first name
// drawn is aaaaaaaa and the second bbbbbbbb. Resetting nextByte to 0 starts the sequence again.
void countingBytes(unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes[i] = nextByte;
    ++nextByte;
}

// The two plants catch different mistakes: a symbolic link shows whether the save follows links,
// while a hard link is a regular file in its own right and shows whether the save would write into
// something already there.
TEST_F(OsLinkTest, WhatIsPlantedAtTheTemporaryNameIsNeitherWrittenNorFollowed) {
    os::posix::calls().randomBytes = countingBytes;
    spit(dir / "DATA", "old");
    spit(dir / "victim", "untouched");
    // The first name a save would try: a link to a victim, then another name of the victim itself.
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "a symbolic link" : "a hard link");
        // Both rounds must draw aaaaaaaa first, or the second plant would sit at a name the save
        // never tries.
        nextByte = 0;
        const fs::path first = dir / "DATA.aaaaaaaa.tmp";
        if (link)
            fs::create_symlink("victim", first);
        else
            fs::create_hard_link(dir / "victim", first);
        std::string why;
        os::SafeSave save;
        ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
        // The planted name was taken, so the save drew again. It must neither fail nor clear the
        // name for itself, as the check after the commit confirms.
        EXPECT_EQ(save.tempPath(), (dir / "DATA.bbbbbbbb.tmp").string());
        ASSERT_TRUE(save.write("new", why));
        ASSERT_TRUE(save.commit(why)) << why;
        EXPECT_EQ(slurp(dir / "DATA"), "new");
        EXPECT_EQ(slurp(dir / "victim"), "untouched");
        EXPECT_TRUE(fs::exists(fs::symlink_status(first)));
        // Frees the name for the hard link of the second round.
        fs::remove(first);
    }
}

// Both saves are open at the same moment on the same target. A shared name would let them write
// into one file, and either could put the other's half-written data in place.
TEST_F(OsLinkTest, TwoSavesOfOneFileGetTwoNames) {
    spit(dir / "DATA", "old");
    std::string why;
    os::SafeSave one, two;
    ASSERT_EQ(one.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
    ASSERT_EQ(two.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
    EXPECT_NE(one.tempPath(), two.tempPath());
}

// The commit must notice that DATA is no longer the file it was at open, even though the name and
// folder are the same; otherwise the other program's save would be lost without a word.
TEST_F(OsLinkTest, AFileThatTookTheTargetsPlaceDuringTheSaveIsKept) {
    spit(dir / "DATA", "old");
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open);
    ASSERT_TRUE(save.write("mine", why));
    spit(dir / "theirs", "another program's");
    // A rename, not a rewrite, so a different file now stands at the target's name.
    fs::rename(dir / "theirs", dir / "DATA");
    EXPECT_FALSE(save.commit(why));
    EXPECT_NE(why.find("another file took its place"), std::string::npos) << why;
    EXPECT_EQ(slurp(dir / "DATA"), "another program's");
    // The save object still exists here, so the failed commit itself must have removed the
    // temporary file without waiting for the destructor.
    EXPECT_TRUE(others(dir, {"DATA"}).empty());
}

// A leftover is a regular file with a single link, named after the target plus eight characters
// and .tmp. Each other entry breaks one of these conditions: a five-character middle, a second
// hard link, another target's name, a symbolic link and a folder.
TEST_F(OsLinkTest, WhatKilledSavesLeftIsRemovedAndNothingElse) {
    spit(dir / "DATA", "old");
    spit(dir / "victim", "untouched");
    spit(dir / "DATA.Ab3dEf9h.tmp", "a killed save's");
    spit(dir / "DATA.short.tmp", "not one of ours");
    fs::create_hard_link(dir / "victim", dir / "DATA.xxxxxxxx.tmp");
    spit(dir / "OTHER.Ab3dEf9h.tmp", "another file's");
    fs::create_symlink("victim", dir / "DATA.zzzzzzzz.tmp");
    fs::create_directory(dir / "DATA.yyyyyyyy.tmp");
    // Reports nothing back, so the test judges it by what is left in the folder.
    os::removeLeftoverSaves((dir / "DATA").string());
    EXPECT_FALSE(fs::exists(dir / "DATA.Ab3dEf9h.tmp"));
    for (const char* kept :
         {"DATA.short.tmp", "DATA.xxxxxxxx.tmp", "OTHER.Ab3dEf9h.tmp", "DATA.zzzzzzzz.tmp", "DATA.yyyyyyyy.tmp"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / kept))) << kept;
    EXPECT_EQ(slurp(dir / "victim"), "untouched");
    // A save removes them too.
    spit(dir / "DATA.Zz9Yy8Xx.tmp", "another killed save's");
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open);
    // The sweep belongs to open, so it has happened before a byte is written or committed.
    EXPECT_FALSE(fs::exists(dir / "DATA.Zz9Yy8Xx.tmp"));
}

// Two defaults meet two situations: PUFFY_W.DAT is absent from home and must be copied, while
// PUFFY_S.DAT is a dangling link, which counts as present although an ordinary existence check
// that follows it would say no.
TEST_F(OsLinkTest, SeedingFollowsNoLinkAtAnyNameAndLeavesWhatIsThere) {
    fs::create_directory(dir / "defaults");
    spit(dir / "defaults" / "PUFFY_S.DAT", "8,65,100\r\n");
    spit(dir / "defaults" / "PUFFY_W.DAT", "table\r\n");
    ::chmod((dir / "defaults" / "PUFFY_W.DAT").c_str(), 0444);
    spit(dir / "victim", "untouched");
    fs::create_directory(dir / "home");
    // The names the copies once went to first, planted.
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        fs::create_symlink(dir / "victim",
                           dir / "home" / (std::string(name) + ".seed" + std::to_string(os::processId())));
    // A player's own link that leads nowhere yet stays as it is.
    fs::create_symlink("nowhere", dir / "home" / "PUFFY_S.DAT");
    std::string error;
    // Success covers the default that was left out because its name was taken; that is no error
    // for the caller.
    ASSERT_TRUE(seedDataFolder((dir / "defaults").string(), (dir / "home").string(), error)) << error;
    EXPECT_EQ(slurp(dir / "victim"), "untouched");
    EXPECT_EQ(slurp(dir / "home" / "PUFFY_W.DAT"), "table\r\n");
    struct stat st;
    // The default has mode 0444, so the copy must gain write permission for its owner and not
    // inherit the mode as it stands.
    ASSERT_EQ(::stat((dir / "home" / "PUFFY_W.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "a file of its own, no hard link to another";
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << "the game rewrites it";
    EXPECT_EQ(fs::read_symlink(dir / "home" / "PUFFY_S.DAT"), "nowhere");
    // Writing through the dangling link would have created this file, so its absence shows the
    // link was not followed.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// --- two copies --------------------------------------------------------------------

using OsLockTest = OsFilesTest;

// The other copy has to be a real second process, because locks within one process nest and would
// not wait for each other.
TEST_F(OsLockTest, ACopyWaitsForAnotherCopysLockOnTheFolder) {
    spit(dir / "DATA", "old");
    // One pipe carries the child's L (locked) and U (about to unlock), the other the parent's
    // go-ahead. They fix the order of events, so the test does not rest on timing alone.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::string why;
        os::FolderLock lock;
        if (!lock.lock((dir / "DATA").string(), why)) ::_exit(1);
        char c = 'L';
        (void)!::write(toParent[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);  // the parent is about to try
        ::usleep(200000);
        // Sent before the unlock so that U is surely in the pipe when the parent gets the lock. In
        // the other order the parent could be through first and find the pipe empty, failing a
        // correct lock.
        c = 'U';
        (void)!::write(toParent[1], &c, 1);  // said before it lets go
        lock.unlock();
        ::_exit(0);
    }
    char c = 0;
    // Waits until the child holds the lock; trying earlier could win it without any contest.
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');
    (void)!::write(toChild[1], &c, 1);
    std::string why;
    os::FolderLock lock;
    // Blocks while the child sleeps with the lock held, and returns once it lets go.
    ASSERT_TRUE(lock.lock((dir / "DATA").string(), why)) << why;
    // The lock came only once the other copy had let go.
    ::fcntl(toParent[0], F_SETFL, O_NONBLOCK);
    // The pipe no longer blocks, so a lock granted too early shows as a failed read of an empty
    // pipe instead of a wait that would hide it.
    EXPECT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'U');
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The locks of one process on one folder are counted: an inner lock is granted at once and its
// release leaves the folder locked until the outermost goes.
TEST_F(OsLockTest, LocksOfOneCopyNestAndTheLastToGoLetsGo) {
    spit(dir / "DATA", "old");
    std::string why;
    os::FolderLock outer;
    ASSERT_TRUE(outer.lock((dir / "DATA").string(), why));
    auto otherCopyCanLock = [&] {
        return boundedInChild([&] {
                   // The child opens the folder itself because flock belongs to the open file
                   // description: a descriptor inherited through fork would share the parent's
                   // lock and not compete with it. Any lock it wins ends with the child.
                   const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
                   // LOCK_NB makes this a question and not a wait: 1 means the folder was free, 0
                   // that it was held.
                   return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
               }) == 1;
    };
    {
        // A save inside: its own lock of the same folder is taken at once.
        os::SafeSave save;
        // Without nesting this open would wait for the outer lock, which this same thread holds,
        // and never return.
        ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
        ASSERT_TRUE(save.write("new", why));
        ASSERT_TRUE(save.commit(why)) << why;
    }
    EXPECT_FALSE(otherCopyCanLock()) << "the outer lock still holds";
    outer.unlock();
    EXPECT_TRUE(otherCopyCanLock());
}

// Looks for a lost update in that shared table: a wrong count would show as a lock that fails or a
// folder that stays locked after both threads end.
TEST_F(OsLockTest, TwoThreadsLockingAtOnceLeaveNoLockHeld) {
    // The settings writer's thread saves while the game's does: their locks share one table.
    const fs::path folders[] = {dir / "a", dir / "b"};
    for (const fs::path& folder : folders) {
        fs::create_directories(folder);
        spit(folder / "DATA", "old");
    }
    std::atomic<int> failures{0};
    // The threads start on different folders and each takes both, so at the same i they lock in
    // opposite orders. That cannot deadlock as long as locks within one process nest and do not
    // wait.
    auto locker = [&](int first) {
        for (int i = 0; i < 2000; ++i) {
            std::string why;
            // Both are released by their destructors at the end of each round, which gives 2000
            // rounds of taking and dropping per thread.
            os::FolderLock lock, other;
            if (!lock.lock((folders[(first + i) % 2] / "DATA").string(), why)) ++failures;
            if (!other.lock((folders[(first + i + 1) % 2] / "DATA").string(), why)) ++failures;
        }
    };
    std::thread one(locker, 0), two(locker, 1);
    one.join();
    two.join();
    // Read after both joins, so no thread is still counting and the locks of the last round are
    // gone.
    EXPECT_EQ(failures.load(), 0);
    for (const fs::path& folder : folders)
        EXPECT_EQ(boundedInChild([&] {
                      // Asked from a child with its own descriptor, because a lock tried through
                      // this process's table would nest and succeed even if one had been left
                      // behind.
                      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
                      return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
                  }),
                  1)
            << folder << " is still locked";
}

}  // namespace
