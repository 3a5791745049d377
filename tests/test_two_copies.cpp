// SPDX-License-Identifier: GPL-3.0-or-later
// Two real copies of the program finishing a game at the same moment on one
// data folder: both results are kept, every time, and neither copy reports
// anything. PUFFY_TWO_COPIES_TRIALS sets how many times (25 by default, so
// the suite stays quick on two cores; 100 is the full check).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "executable_run.h"
#include "platform/sjis.h"
#include "test_system.h"

namespace {

namespace fs = std::filesystem;

// A game of pairs dropped at once, to its end; a name of one letter, the table, ESC.
std::string gameScript(const char* pickLetter) {
    std::string s = "wait 1.5\npress RETURN\nwait 2\npress RETURN\nwait 1\npress RETURN\nwait 0.5\npress RETURN\n";
    for (int i = 0; i < 60; ++i) s += "wait 0.3\npress DOWN\n";
    s += std::string("wait 8\n") + pickLetter + "wait 0.3\npress RETURN\nwait 0.3\npress ESC\n";
    return s + "wait 3\npress SPACE\nwait 2\npress ESC\nwait 5\n";
}

test_system::Child start(const fs::path& folder, const std::string& script, const std::string& output) {
    return test_system::start({"--headless", "--script", (folder / script).string(), "--data-dir",
                               (folder / "data").string(), "--date", "2026-12-21"},
                              (folder / output).string());
}

using test_system::statusOf;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TwoCopies, FinishingTogetherOnOneFolderBothResultsAreKeptEveryTime) {
    const char* asked = std::getenv("PUFFY_TWO_COPIES_TRIALS");
    const int trials = asked ? std::atoi(asked) : 25;
    int kept = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial + 1));
        fs::path folder;
        ASSERT_TRUE(makeRunFolder(folder));
        // One takes the first letter twice, the other the second once.
        std::ofstream(folder / "a.txt") << gameScript("press RETURN\nwait 0.3\n");
        std::ofstream(folder / "b.txt") << gameScript("press RIGHT\n");
        const test_system::Child a = start(folder, "a.txt", "a.out"), b = start(folder, "b.txt", "b.out");
        ASSERT_TRUE(test_system::started(a));
        ASSERT_TRUE(test_system::started(b));
        EXPECT_EQ(statusOf(a), 0);
        EXPECT_EQ(statusOf(b), 0);
        EXPECT_EQ(contents(folder / "a.out"), "");
        EXPECT_EQ(contents(folder / "b.out"), "");
        const std::string table = contents(folder / "data" / "PUFFY_W.DAT");
        const bool both = table.find("\"" + platform::sj("ＡＡ") + "\"") != std::string::npos &&
                          table.find("\"" + platform::sj("Ｂ") + "\"") != std::string::npos;
        EXPECT_TRUE(both) << platform::sjisToUtf8(table);
        kept += both;
        fs::remove_all(folder);
    }
    EXPECT_EQ(kept, trials) << "both results kept in " << kept << " of " << trials << " trials";
}

}  // namespace
