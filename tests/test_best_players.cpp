// SPDX-License-Identifier: GPL-3.0-or-later
// The best-players table: where a result goes, what the file holds after every
// game, the table screen, and what a missing or short file does.
#include <algorithm>
#include <filesystem>

#include "platform/events.h"
#include "platform/program_exit.h"
#include "records/records.h"
#include "records_fixture.h"
#include "shared/state.h"

namespace {

using game::state;

class BestPlayersTest : public RecordsFixture {};

const std::vector<int> DESCENDING = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};
const std::vector<int> ZEROS(10, 0);

struct RankCase {
    const char* what;
    std::vector<int> before;
    int score;
    int rank;                 // 11: not entered
    std::vector<int> origin;  // for each place 1..10, the old place (0-based) it now holds; -1 = the new result
};

const RankCase RANK_CASES[] = {
    {"beats every score", DESCENDING, 1500, 1, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"equals the fourth: inserted above it, nothing lost but the tenth",
     DESCENDING,
     700,
     4,
     {0, 1, 2, -1, 3, 4, 5, 6, 7, 8}},
    {"equals the tenth", DESCENDING, 100, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}},
    {"between the fifth and the sixth", DESCENDING, 550, 6, {0, 1, 2, 3, 4, -1, 5, 6, 7, 8}},
    {"below every score", DESCENDING, 50, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"ten zero scores and a score of 0", ZEROS, 0, 1, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
};

TEST_F(BestPlayersTest, ResultGoesToItsPlaceAndTheWholeTableIsSaved) {
    for (const RankCase& c : RANK_CASES) {
        SCOPED_TRACE(c.what);
        const std::vector<Entry> before = entriesWithScores(c.before);
        writeTable(before);
        game::clearVariables();
        state.score = float(c.score);
        state.level = 4;
        const bool ranks = c.rank <= 10;
        // A ranking result asks for a name: type "Ａ", leave with ESC; then close the table.
        typeKeys(ranks ? std::vector<std::string>{"RETURN", "ESC", "X"} : std::vector<std::string>{"X"});
        game::updateBestPlayers();

        EXPECT_EQ(state.newRank, float(c.rank));
        EXPECT_EQ(state.rankedIn, ranks ? 1.0f : 0.0f);
        std::vector<Entry> expected;
        for (int old : c.origin) expected.push_back(old < 0 ? Entry{c.score, 4, "Ａ", "2026-12-21"} : before[old]);
        EXPECT_EQ(readFile("PUFFY_W.DAT"), tableBytes(expected));

        // The table screen is left showing, the new row in yellow, the others in their column colours.
        struct Column {
            int column, colour;
        };
        const Column columns[] = {{11, 3}, {15, 5}, {50 + 6, 2}, {60 + 4, 2}};
        for (int i = 1; i <= 10; ++i)
            for (const Column& col : columns)
                EXPECT_EQ(overlayCell(2 * i + 3, col.column).colour, i == c.rank ? 6 : col.colour)
                    << "row of place " << i << ", column " << col.column;
        for (int i = 1; i <= 10; ++i)
            if (!expected[i - 1].name.empty()) {
                EXPECT_EQ(overlayCell(2 * i + 3, 30).colour, i == c.rank ? 6 : 3) << "name of place " << i;
            }
    }
}

TEST_F(BestPlayersTest, UnchangedTableIsStillRewritten) {
    // The same table laid out loosely (spaces before fields); a rewrite puts it into the game's own form.
    const std::vector<Entry> entries = entriesWithScores(DESCENDING);
    std::string loose;
    for (const Entry& e : entries)
        loose += std::to_string(e.score) + ", " + std::to_string(e.level) + ",  \"" + platform::sj(e.name) + "\", \"" +
                 e.date + "\"\r\n";
    writeFile("PUFFY_W.DAT", loose);
    state.score = 10;
    typeKeys({"X"});
    game::updateBestPlayers();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), tableBytes(entries));

    // A second game below the table writes the very same bytes again.
    game::clearVariables();
    state.score = 0;
    typeKeys({"X"});
    game::updateBestPlayers();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), tableBytes(entries));
}

TEST_F(BestPlayersTest, SavingAndLoadingGivesBackEveryEntry) {
    // Empty names, names of blanks, a full seven-letter name and the largest score the panel shows.
    const std::vector<Entry> entries = {
        {9999999, 9, "ＡＢＣＤＥＦＧ", "2026-12-20"},
        {5000, 5, "    ", "2026-11-02"},
        {4000, 4, "", "2026-10-03"},
        {3000, 3, "  Ａ", "2026-09-04"},
        {2000, 8, "Ｚ            ", "2026-08-05"},
        {1000, 1, "", "2000-01-01"},
        {900, 0, "ＱＱ", "1999-12-31"},
        {80, 3, "              ", "2026-06-07"},
        {7, 5, "Ｍ", "2026-05-08"},
        {0, 0, "", "2026-12-21"},
    };
    // The table in memory holds every entry as written, in its place.
    auto expectLoaded = [&entries](const char* when) {
        SCOPED_TRACE(when);
        for (int i = 1; i <= 10; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(state.bestScore[i], float(entries[i - 1].score));
            EXPECT_EQ(state.bestLevel[i], float(entries[i - 1].level));
            EXPECT_EQ(state.bestName[i], platform::sj(entries[i - 1].name));
            EXPECT_EQ(state.bestDate[i], entries[i - 1].date);
        }
    };
    writeTable(entries);
    game::loadBestPlayers();
    expectLoaded("loaded from the written file");

    // Save through a game that ranks nowhere, clear memory, load again.
    state.score = -1;
    typeKeys({"X"});
    game::updateBestPlayers();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), tableBytes(entries));
    game::clearVariables();
    game::loadBestPlayers();
    expectLoaded("loaded again after the save");
}

TEST_F(BestPlayersTest, HandEditedNameWithAQuoteSurvivesEveryLaterGame) {
    // Quotes cannot hold such a name, so it is written bare, the way it was read.
    std::vector<Entry> entries = entriesWithScores(DESCENDING);
    std::string table = tableBytes(entries);
    const std::string first = firstLines(table, 1);
    table.replace(0, first.size(), "1000,0,AB\"C,2026-12-21\r\n");
    writeFile("PUFFY_W.DAT", table);
    for (int game = 0; game < 2; ++game) {
        game::clearVariables();
        state.score = 10;
        typeKeys({"X"});
        game::updateBestPlayers();
        game::clearVariables();
        game::loadBestPlayers();
        EXPECT_EQ(state.bestName[1], "AB\"C");
        EXPECT_EQ(state.bestDate[1], "2026-12-21");
        EXPECT_EQ(state.bestScore[2], 900);
    }
    EXPECT_EQ(firstLines(readFile("PUFFY_W.DAT"), 1), "1000,0,AB\"C,\"2026-12-21\"\r\n");
}

TEST_F(BestPlayersTest, MissingOrShortFileStopsWithReportAndKeepsTheFile) {
    const std::string full = tableBytes(entriesWithScores(DESCENDING));
    const std::string nineLines = firstLines(full, 9);
    ASSERT_EQ(std::count(nineLines.begin(), nineLines.end(), '\n'), 9);
    const std::string lastWithoutDate = nineLines + "100,3,\"ＨＡＮＡ\"\r\n";
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
    } cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"nine lines", true, nineLines},
        {"tenth line without its date", true, lastWithoutDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "PUFFY_W.DAT");
        if (c.present) writeFile("PUFFY_W.DAT", c.bytes);
        game::clearVariables();
        state.score = 5000;
        typeKeys({"RETURN", "ESC", "X"});
        try {
            game::updateBestPlayers();
            ADD_FAILURE() << "the update went on without a table";
        } catch (const platform::ProgramError& error) {
            EXPECT_NE(error.message.find("PUFFY_W.DAT"), std::string::npos) << error.message;
        }
        EXPECT_EQ(std::filesystem::exists(dir / "PUFFY_W.DAT"), c.present);
        if (c.present) {
            EXPECT_EQ(readFile("PUFFY_W.DAT"), c.bytes);
        }
        // Nothing else was written beside it either.
        int files = 0;
        for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir)) ++files;
        EXPECT_EQ(files, c.present ? 2 : 1);
    }
}

TEST_F(BestPlayersTest, TableScreenLayout) {
    for (int i = 1; i <= 10; ++i) {
        state.bestScore[i] = float(1100 - 100 * i);
        state.bestLevel[i] = float(i);
        state.bestName[i] = platform::sj(i == 1 ? "ＡＢ" : "");
        state.bestDate[i] = "2024-03-0" + std::to_string(i % 10);
    }
    state.bestScore[1] = 1000;
    state.bestLevel[1] = 5;
    state.bestDate[1] = "2024-03-05";
    state.newRank = 11;
    typeKeys({"ESC"});  // ESC closes the table like any other key
    game::showBestPlayers();

    EXPECT_EQ(textRow(2), std::string(16, ' ') + "  ★★★ ＢＥＳＴ　ＰＬＡＹＥＲＳ ★★★");
    EXPECT_EQ(textRow(5), std::string(9, ' ') + " 1" + std::string(3, ' ') + "2024-03-05" + std::string(5, ' ') +
                              "ＡＢ" + std::string(16, ' ') + "   1000" + std::string(3, ' ') + "    5");
    EXPECT_EQ(textRow(23), std::string(9, ' ') + "10" + std::string(3, ' ') + "2024-03-00" + std::string(25, ' ') +
                               "    100" + std::string(3, ' ') + "   10");
    for (int row : {3, 4, 6, 8, 22, 24, 25}) EXPECT_EQ(textRow(row), "") << "row " << row;
    EXPECT_EQ(overlayCell(2, 19).colour, 6);
}

TEST_F(BestPlayersTest, TableWaitsForAKeyTypedAfterItOpens) {
    game::loadBestPlayers();
    state.newRank = 3;
    // Keys typed before the table opens are flushed, not taken as the answer.
    for (const char* name : {"A", "RETURN", "ESC"}) {
        platform::KeyPress press;
        ASSERT_TRUE(platform::keyPressForName(name, press));
        platform::hostPress(press);
    }
    const int64_t answer = host.now() + 400000;
    host.pressAt(answer, "SPACE");
    host.endAt(answer + 1000000);
    game::showBestPlayers();
    EXPECT_GE(host.now(), answer);
    EXPECT_EQ(platform::keyBufferCount(), 0);
}

}  // namespace
