// SPDX-License-Identifier: GPL-3.0-or-later
// Two whole games through the real program, headless: the first played to its
// end, a name entered, the table shown and saved, play again; the second ended
// with ESC at the play-again prompt.
#include <string>
#include <vector>

#include "executable_run.h"
#include "platform/sjis.h"
#include "records_fixture.h"

namespace fs = std::filesystem;

namespace {

class WholeGameTest : public ExecutableRun {};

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
    script +=
        "text @/over2.txt\npress A\nwait 0.5\ntext @/name2.txt\npress ESC\nwait 0.5\ntext @/table2.txt\npress X\nwait "
        "0.5\n";
    script += "text @/prompt2.txt\npress ESC\nwait 30\ntext @/end.txt\n";
    ASSERT_EQ(runScript(script, "--date 2026-12-24"), 0) << read(dir / "out.txt");

    // The same title both times.
    EXPECT_TRUE(has(read(dir / "title1.txt"), "ＧＯ　ＴＯ　ＴＨＥ　ＰＵＦＦＹ＿ＷＯＲＬＤ"));
    EXPECT_EQ(read(dir / "title2.txt"), read(dir / "title1.txt"));

    // The first game: NORMAL, hi-score 0 from the shipped table, then over with some score.
    const auto play1 = textRows("1_play.txt");
    EXPECT_EQ(trimmed(play1[8]), "LEVEL     3");
    EXPECT_EQ(trimmed(play1[11]), "0");
    const auto over1 = textRows("over1.txt");
    ASSERT_TRUE(has(over1[13], "YOUR-SCORE")) << "not on the play screen when the game should be over";
    const std::string score = trimmed(over1[14]);
    const std::string level = trimmed(trimmed(over1[8]).substr(std::string("LEVEL").size()));
    ASSERT_FALSE(score.empty());

    const auto name = textRows("name.txt");
    EXPECT_TRUE(has(name[6], "ＲＡＮＫ　ＩＮ")) << "no name entry after the first game";
    EXPECT_EQ(trimmed(name[9]), "1 st      " + score + "      " + level);

    // The table: the new result first, in the shipped table's place of honour, with the name and the date.
    const auto table1 = textRows("table1.txt");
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

    const auto prompt1 = textRows("prompt1.txt");
    EXPECT_TRUE(has(prompt1[16], "ＰＬＡＹ　ＡＧＡＩＮ？"));
    EXPECT_TRUE(has(prompt1[19], "[ESC] ･･･ EXIT          [ANYKEY]･･･PLAY"));

    // The second game started from its reset values and showed the first game's score as the hi-score.
    const auto play2 = textRows("2_play.txt");
    EXPECT_EQ(trimmed(play2[11]), score);
    EXPECT_EQ(trimmed(play2[14]), "0");
    EXPECT_TRUE(has(textRows("name2.txt")[6], "ＲＡＮＫ　ＩＮ"));
    EXPECT_TRUE(has(textRows("table2.txt")[1], "ＢＥＳＴ　ＰＬＡＹＥＲＳ"));
    EXPECT_TRUE(has(textRows("prompt2.txt")[16], "ＰＬＡＹ　ＡＧＡＩＮ？"));

    // ESC at the prompt: the closing text, and the program ended by itself.
    const std::string end = read(dir / "end.txt");
    EXPECT_TRUE(has(end, "ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ"));
    EXPECT_FALSE(has(end, "ＰＬＡＹ　ＡＧＡＩＮ？"));

    // The file: both results, the newer first when the scores are equal, the first with its name,
    // the second without; the shipped entries fill the last eight places.
    const auto over2 = textRows("over2.txt");
    ASSERT_TRUE(has(over2[13], "YOUR-SCORE"));
    const std::string score2 = trimmed(over2[14]);
    const std::string level2 = trimmed(trimmed(over2[8]).substr(std::string("LEVEL").size()));
    const std::string result1 = score + "," + level + ",\"" + platform::sj("ＡＢ") + "\",\"2026-12-24\"\r\n";
    const std::string result2 = score2 + "," + level2 + ",\"\",\"2026-12-24\"\r\n";
    const bool secondFirst = std::stof(score2) >= std::stof(score);
    EXPECT_EQ(read(dir / "data" / "PUFFY_W.DAT"),
              (secondFirst ? result2 + result1 : result1 + result2) + firstLines(shipped, 8));
}

}  // namespace
