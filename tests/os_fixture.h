// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh temporary folder for the system layer's tests, and whole files read
// and written around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/os.h"

namespace os_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A save's temporary file lies beside `target`, named after it, and its name
// is not one another program could have known (the old fixed "NAME.tmp").
inline void expectTemporaryBeside(const std::string& temp, const fs::path& target) {
    EXPECT_EQ(fs::path(temp).parent_path(), target.parent_path()) << temp;
    EXPECT_EQ(fs::path(temp).filename().string().rfind(target.filename().string() + ".", 0), 0u) << temp;
    EXPECT_NE(temp, target.string() + ".tmp");
}

class OsTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string why;
        dir = platform::os::makeTemporaryFolder("puffy_os_test_", why);
        ASSERT_FALSE(dir.empty()) << why;
    }
    void TearDown() override { fs::remove_all(dir); }
};

}  // namespace os_test
