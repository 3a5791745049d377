// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer on every system: bounded reads, saves that replace a file
// whole, placing a file, and the steady clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os_fixture.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using os_test::OsTest;
using os_test::slurp;
using os_test::spit;

// The bound is inclusive: the 70000-byte file is read at a limit of 70000 and refused at 69999. A
// limit of 0 is a real bound and does not mean unlimited, so it refuses this file too.
TEST_F(OsTest, AFileIsReadWholeUpToItsBoundAndRefusedPastIt) {
    const std::string bytes(70000, 'x');  // more than one read's worth
    spit(dir / "f", bytes);
    struct Case {
        std::size_t limit;
        os::FileRead::Outcome outcome;
    } cases[] = {{70000, os::FileRead::Read},
                 {1 << 20, os::FileRead::Read},
                 {69999, os::FileRead::TooBig},
                 {0, os::FileRead::TooBig}};
    for (const Case& c : cases) {
        // Filled beforehand so that a refusal which left the caller's string untouched would fail
        // the check below; the string must come back empty.
        std::string read = "left over";
        const os::FileRead result = os::readFile((dir / "f").string(), c.limit, read);
        EXPECT_EQ(result.outcome, c.outcome) << "limit " << c.limit;
        EXPECT_EQ(read, c.outcome == os::FileRead::Read ? bytes : "") << "limit " << c.limit;
    }
    std::string read;
    spit(dir / "empty", "");
    // Zero bytes fit in a bound of zero, so an empty file is a successful read and not a refusal.
    EXPECT_TRUE(os::readFile((dir / "empty").string(), 0, read).ok());
}

TEST_F(OsTest, AFileThatCannotBeReadSaysWhy) {
    std::string read;
    const os::FileRead missing = os::readFile((dir / "nothing").string(), 100, read);
    EXPECT_EQ(missing.outcome, os::FileRead::Missing);
    EXPECT_EQ(missing.why, "No such file or directory");
    fs::create_directory(dir / "folder");
    // The name exists, so this must not come back as Missing; the reason is the system's own text
    // for a directory.
    const os::FileRead folder = os::readFile((dir / "folder").string(), 100, read);
    EXPECT_EQ(folder.outcome, os::FileRead::CannotRead);
    EXPECT_EQ(folder.why, "Is a directory");
}

TEST_F(OsTest, ASaveNotCommittedLeavesTheOldFileAndNothingBesideIt) {
    const fs::path file = dir / "DATA";
    spit(file, "old");
    std::string why, temp;
    {
        os::SafeSave save;
        ASSERT_EQ(save.open(file.string(), why), os::SafeSave::Open);
        ASSERT_TRUE(save.write("half", why));
        // Copied out because the save is gone by the time the name is checked again after the
        // block.
        temp = save.tempPath();
        EXPECT_TRUE(fs::exists(temp));
    }  // a save dropped by an error or the end of the program
    EXPECT_EQ(slurp(file), "old");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(OsTest, SomethingThatCannotGoFromTheTemporaryNameIsInTheWay) {
    fs::create_directories(dir / "DATA.tmp" / "inside");
    std::string why;
    os::SafeSave save;
    EXPECT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::InTheWay);
    EXPECT_FALSE(save.isOpen());
    EXPECT_EQ(save.tempPath(), (dir / "DATA").string() + ".tmp");
    EXPECT_FALSE(why.empty());
    // The same object is opened again after its failed open, and the new reason must take the
    // place of the old one.
    EXPECT_EQ(save.open((dir / "missing" / "DATA").string(), why), os::SafeSave::CannotCreate);
    EXPECT_EQ(why, "No such file or directory");
}

TEST_F(OsTest, PlacingAFileNeverReplacesOneAlreadyThere) {
    spit(dir / "new", "new");
    spit(dir / "there", "there");
    std::string why;
    // True here does not mean the file was placed: a target that already exists also counts as
    // success, and its contents stay.
    EXPECT_TRUE(os::placeIfAbsent((dir / "new").string(), (dir / "there").string(), why));
    EXPECT_EQ(slurp(dir / "there"), "there");
    // The source is used a second time, so the call above must have left it where it was.
    EXPECT_TRUE(os::placeIfAbsent((dir / "new").string(), (dir / "free").string(), why));
    EXPECT_EQ(slurp(dir / "free"), "new");
}

TEST(Os, ASleepToADeadlineNeverEndsBeforeIt) {
    // Microseconds ahead of now. With 0 the deadline has been reached or passed by the time the
    // sleep starts, which must simply return.
    for (int64_t ahead : {0, 300, 2000}) {
        const int64_t deadline = os::steadyMicros() + ahead;
        os::sleepUntil(deadline);
        EXPECT_GE(os::steadyMicros(), deadline) << ahead;
    }
}

TEST_F(OsTest, ANewFileIsMadeOnlyWhereNoneIs) {
    std::string why;
    EXPECT_EQ(os::writeNewFile((dir / "new").string(), "made", why), os::NewFile::Written) << why;
    EXPECT_EQ(slurp(dir / "new"), "made");
    spit(dir / "there", "a player's own");
    EXPECT_EQ(os::writeNewFile((dir / "there").string(), "defaults", why), os::NewFile::Exists);
    EXPECT_EQ(slurp(dir / "there"), "a player's own");
    fs::create_directory(dir / "folder");
    // A folder holding the name counts as Exists just as a file does, so a caller need not tell
    // them apart to leave it alone.
    EXPECT_EQ(os::writeNewFile((dir / "folder").string(), "defaults", why), os::NewFile::Exists);
    EXPECT_EQ(os::writeNewFile((dir / "missing" / "new").string(), "x", why), os::NewFile::CannotCreate);
    EXPECT_EQ(why, "No such file or directory");
    // The missing parent must not be created on the way to the failure.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(OsTest, APathMadeFromTheProgramsTextNamesTheFileTheSystemLayerMakes) {
    const std::string katakana = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dat";  // "data", as UTF-8
    // Joined as text and not as a path, so the system layer has to convert the UTF-8 name itself.
    const std::string name = os::textOf(dir) + "/" + katakana;
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open(name, why), os::SafeSave::Open) << why;
    ASSERT_TRUE(save.write("saved", why));
    ASSERT_TRUE(save.commit(why)) << why;
    EXPECT_TRUE(fs::is_regular_file(os::pathOf(name)));
    EXPECT_EQ(slurp(os::pathOf(name)), "saved");
    // Text to path and back must give the same bytes, or a name shown or stored could stop
    // matching its file.
    EXPECT_EQ(os::textOf(os::pathOf(name)), name);
    // Every entry must bear the final name, which also shows that the committed save left no
    // temporary file behind.
    for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(os::textOf(entry.path().filename()), katakana);
}

}  // namespace
