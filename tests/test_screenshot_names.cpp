// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's screenshot keys save: a name by the date and time that
// no file in the folder has yet.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hosts/window_screenshot.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;

TEST(ScreenshotNames, ByTheLocalTimeThenNumberedWithinOneSecond) {
    std::string why;
    const fs::path dir = platform::os::makeTemporaryFolder("puffy_shots_", why);
    ASSERT_FALSE(dir.empty()) << why;
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 21;
    local.tm_hour = 20;
    local.tm_min = 15;
    local.tm_sec = 3;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    // The folder is made when missing, however deep.
    const std::string folder = (dir / "data" / "screenshots").string();

    const char* const expected[] = {"puffy_world_2026-12-21_20-15-03.png", "puffy_world_2026-12-21_20-15-03_2.png",
                                    "puffy_world_2026-12-21_20-15-03_3.png"};
    for (const char* name : expected) {
        const fs::path path = platform::newScreenshotPath(folder, when);
        EXPECT_EQ(path, fs::path(folder) / name);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::exists(path));
        std::ofstream(path) << "taken";
    }
    // A free name comes first, even before numbered ones already there.
    fs::remove(fs::path(folder) / expected[0]);
    EXPECT_EQ(platform::newScreenshotPath(folder, when), fs::path(folder) / expected[0]);
    // The next second starts its own names.
    EXPECT_EQ(platform::newScreenshotPath(folder, when + 1), fs::path(folder) / "puffy_world_2026-12-21_20-15-04.png");
    fs::remove_all(dir);
}

TEST(ScreenshotNames, AFolderThatCannotBeMadeIsNamedByItsFullPathWithTheReason) {
    std::string made;
    const fs::path dir = platform::os::makeTemporaryFolder("puffy_shots_", made);
    ASSERT_FALSE(dir.empty()) << made;
    std::ofstream(dir / "data") << "a file where the data folder would be";
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    std::string why;
    platform::newScreenshotPath("data/screenshots", 0, why);
    fs::current_path(before);
    EXPECT_EQ(why, "cannot make the folder " + (dir / "data" / "screenshots").string() + ": Not a directory");
    platform::newScreenshotPath((dir / "fine").string(), 0, why);
    EXPECT_EQ(why, "");
    fs::remove_all(dir);
}

}  // namespace
