// SPDX-License-Identifier: GPL-3.0-or-later
// Whole games played by a bot through the real program, headless: from the
// title into EASY, lines cleared and scored, the fire and thunder bonuses, and
// a game played to its end with the result in the best-players file.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "bot_player.h"
#include "machine_fixture.h"
#include "program/program.h"
#include "records_fixture.h"
#include "screen_probe.h"

namespace {

using probe::MS;
using probe::SECOND;

int pieces(const bot::Grid& g) {
    int n = 0;
    for (const auto& row : g)
        for (int c : row) n += bot::isPieceColour(c);
    return n;
}

// Every score that the two clearing passes of one pair can add: a pass's k-th
// upright line is worth 50 k², its k-th level line 200 k².
std::set<long> twoPassTotals() {
    std::set<long> onePass;
    for (long u = 0; u <= 6; ++u)
        for (long l = 0; l <= 6; ++l) {
            long total = 0;
            for (long k = 1; k <= u; ++k) total += 50 * k * k;
            for (long k = 1; k <= l; ++k) total += 200 * k * k;
            onePass.insert(total);
        }
    std::set<long> two;
    for (long a : onePass)
        for (long b : onePass) two.insert(a + b);
    return two;
}

// The text at a 1-based column of a text row.
std::string textAt(int row, int column, size_t length) {
    const std::string line = bot::textRow(row);
    return line.size() < static_cast<size_t>(column) ? "" : line.substr(column - 1, length);
}

// Where a pair came to rest as the bot meant, the panel gained exactly the
// points of the lines the bot expected. Returns how many pairs came true and
// counts their lines.
int checkExpectedPoints(const std::vector<bot::Player::PairSeen>& seen, int& upright, int& level) {
    int cameTrue = 0;
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        if (!seen[i].steered || seen[i + 1].well != seen[i].expected.well) continue;
        if (seen[i + 1].levelRow != seen[i].levelRow) continue;  // a bonus came in between
        ++cameTrue;
        upright += seen[i].expected.uprightLines;
        level += seen[i].expected.levelLines;
        EXPECT_EQ(seen[i + 1].score - seen[i].score, seen[i].expected.points)
            << "pair " << i + 1 << ": " << seen[i].expected.uprightLines << " upright and "
            << seen[i].expected.levelLines << " level lines";
    }
    return cameTrue;
}

class BotGameTest : public MachineFixture {
protected:
    // Title, instructions, then EASY on the level select; the game starts a little after 3.5 s.
    void pressIntoAnEasyGame() {
        host.pressAt(1 * SECOND, "SPACE");
        host.pressAt(3 * SECOND, "A");
        host.pressAt(3200 * MS, "LEFT");
        host.pressAt(3500 * MS, "RETURN");
    }

    // Calls `look` about every `step` microseconds from `from` on.
    // Each look schedules the next one as a fresh action (an action holding
    // itself would never be freed).
    void every(int64_t from, int64_t step, std::function<void()> look) {
        host.at(from, [this, step, look] {
            look();
            every(host.now() + step, step, look);
        });
    }

    // What a bonus showed: the well while its points were on the screen and as
    // soon as they were taken away, with the level line and the score around it.
    struct BonusSeen {
        bool started = false, finished = false;
        bot::Grid during{}, after{};
        std::string levelBefore, levelDuring;
        long scoreBefore = -1, scoreDuring = -1;
        int gaugeDuring = -1;
        int pairsBefore = 0;
    };

    // Watches row 23, column 26 for `points` and reads the well and the panel
    // around it; ends the run at the first pair after the bonus.
    void watchBonus(const std::string& points, BonusSeen& seen, const bot::Player& player, int gaugeX, int gaugeY) {
        every(4 * SECOND, 2 * MS, [this, points, &seen, &player, gaugeX, gaugeY] {
            const bool shown = textAt(23, 26, points.size()) == points;
            if (!seen.started) {
                if (shown) {
                    seen.started = true;
                    seen.levelDuring = bot::textRow(9);
                    seen.scoreDuring = bot::shownScore();
                    seen.pairsBefore = player.pairsPlayed();
                } else if (bot::onPlayScreen()) {
                    seen.levelBefore = bot::textRow(9);
                    seen.scoreBefore = bot::shownScore();
                }
                return;
            }
            if (shown) {
                seen.during = bot::shownWell();
                seen.gaugeDuring = bot::shownDot(gaugeX, gaugeY);
                return;
            }
            if (player.pairsPlayed() > seen.pairsBefore) {
                seen.finished = true;
                seen.after = player.pairsSeen().back().well;
                throw platform::ProgramEnd{};
            }
        });
    }

    // The well the clearing passes after a bonus leave: the wiped cells gone,
    // every column closed up, then two passes for lines.
    static bot::Grid afterWipe(bot::Grid well, int rowFrom, int rowTo, int columnFrom, int columnTo) {
        for (int r = rowFrom; r <= rowTo; ++r)
            for (int c = columnFrom; c <= columnTo; ++c) well[r][c] = bot::EMPTY;
        bot::collapse(well);
        bot::Outcome ignored;
        bot::clearPass(well, ignored);
        bot::clearPass(well, ignored);
        return well;
    }
};

TEST_F(BotGameTest, AnEasyGameScoresEachLineAndTheLinesLeaveTheWell) {
    pressIntoAnEasyGame();
    bot::Player player(host);
    player.start(4 * SECOND);
    host.endAt(20 * SECOND);  // before the fire gauge is full
    ASSERT_TRUE(runToEnd(game::runProgramForever));

    const auto& seen = player.pairsSeen();
    ASSERT_GE(seen.size(), 15u);
    // The first pair is two yellow pieces; each later one is what the box showed before it.
    EXPECT_EQ(seen[0].pair, (std::array<int, 2>{6, 6}));
    EXPECT_EQ(seen[0].score, 0);
    const std::set<long> totals = twoPassTotals();
    int singleLines = 0;
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pair " << i + 1);
        EXPECT_EQ(seen[i + 1].pair, seen[i].box);
        for (int c : seen[i].pair) EXPECT_TRUE(c == 6 || c == 2 || c == 4 || c == 1) << c;  // no colour 5 at EASY
        EXPECT_EQ(seen[i].levelRow, seen[0].levelRow);
        const long gained = seen[i + 1].score - seen[i].score;
        EXPECT_TRUE(totals.count(gained)) << gained << " is no sum of line scores";
        const int before = pieces(seen[i].well) + 2, after = pieces(seen[i + 1].well);
        if (gained == 0) {
            EXPECT_EQ(after, before) << "pieces went without a line";
        }
        if (gained == 50) {
            EXPECT_EQ(after, before - 4) << "one upright line, but not four pieces fewer";
            ++singleLines;
        }
        if (gained > 0) {
            EXPECT_LT(after, before) << "points without a line leaving";
        }
    }
    EXPECT_GE(singleLines, 5);
    int upright = 0, level = 0;
    EXPECT_GE(checkExpectedPoints(seen, upright, level), static_cast<int>(seen.size()) * 3 / 4);
    EXPECT_GE(upright, 5);
    EXPECT_NE(seen[0].levelRow.find("LEVEL     0"), std::string::npos) << seen[0].levelRow;
}

TEST_F(BotGameTest, TheBotFillsTheFireGaugeAndTheBonusBurnsTheBottomTwoRows) {
    pressIntoAnEasyGame();
    bot::Player player(host);
    player.start(4 * SECOND);
    BonusSeen fire;
    // The middle of the fire gauge's bar.
    watchBonus(" +2000", fire, player, 165, 330);
    host.endAt(120 * SECOND);
    ASSERT_TRUE(runToEnd(game::runProgramForever));
    ASSERT_TRUE(fire.finished) << "no fire bonus in " << player.pairsPlayed() << " pairs";
    ASSERT_FALSE(player.pairsSeen().empty());

    EXPECT_NE(fire.levelBefore.find("LEVEL     0"), std::string::npos) << fire.levelBefore;
    EXPECT_NE(fire.levelDuring.find("LEVEL     1"), std::string::npos) << fire.levelDuring;
    const long gained = fire.scoreDuring - fire.scoreBefore;
    EXPECT_GE(gained, 2000);
    EXPECT_TRUE(twoPassTotals().count(gained - 2000)) << gained;
    EXPECT_EQ(fire.gaugeDuring, 0) << "the fire bar is still drawn";
    // The bottom two rows burn (fire blocks, whatever lay there), then are gone;
    // what lay above comes down by the clearing passes.
    for (int r = 10; r < bot::ROWS; ++r)
        for (int c = 0; c < bot::COLUMNS; ++c) {
            EXPECT_NE(fire.during[r][c], bot::EMPTY) << "row " << r + 1 << " column " << c + 1 << " not burning";
            EXPECT_FALSE(bot::isPieceColour(fire.during[r][c])) << "row " << r + 1 << " column " << c + 1;
        }
    EXPECT_EQ(fire.after, afterWipe(fire.during, 10, 11, 0, 5));
}

TEST_F(BotGameTest, AGameEndsWhenTheWellFillsAndTheBestPlayersFileGetsTheBotsScore) {
    const std::string shipped = readFile("PUFFY_W.DAT");
    pressIntoAnEasyGame();
    bot::Player player(host);
    player.start(4 * SECOND);
    // Play well for a while, then drop every pair where it enters until it cannot enter.
    host.at(30 * SECOND, [&] { player.giveUp(); });
    long lastScore = -1;
    std::string lastLevel;
    bool striped = false;
    bot::Grid lastWell{};
    std::vector<std::string> answered;
    auto answer = [&](const std::string& screen, const char* key) {
        answered.push_back(screen);
        host.pressAt(host.now() + 300 * MS, key);
    };
    every(4 * SECOND, 50 * MS, [&] {
        if (bot::onPlayScreen()) {
            // The well closed with stripes: the game is over and waits for a key.
            int stripes = 0;
            for (int y = 0; y < platform::SCREEN_HEIGHT; ++y) stripes += bot::shownDot(bot::cellDotX(0), y) == 3;
            if (stripes > 100 && !striped) {
                striped = true;
                answer("stripes", "A");
            }
            if (!striped) {
                lastWell = bot::shownWell();
                lastScore = bot::shownScore();
                lastLevel = bot::textRow(9);
            }
            return;
        }
        const std::string text = platform::textDumpUtf8();
        auto showing = [&](const char* words) { return text.find(words) != std::string::npos; };
        const std::string last = answered.empty() ? "" : answered.back();
        if (showing("ＲＡＮＫ　ＩＮ") && last == "stripes") answer("name", "ESC");
        if (showing("ＢＥＳＴ　ＰＬＡＹＥＲＳ") && last == "name") answer("table", "X");
        if (showing("ＰＬＡＹ　ＡＧＡＩＮ？") && last == "table") answer("prompt", "ESC");
    });
    host.endAt(400 * SECOND);
    int status = -1;
    ASSERT_TRUE(runToEnd(game::runProgramForever, &status));
    EXPECT_EQ(answered, (std::vector<std::string>{"stripes", "name", "table", "prompt"}));
    EXPECT_LT(host.now(), 400 * SECOND) << "the program did not end by itself";
    EXPECT_EQ(status, 0);

    // The game ended when a piece came to rest in a top cell where pairs enter.
    EXPECT_TRUE(bot::isPieceColour(lastWell[0][2]) || bot::isPieceColour(lastWell[0][3]));
    EXPECT_GT(player.pairsPlayed(), 20);
    EXPECT_GT(lastScore, 2000) << "the bot scored too little to be worth a place";
    const std::string levelRow = lastLevel.substr(0, lastLevel.find_last_not_of(' ') + 1);
    const std::string level = levelRow.substr(levelRow.find_last_of(' ') + 1);
    ASSERT_FALSE(level.empty());
    EXPECT_EQ(lastLevel.find("LEVEL"), 11u) << lastLevel;
    const std::string result = std::to_string(lastScore) + "," + level + ",\"\",\"2026-12-21\"\r\n";
    EXPECT_EQ(readFile("PUFFY_W.DAT"), result + firstLines(shipped, 9));
}

TEST_F(BotGameTest, TheBotAimingAtLevelLinesFillsTheThunderGaugeAndTheBonusWipesTheMiddleColumns) {
    pressIntoAnEasyGame();
    bot::Player player(host, bot::Aim::Level);
    player.start(4 * SECOND);
    BonusSeen thunder;
    // The middle of the thunder gauge's bar.
    watchBonus(" +3000", thunder, player, 101, 330);
    host.endAt(120 * SECOND);
    ASSERT_TRUE(runToEnd(game::runProgramForever));
    ASSERT_TRUE(thunder.finished) << "no thunder bonus in " << player.pairsPlayed() << " pairs";

    EXPECT_NE(thunder.levelBefore.find("LEVEL     0"), std::string::npos) << thunder.levelBefore;
    EXPECT_NE(thunder.levelDuring.find("LEVEL     1"), std::string::npos) << thunder.levelDuring;
    const long gained = thunder.scoreDuring - thunder.scoreBefore;
    EXPECT_GE(gained, 3000);
    EXPECT_TRUE(twoPassTotals().count(gained - 3000)) << gained;
    EXPECT_EQ(thunder.gaugeDuring, 0) << "the thunder bar is still drawn";
    int upright = 0, level = 0;
    EXPECT_GE(checkExpectedPoints(player.pairsSeen(), upright, level), player.pairsPlayed() / 2);
    EXPECT_GE(level, 2) << "level lines scored as the bot meant";
    // At the end of the rising fire both middle columns burn from top to bottom;
    // then they are emptied and the rest of the well stays.
    for (int r = 0; r < bot::ROWS; ++r)
        for (int c = 2; c <= 3; ++c) {
            EXPECT_NE(thunder.during[r][c], bot::EMPTY) << "row " << r + 1 << " column " << c + 1 << " not burning";
            EXPECT_FALSE(bot::isPieceColour(thunder.during[r][c])) << "row " << r + 1 << " column " << c + 1;
        }
    EXPECT_EQ(thunder.after, afterWipe(thunder.during, 0, 11, 2, 3));
}

}  // namespace
