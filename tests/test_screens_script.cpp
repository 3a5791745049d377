// The menus as a player meets them: the real program, headless, driven by a
// script, read back through its text dumps and its data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ScreensScriptTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "puffy_script_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directory(dir / "data");
        for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
            fs::copy_file(fs::path(PUFFY_SOURCE_DIR) / "data" / name, dir / "data" / name);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the script (with "@" standing for this test's folder); the exit status.
    int play(std::string script) {
        for (size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, dir.string());
        std::ofstream(dir / "script.txt") << script;
        std::string command = std::string(PUFFY_WORLD_EXE) + " --headless --script " + (dir / "script.txt").string() +
                              " --data-dir " + (dir / "data").string() + " >" + (dir / "out.txt").string() +
                              " 2>&1";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dump(const char* name) const { return read(dir / name); }
};

bool has(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

TEST_F(ScreensScriptTest, EscOnTheTitleEndsWithTheClosingText) {
    ASSERT_EQ(play("wait 1\ntext @/title.txt\npress ESC\nwait 3\ntext @/end.txt\n"), 0) << dump("out.txt");
    EXPECT_TRUE(has(dump("title.txt"), "ＧＯ　ＴＯ　ＴＨＥ　ＰＵＦＦＹ＿ＷＯＲＬＤ"));
    std::string end = dump("end.txt");
    EXPECT_TRUE(has(end, "< Ver.1.25 >"));
    EXPECT_TRUE(has(end, "ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ"));
    EXPECT_FALSE(has(end, "[ESC]"));
}

// Title, instructions, speed select (saved to the data folder), then the level select.
TEST_F(ScreensScriptTest, ThroughTheSpeedSelectToTheLevelSelect) {
    ASSERT_EQ(play("wait 0.5\npress SPACE\nwait 2.5\ntext @/instructions.txt\npress ESC\nwait 0.5\n"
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
        ASSERT_EQ(play(std::string(c.keys) + "press STOP\nwait 1\ntext @/end.txt\n"), 0) << dump("out.txt");
        EXPECT_TRUE(has(dump("end.txt"), "ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ"));
        EXPECT_EQ(read(dir / "data" / "PUFFY_S.DAT"), "8,65,100\r\n");  // nothing saved on the way out
    }
}

}  // namespace
