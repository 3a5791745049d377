// Two whole games through the real program, headless: the first played to its
// end, a name entered, the table shown and saved, play again; the second ended
// with ESC at the play-again prompt.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sjis.h"

namespace fs = std::filesystem;

namespace {

class WholeGameTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "puffy_game_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directory(dir / "data");
        for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
            fs::copy_file(fs::path(PUFFY_SOURCE_DIR) / "data" / name, dir / "data" / name);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the script ("@" stands for this test's folder); the exit status.
    int play(std::string script) {
        for (size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, dir.string());
        std::ofstream(dir / "script.txt") << script;
        const std::string command = std::string(PUFFY_WORLD_EXE) + " --headless --date 2026-12-24 --script " +
                                    (dir / "script.txt").string() + " --data-dir " + (dir / "data").string() +
                                    " >" + (dir / "out.txt").string() + " 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Row 1..25 of a text dump.
    std::vector<std::string> rows(const char* name) const {
        std::vector<std::string> out;
        std::istringstream in(read(dir / name));
        for (std::string row; std::getline(in, row);) out.push_back(row);
        out.resize(25);
        return out;
    }
};

bool has(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

// From the title through the instructions and the level select (NORMAL) into a game,
// then long enough for the pairs, dropped where they enter, to fill the well.
const char* const START_A_GAME =
    "wait 1\npress RETURN\nwait 2\npress RETURN\nwait 1\npress RETURN\n"
    "wait 0.5\ntext @/@GAME_play.txt\nwait 300\n";

std::string startGame(const char* tag) {
    std::string s = START_A_GAME;
    for (size_t at; (at = s.find("@GAME")) != std::string::npos;) s.replace(at, 5, tag);
    return s;
}

TEST_F(WholeGameTest, PlayToTheEndEnterANamePlayAgainThenLeave) {
    const std::string shipped = read(dir / "data" / "PUFFY_W.DAT");
    std::string script = "wait 0.5\ntext @/title1.txt\n";
    script += startGame("1");
    // The well is striped shut and waits for a key; its panel still shows the final score.
    script += "text @/over1.txt\nshot @/over1.png\npress A\nwait 0.5\ntext @/name.txt\n";
    // "ＡＢ": RETURN on A, one step right, RETURN on B; then ESC.
    script += "press RETURN\nwait 0.3\npress RIGHT\nwait 0.3\npress RETURN\nwait 0.3\npress ESC\nwait 0.5\n";
    script += "text @/table1.txt\nshot @/table1.png\npress X\nwait 0.5\ntext @/prompt1.txt\n";
    script += "press SPACE\nwait 0.5\ntext @/title2.txt\n";
    // The second game; it enters the table below or above the first, and gets no name.
    script += startGame("2");
    script += "text @/over2.txt\npress A\nwait 0.5\ntext @/name2.txt\npress ESC\nwait 0.5\ntext @/table2.txt\npress X\nwait 0.5\n";
    script += "text @/prompt2.txt\npress ESC\nwait 30\ntext @/end.txt\n";
    ASSERT_EQ(play(script), 0) << read(dir / "out.txt");

    // The same title both times.
    EXPECT_TRUE(has(read(dir / "title1.txt"), "ＧＯ　ＴＯ　ＴＨＥ　ＰＵＦＦＹ＿ＷＯＲＬＤ"));
    EXPECT_EQ(read(dir / "title2.txt"), read(dir / "title1.txt"));

    // The first game: NORMAL, hi-score 0 from the shipped table, then over with some score.
    const auto play1 = rows("1_play.txt");
    EXPECT_EQ(trimmed(play1[8]), "LEVEL     3");
    EXPECT_EQ(trimmed(play1[11]), "0");
    const auto over1 = rows("over1.txt");
    ASSERT_TRUE(has(over1[13], "YOUR-SCORE")) << "not on the play screen when the game should be over";
    const std::string score = trimmed(over1[14]);
    const std::string level = trimmed(trimmed(over1[8]).substr(std::string("LEVEL").size()));
    ASSERT_FALSE(score.empty());

    const auto name = rows("name.txt");
    EXPECT_TRUE(has(name[6], "ＲＡＮＫ　ＩＮ")) << "no name entry after the first game";
    EXPECT_EQ(trimmed(name[9]), "1 st      " + score + "      " + level);

    // The table: the new result first, in the shipped table's place of honour, with the name and the date.
    const auto table1 = rows("table1.txt");
    EXPECT_TRUE(has(table1[1], "ＢＥＳＴ　ＰＬＡＹＥＲＳ"));
    const std::string first = table1[4];
    EXPECT_EQ(first.substr(0, 24), "          1   2026-12-24");
    EXPECT_TRUE(has(first, "ＡＢ"));
    std::istringstream scoreAndLevel(first.substr(first.find("ＡＢ") + std::string("ＡＢ").size()));
    std::string shownScore, shownLevel, more;
    scoreAndLevel >> shownScore >> shownLevel >> more;
    EXPECT_EQ(shownScore, score);
    EXPECT_EQ(shownLevel, level);
    EXPECT_EQ(more, "");

    const auto prompt1 = rows("prompt1.txt");
    EXPECT_TRUE(has(prompt1[16], "ＰＬＡＹ　ＡＧＡＩＮ？"));
    EXPECT_TRUE(has(prompt1[19], "[ESC] ･･･ EXIT          [ANYKEY]･･･PLAY"));

    // The second game started from its reset values and showed the first game's score as the hi-score.
    const auto play2 = rows("2_play.txt");
    EXPECT_EQ(trimmed(play2[11]), score);
    EXPECT_EQ(trimmed(play2[14]), "0");
    EXPECT_TRUE(has(rows("name2.txt")[6], "ＲＡＮＫ　ＩＮ"));
    EXPECT_TRUE(has(rows("table2.txt")[1], "ＢＥＳＴ　ＰＬＡＹＥＲＳ"));
    EXPECT_TRUE(has(rows("prompt2.txt")[16], "ＰＬＡＹ　ＡＧＡＩＮ？"));

    // ESC at the prompt: the closing text, and the program ended by itself.
    const std::string end = read(dir / "end.txt");
    EXPECT_TRUE(has(end, "ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ"));
    EXPECT_FALSE(has(end, "ＰＬＡＹ　ＡＧＡＩＮ？"));

    // The file: both results, the newer first when the scores are equal, the first with its name,
    // the second without; the shipped entries fill the last eight places.
    const auto over2 = rows("over2.txt");
    ASSERT_TRUE(has(over2[13], "YOUR-SCORE"));
    const std::string score2 = trimmed(over2[14]);
    const std::string level2 = trimmed(trimmed(over2[8]).substr(std::string("LEVEL").size()));
    const std::string result1 = score + "," + level + ",\"" + platform::sj("ＡＢ") + "\",\"2026-12-24\"\r\n";
    const std::string result2 = score2 + "," + level2 + ",\"\",\"2026-12-24\"\r\n";
    size_t eighth = 0;
    for (int i = 0; i < 8; ++i) eighth = shipped.find("\r\n", eighth) + 2;
    const bool secondFirst = std::stof(score2) >= std::stof(score);
    EXPECT_EQ(read(dir / "data" / "PUFFY_W.DAT"),
              (secondFirst ? result2 + result1 : result1 + result2) + shipped.substr(0, eighth));
}

}  // namespace
