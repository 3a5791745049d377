// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader's line buffer, exactly at its edge: the longest line
// that fits is read, one character more is reported as too long and never
// written past the buffer; and a file that is not text is one report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hosts/settings.h"

namespace {

using platform::Settings;

TEST(SettingsLines, ALineAndItsEndFillTheBufferExactlyOrAreNotWrittenAtAll) {
    constexpr int SIZE = 200;  // inih's line buffer
    constexpr char GUARD = '#';
    for (std::size_t length : {197u, 198u, 199u, 200u, 201u}) {
        SCOPED_TRACE(length);
        std::vector<char> buffer(SIZE + 8, GUARD);
        const std::string content(length, 'x');
        const bool fits = length <= SIZE - 2;
        EXPECT_EQ(platform::fillLineBuffer(content, buffer.data(), SIZE), fits);
        for (int i = SIZE; i < SIZE + 8; ++i) EXPECT_EQ(buffer[i], GUARD) << "written past the buffer at " << i;
        if (fits) {
            EXPECT_EQ(std::string(buffer.data()), content + "\n");
        } else {
            EXPECT_EQ(buffer[0], GUARD) << "nothing written";
        }
    }
}

TEST(SettingsLines, TheLongestLineTheReaderTakesIs198Characters) {
    for (std::size_t length : {198u, 199u, 200u, 201u}) {
        SCOPED_TRACE(length);
        // "scale = 3", blanks, and an inline comment that makes the length.
        std::string line = "scale = 3 ";
        line += std::string(length - line.size() - 2, ' ') + ";x";
        ASSERT_EQ(line.size(), length);
        Settings settings;
        std::vector<platform::SettingsProblem> problems;
        platform::parseSettings("[display]\n" + line + "\n[sound]\nvolume = 40\n", settings, problems);
        if (length <= 198) {
            EXPECT_TRUE(problems.empty()) << problems.front().message;
            EXPECT_EQ(settings.scale, 3);
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].line, 2);
            EXPECT_EQ(problems[0].message, "line too long");
            EXPECT_EQ(settings.scale, Settings().scale);
        }
        EXPECT_EQ(settings.volume, 40) << "the lines after it are read";
    }
}

TEST(SettingsLines, AFileThatIsNotTextIsOneProblemAndChangesNothing) {
    std::string controls;
    for (int i = 0; i < 40; ++i) controls += "\x01\x02 scale = 5\x1b\n";
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"a NUL byte", std::string("[display]\nscale = 5\n\0\n", 22), "not a settings file: it holds a NUL byte"},
        {"control characters on most lines", "[display]\n" + controls,
         "not a settings file: most of its lines hold control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        std::vector<platform::SettingsProblem> problems;
        platform::parseSettings(c.text, settings, problems);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].line, 0);
        EXPECT_EQ(problems[0].message, c.says);
        EXPECT_EQ(settings.scale, Settings().scale);
    }
    // A few odd lines in a settings file are only those lines.
    Settings settings;
    std::vector<platform::SettingsProblem> problems;
    platform::parseSettings("[display]\nscale = 4\n\x01odd\n[sound]\nvolume = 10\n", settings, problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 3);
    EXPECT_EQ(settings.scale, 4);
}

}  // namespace
