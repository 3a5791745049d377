// SPDX-License-Identifier: GPL-3.0-or-later
// The system layer on Windows: the data folder in %APPDATA% or beside a
// portable program, attributes kept by a save, private temporary folders,
// UTF-8 file names and the program's own file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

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

// A path built from char8_t text is read as UTF-8; one built from plain char would go through the
// Windows code page.
fs::path utf8Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

TEST(OsWindows, TheUsersDataFolderIsInAppDataUnlessAPortableTxtLiesBesideTheProgram) {
    const wchar_t* saved = ::_wgetenv(L"APPDATA");
    // No flag for "unset" is needed: _wputenv_s with an empty value removes the variable, so
    // restoring "" unsets it again.
    const std::wstring savedAppData = saved ? saved : L"";
    ::_wputenv_s(L"APPDATA", L"C:\\Users\\p\\AppData\\Roaming");
    EXPECT_EQ(os::userDataFolder("game"), "C:\\Users\\p\\AppData\\Roaming\\game");
    ::_wputenv_s(L"APPDATA", L"");
    // With APPDATA gone the answer is empty, so a folder returned further down can only come from
    // portable.txt.
    EXPECT_EQ(os::userDataFolder("game"), "");

    const fs::path beside = fs::path(os::executablePath()).parent_path();
    const fs::path portable = beside / "portable.txt";
    // A portable.txt already there would spoil the check above and be deleted below, so the test
    // stops first.
    ASSERT_FALSE(fs::exists(portable));
    fs::create_directory(portable);  // a folder by that name is no sign
    EXPECT_EQ(os::userDataFolder("game"), "");
    fs::remove(portable);
    // The file is empty: its presence is the sign, whatever it holds.
    spit(portable, "");
    // The portable answer is the program's folder itself, with no "game" added as under APPDATA.
    EXPECT_EQ(fs::path(os::userDataFolder("game")), beside);
    fs::remove(portable);
    ::_wputenv_s(L"APPDATA", savedAppData.c_str());
}

TEST(OsWindows, TheProgramFindsItsOwnFileAndItsShippedFilesBesideIt) {
    const std::string exe = os::executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::is_regular_file(exe));
    EXPECT_EQ(fs::path(exe).filename(), "puffy_tests.exe");
    EXPECT_EQ(fs::path(os::shippedFilesFolder("game")), fs::path(exe).parent_path());
}

TEST_F(OsTest, ASaveKeepsTheReplacedFilesAttributesAndReplacesOneThatIsReadOnly) {
    // The casts make this a list of DWORD, the type the attribute calls take and return.
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_READONLY),
                             DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)}) {
        SCOPED_TRACE(attributes);
        const fs::path file = dir / "DATA";
        // Each round ends by setting the attributes back to normal, since a read-only DATA could
        // not be opened for writing here in the next.
        spit(file, "old");
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), attributes));
        std::string why;
        os::SafeSave save;
        ASSERT_EQ(save.open(file.string(), why), os::SafeSave::Open) << why;
        ASSERT_TRUE(save.write("new", why));
        ASSERT_TRUE(save.commit(why)) << why;
        EXPECT_EQ(slurp(file), "new");
        // The mask leaves out bits the system may set itself, such as the archive bit.
        EXPECT_EQ(::GetFileAttributesW(file.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), attributes);
        EXPECT_FALSE(fs::exists(save.tempPath()));
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(OsTest, FileNamesAreUtf8) {
    const std::string katakana = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dat";  // "data" in katakana
    const std::string name = dir.string() + "\\" + katakana;
    std::string why;
    os::SafeSave save;
    ASSERT_EQ(save.open(name, why), os::SafeSave::Open) << why;
    ASSERT_TRUE(save.write("saved", why));
    ASSERT_TRUE(save.commit(why)) << why;
    // The save was given UTF-8 bytes, while this lookup goes through utf8Path. Bytes decoded any
    // other way would have made a file of another name.
    EXPECT_EQ(slurp(dir / utf8Path(katakana)), "saved");
    std::string read;
    ASSERT_TRUE(os::readFile(name, 100, read).ok());
    EXPECT_EQ(read, "saved");
}

// (Its access rights, this user's alone, cannot be seen under Wine, which keeps
// none for the files it shows from the build machine.)
TEST(OsWindows, ATemporaryFolderIsNewAndEmpty) {
    std::string why;
    const std::string made = os::makeTemporaryFolder("puffy_os_test_", why);
    ASSERT_FALSE(made.empty()) << why;
    EXPECT_TRUE(fs::is_empty(made));
    // The same prefix is used while the first folder still exists, so the name must differ after
    // it.
    const std::string other = os::makeTemporaryFolder("puffy_os_test_", why);
    EXPECT_NE(made, other);
    fs::remove_all(other);
    fs::remove_all(made);
}

}  // namespace
