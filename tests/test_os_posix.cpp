// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer on POSIX systems: permissions and links kept by a save,
// private temporary folders, the XDG data folder and the program's own file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "os_fixture.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using os_test::expectTemporaryBeside;
using os_test::OsTest;
using os_test::slurp;
using os_test::spit;

// Both writes succeed before the target is read, and it must still say "old": the new bytes stay
// in the temporary file until commit puts the two pieces in place, joined in order.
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
    // 0640 is read and write for the owner and read for the group. The mask drops bits outside the
    // nine access bits, such as set-user-id.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(save.tempPath()));
}

TEST_F(OsTest, ASaveThroughALinkWritesItsTargetAndKeepsTheLink) {
    fs::create_directory(dir / "elsewhere");
    spit(dir / "elsewhere" / "real", "old");
    // The link holds a relative path, which resolves against the folder the link lies in, not the
    // working directory.
    fs::create_symlink("elsewhere/real", dir / "DATA");
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open((dir / "DATA").string(), why), os::SafeSave::Open) << why;
    // The temporary must lie in the real file's folder, not the link's.
    expectTemporaryBeside(save.tempPath(), dir / "elsewhere" / "real");
    ASSERT_TRUE(save.write("new", why));
    ASSERT_TRUE(save.commit(why)) << why;
    // is_symlink looks at the link itself. Had commit renamed its temporary over DATA, a regular
    // file would stand here.
    EXPECT_TRUE(fs::is_symlink(dir / "DATA"));
    EXPECT_EQ(slurp(dir / "elsewhere" / "real"), "new");
}

TEST_F(OsTest, ATemporaryFolderIsNewEmptyAndTheUsersAlone) {
    std::string why;
    const std::string other = os::makeTemporaryFolder("puffy_os_test_", why);
    ASSERT_FALSE(other.empty()) << why;
    EXPECT_NE(other, dir.string());
    EXPECT_TRUE(fs::is_empty(other));
    EXPECT_EQ(fs::status(other).permissions() & fs::perms::all, fs::perms::owner_all);
    // The checks above are EXPECTs, so a failing one still reaches this removal.
    fs::remove_all(other);
}

TEST(Os, TheUsersDataFolderFollowsAnAbsoluteXdgDataHomeElseHome) {
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate what getenv returned. Afterwards xdg is only tested for
    // null, which tells an unset variable from an empty one.
    const std::string savedXdg = xdg ? xdg : "";
    // A relative XDG_DATA_HOME is passed over in favour of HOME, and with neither usable the
    // answer is an empty string.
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

TEST(Os, TheProgramFindsItsOwnFile) {
    const std::string exe = os::executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::is_regular_file(exe));
    // Renaming the test program means changing this name too.
    EXPECT_EQ(fs::path(exe).filename(), "puffy_tests");
}

}  // namespace
