// SPDX-License-Identifier: GPL-3.0-or-later
// The menus as a player meets them: the real program, headless, driven by a
// script, read back through its text dumps and its data folder.
#include <string>

#include "executable_run.h"

namespace fs = std::filesystem;

namespace {

class ScreensScriptTest : public ExecutableRun {
protected:
    std::string dump(const char* name) const { return read(name); }
};

bool has(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

TEST_F(ScreensScriptTest, EscOnTheTitleEndsWithTheClosingText) {
    ASSERT_EQ(runScript("wait 1\ntext @/title.txt\npress ESC\nwait 3\ntext @/end.txt\n"), 0) << dump("out.txt");
    EXPECT_TRUE(has(dump("title.txt"), "ＧＯ　ＴＯ　ＴＨＥ　ＰＵＦＦＹ＿ＷＯＲＬＤ"));
    std::string end = dump("end.txt");
    EXPECT_TRUE(has(end, "< Ver.1.25 >"));
    EXPECT_TRUE(has(end, "ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ"));
    EXPECT_FALSE(has(end, "[ESC]"));
}

// Title, instructions, speed select (saved to the data folder), then the level select.
TEST_F(ScreensScriptTest, ThroughTheSpeedSelectToTheLevelSelect) {
    ASSERT_EQ(runScript("wait 0.5\npress SPACE\nwait 2.5\ntext @/instructions.txt\npress ESC\nwait 0.5\n"
                        "text @/speed.txt\npress LEFT LEFT ESC\nwait 0.2\npress RETURN\nwait 0.5\ntext @/level.txt\n"),
              0)
        << dump("out.txt");
    EXPECT_TRUE(has(dump("instructions.txt"), "[ESC]･･･ SPEAD SELECT      [ANYKEY]･･･ GAME START"));
    EXPECT_TRUE(has(dump("speed.txt"), "CPU･･･           486"));
    EXPECT_EQ(read(dir / "data" / "PUFFY_S.DAT"), "10,55,100\r\n");
    std::string level = dump("level.txt");
    EXPECT_TRUE(has(level, "ＳＥＬＥＣＴ 　ＬＥＶＥＬ"));
    EXPECT_TRUE(has(level, "LEVEL 3"));
    EXPECT_FALSE(has(level, "SPEAD"));  // the instructions are not shown again
}

TEST_F(ScreensScriptTest, StopKeyOnEveryMenuShowsTheClosingText) {
    const struct {
        const char* screen;
        const char* keys;  // the way there
    } cases[] = {
        {"title", "wait 1\n"},
        {"instructions", "press SPACE\nwait 3\n"},
        {"speed select", "press SPACE\nwait 3\npress ESC\nwait 0.5\n"},
        {"level select", "press SPACE\nwait 3\npress A\nwait 0.5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        fs::remove(dir / "end.txt");
        ASSERT_EQ(runScript(std::string(c.keys) + "press STOP\nwait 1\ntext @/end.txt\n"), 0) << dump("out.txt");
        EXPECT_TRUE(has(dump("end.txt"), "ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ"));
        EXPECT_EQ(read(dir / "data" / "PUFFY_S.DAT"), "8,65,100\r\n");  // nothing saved on the way out
    }
}

}  // namespace
