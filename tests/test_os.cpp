// The system layer: bounded reads, saves that replace a file whole, the
// player's folder, temporary folders and the steady clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A save's temporary file lies beside `target`, named after it, and its name
// is not one another program could have known (the old fixed "NAME.tmp").
void expectTemporaryBeside(const std::string& temp, const fs::path& target) {
    EXPECT_EQ(fs::path(temp).parent_path(), target.parent_path()) << temp;
    EXPECT_EQ(fs::path(temp).filename().string().rfind(target.filename().string() + ".", 0), 0u) << temp;
    EXPECT_NE(temp, target.string() + ".tmp");
}

class OsTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string why;
        dir = os::makeTemporaryFolder("puffy_os_test_", why);
        ASSERT_FALSE(dir.empty()) << why;
    }
    void TearDown() override { fs::remove_all(dir); }
};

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
        std::string read = "left over";
        const os::FileRead result = os::readFile((dir / "f").string(), c.limit, read);
        EXPECT_EQ(result.outcome, c.outcome) << "limit " << c.limit;
        EXPECT_EQ(read, c.outcome == os::FileRead::Read ? bytes : "") << "limit " << c.limit;
    }
    std::string read;
    spit(dir / "empty", "");
    EXPECT_TRUE(os::readFile((dir / "empty").string(), 0, read).ok());
}

TEST_F(OsTest, AFileThatCannotBeReadSaysWhy) {
    std::string read;
    const os::FileRead missing = os::readFile((dir / "nothing").string(), 100, read);
    EXPECT_EQ(missing.outcome, os::FileRead::Missing);
    EXPECT_EQ(missing.why, "No such file or directory");
    fs::create_directory(dir / "folder");
    const os::FileRead folder = os::readFile((dir / "folder").string(), 100, read);
    EXPECT_EQ(folder.outcome, os::FileRead::CannotRead);
    EXPECT_EQ(folder.why, "Is a directory");
}

TEST_F(OsTest, ASaveReplacesTheFileOnlyOnCommitAndKeepsItsPermissions) {
    const fs::path file = dir / "DATA";
    spit(file, "old");
    ::chmod(file.c_str(), 0640);
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open(file.string(), why), os::SafeSave::Open) << why;
    expectTemporaryBeside(save.tempPath(), file);
    ASSERT_TRUE(save.write("new ", why));
    ASSERT_TRUE(save.write("contents", why));
    EXPECT_EQ(slurp(file), "old");
    ASSERT_TRUE(save.commit(why)) << why;
    EXPECT_EQ(slurp(file), "new contents");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(save.tempPath()));
}

TEST_F(OsTest, ASaveNotCommittedLeavesTheOldFileAndNothingBesideIt) {
    const fs::path file = dir / "DATA";
    spit(file, "old");
    std::string why, temp;
    {
        os::SafeSave save;
        ASSERT_EQ(save.open(file.string(), why), os::SafeSave::Open);
        ASSERT_TRUE(save.write("half", why));
        temp = save.tempPath();
        EXPECT_TRUE(fs::exists(temp));
    }  // a save dropped by an error or the end of the program
    EXPECT_EQ(slurp(file), "old");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(OsTest, ASaveThroughALinkWritesItsTargetAndKeepsTheLink) {
    fs::create_directory(dir / "elsewhere");
    spit(dir / "elsewhere" / "real", "old");
    fs::create_symlink("elsewhere/real", dir / "DATA");
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
    expectTemporaryBeside(save.tempPath(), dir / "elsewhere" / "real");
    ASSERT_TRUE(save.write("new", why));
    ASSERT_TRUE(save.commit(why)) << why;
    EXPECT_TRUE(fs::is_symlink(dir / "DATA"));
    EXPECT_EQ(slurp(dir / "elsewhere" / "real"), "new");
}

TEST_F(OsTest, SomethingThatCannotGoFromTheTemporaryNameIsInTheWay) {
    fs::create_directories(dir / "DATA.tmp" / "inside");
    std::string why;
    os::SafeSave save;
    EXPECT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::InTheWay);
    EXPECT_FALSE(save.isOpen());
    EXPECT_EQ(save.tempPath(), (dir / "DATA").string() + ".tmp");
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(save.open((dir / "missing" / "DATA").string(), why), os::SafeSave::CannotCreate);
    EXPECT_EQ(why, "No such file or directory");
}

TEST_F(OsTest, PlacingAFileNeverReplacesOneAlreadyThere) {
    spit(dir / "new", "new");
    spit(dir / "there", "there");
    std::string why;
    EXPECT_TRUE(os::placeIfAbsent((dir / "new").string(), (dir / "there").string(), why));
    EXPECT_EQ(slurp(dir / "there"), "there");
    EXPECT_TRUE(os::placeIfAbsent((dir / "new").string(), (dir / "free").string(), why));
    EXPECT_EQ(slurp(dir / "free"), "new");
}

TEST_F(OsTest, ATemporaryFolderIsNewEmptyAndTheUsersAlone) {
    std::string why;
    const std::string other = os::makeTemporaryFolder("puffy_os_test_", why);
    ASSERT_FALSE(other.empty()) << why;
    EXPECT_NE(other, dir.string());
    EXPECT_TRUE(fs::is_empty(other));
    EXPECT_EQ(fs::status(other).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(other);
}

TEST(Os, TheUsersDataFolderFollowsAnAbsoluteXdgDataHomeElseHome) {
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* folder;
    } cases[] = {
        {"/x/data", "/home/p", "/x/data/game"},
        {"relative/data", "/home/p", "/home/p/.local/share/game"},
        {nullptr, "/home/p", "/home/p/.local/share/game"},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(os::userDataFolder("game"), c.folder) << (c.xdg ? c.xdg : "(unset)") << " " << c.home;
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    if (xdg)
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(Os, ASleepToADeadlineNeverEndsBeforeIt) {
    for (int64_t ahead : {0, 300, 2000}) {
        const int64_t deadline = os::steadyMicros() + ahead;
        os::sleepUntil(deadline);
        EXPECT_GE(os::steadyMicros(), deadline) << ahead;
    }
}

TEST(Os, TheProgramFindsItsOwnFile) {
    const std::string exe = os::executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::is_regular_file(exe));
    EXPECT_EQ(fs::path(exe).filename(), "puffy_tests");
}

}  // namespace
