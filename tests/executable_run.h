// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real executable run headless in a fresh folder: the folder holds the
// script and a "data" folder with copies of the shipped data files, so a test
// never touches a player's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "test_system.h"

// A fresh temporary folder in `dir` holding a "data" folder with copies of the
// shipped data files; false when no folder could be made.
inline bool makeRunFolder(std::filesystem::path& dir) {
    std::string why;
    dir = platform::os::makeTemporaryFolder("puffy_run_", why);
    if (dir.empty()) return false;
    std::filesystem::create_directory(dir / "data");
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        std::filesystem::copy_file(std::filesystem::path(PUFFY_SOURCE_DIR) / "data" / name, dir / "data" / name);
    return true;
}

class ExecutableRun : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override { ASSERT_TRUE(makeRunFolder(dir)); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the program from `dir` with `arguments` as a shell reads them; its
    // exit status (-1 when it did not exit).
    int runCommand(const std::string& arguments, const std::string& output = "out.txt") const {
        return test_system::runIn(dir.string(), arguments, (dir / output).string());
    }

    // Runs the script headless on the data folder ("@" in it stands for this
    // test's folder), with any further options; the exit status.
    int runScript(std::string script, const std::string& options = "") const {
        for (size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, dir.string());
        std::ofstream(dir / "script.txt") << script;
        return runCommand("--headless " + options + " --script script.txt --data-dir data");
    }

    std::string read(const std::filesystem::path& path) const {
        std::ifstream in(path.is_absolute() ? path : dir / path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Rows 1..25 of a text dump (index 0 is row 1).
    std::vector<std::string> textRows(const std::filesystem::path& name) const {
        std::vector<std::string> out;
        std::istringstream in(read(name));
        for (std::string row; std::getline(in, row);) out.push_back(row);
        out.resize(25);
        return out;
    }
};
