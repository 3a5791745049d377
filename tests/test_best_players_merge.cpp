// SPDX-License-Identifier: GPL-3.0-or-later
// Two copies of the game on one data folder: a table another copy saved while
// this one was asking for a name is merged with this game's result, so both
// are kept and the merged table is the one shown; the file channel's look at
// whether a file changed, and a save refused when a link changed under it.
#include <filesystem>
#include <fstream>

#include "platform/record_file.h"
#include "records/records.h"
#include "records_fixture.h"
#include "shared/state.h"

namespace {

namespace fs = std::filesystem;
using game::state;

class TwoCopiesTest : public RecordsFixture {
protected:
    // Another copy's save: a new file renamed over the old, as every save is made.
    void otherCopySaves(const std::string& name, const std::string& bytes) {
        writeFile(name + ".other", bytes);
        fs::rename(dir / (name + ".other"), dir / name);
    }

    // This game ends with `score`; while its name is asked for, another copy saves `theirs`.
    void finishGameWhileAnotherSaves(int score, const std::vector<Entry>& theirs) {
        game::clearVariables();
        state.score = float(score);
        state.level = 4;
        host.at(host.now() + 50000, [this, theirs] { otherCopySaves("PUFFY_W.DAT", tableBytes(theirs)); });
        typeKeys({"RETURN", "ESC", "X"});
        game::updateBestPlayers();
    }
};

const std::vector<int> DESCENDING = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};

TEST_F(TwoCopiesTest, AResultSavedByAnotherCopyMeanwhileIsKeptBesideThisOne) {
    writeTable(entriesWithScores(DESCENDING));
    std::vector<Entry> theirs = entriesWithScores(DESCENDING);
    theirs.insert(theirs.begin() + 1, Entry{950, 2, "ＢＯＢ", "2026-12-20"});
    theirs.pop_back();
    finishGameWhileAnotherSaves(750, theirs);

    std::vector<Entry> both = theirs;
    both.insert(both.begin() + 4, Entry{750, 4, "Ａ", "2026-12-21"});
    both.pop_back();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), tableBytes(both));
    // The table shown is the merged one, this game's row highlighted where it now stands.
    EXPECT_EQ(state.newRank, 5.0f);
    EXPECT_NE(textRow(7).find("ＢＯＢ"), std::string::npos) << textRow(7);
    EXPECT_NE(textRow(13).find("Ａ"), std::string::npos) << textRow(13);
    EXPECT_EQ(overlayCell(13, 11).colour, 6);
    EXPECT_EQ(overlayCell(7, 11).colour, 3);
}

TEST_F(TwoCopiesTest, AResultPushedOutByTheOtherCopysTableIsNotForcedIn) {
    writeTable(entriesWithScores(DESCENDING));
    const std::vector<Entry> theirs = entriesWithScores({9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1500, 1200});
    finishGameWhileAnotherSaves(1100, theirs);
    EXPECT_EQ(readFile("PUFFY_W.DAT"), tableBytes(theirs));
    EXPECT_EQ(state.newRank, 11.0f);
    for (int i = 1; i <= 10; ++i) EXPECT_NE(overlayCell(2 * i + 3, 11).colour, 6) << "no row highlighted";
}

TEST_F(TwoCopiesTest, AGameThatDidNotRankSavesTheOtherCopysTableNotItsOwnOldOne) {
    writeTable(entriesWithScores(DESCENDING));
    std::vector<Entry> theirs = entriesWithScores(DESCENDING);
    theirs.insert(theirs.begin(), Entry{5000, 5, "ＢＯＢ", "2026-12-20"});
    theirs.pop_back();
    game::clearVariables();
    state.score = 50;
    // No name is asked for, so the other copy saves while this one reads the table.
    host.at(host.now(), [&] { otherCopySaves("PUFFY_W.DAT", tableBytes(theirs)); });
    typeKeys({"X"});
    game::updateBestPlayers();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), tableBytes(theirs));
}

TEST_F(TwoCopiesTest, AFileIsChangedOnlyWhenAnotherFileOrOtherBytesAreThere) {
    using platform::fileChangedSinceRead;
    auto load = [] {
        platform::openForInput("PUFFY_S.DAT");
        platform::closeAll();
    };
    auto save = [] {
        platform::openForOutput("PUFFY_S.DAT");
        platform::writeRecordFields({8.0f, 65.0f, 100.0f});
        platform::closeAll();
    };
    EXPECT_FALSE(fileChangedSinceRead("PUFFY_S.DAT")) << "never read: nothing to merge";
    platform::abandonOutput();
    load();
    EXPECT_FALSE(fileChangedSinceRead("PUFFY_S.DAT"));
    save();
    EXPECT_FALSE(fileChangedSinceRead("PUFFY_S.DAT")) << "this run's own save";
    platform::abandonOutput();
    otherCopySaves("PUFFY_S.DAT", "8,65,100\r\n");
    EXPECT_TRUE(fileChangedSinceRead("PUFFY_S.DAT")) << "the same bytes, another file";
    platform::abandonOutput();
    load();
    // Edited in place: the same file, other bytes.
    { std::ofstream(dir / "PUFFY_S.DAT", std::ios::binary | std::ios::app) << "9,60,100\r\n"; }
    EXPECT_TRUE(fileChangedSinceRead("PUFFY_S.DAT"));
    platform::abandonOutput();
}

TEST_F(TwoCopiesTest, ASaveIsRefusedWhenALinkNowLeadsToAnotherFileThanTheOneRead) {
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    writeFile("a/speed", "8,65,100\r\n");
    writeFile("b/chosen", "precious\r\n");
    fs::remove(dir / "PUFFY_S.DAT");
    fs::create_symlink("a/speed", dir / "PUFFY_S.DAT");
    game::loadSpeedSetting();
    fs::remove(dir / "PUFFY_S.DAT");
    fs::create_symlink("b/chosen", dir / "PUFFY_S.DAT");
    const std::string message = errorOf([] { game::saveSpeedSetting(); });
    EXPECT_NE(message.find("cannot save PUFFY_S.DAT: it now leads to another file"), std::string::npos) << message;
    EXPECT_EQ(readFile("a/speed"), "8,65,100\r\n");
    EXPECT_EQ(readFile("b/chosen"), "precious\r\n");
}

TEST_F(TwoCopiesTest, JunkAfterTheTablesLastLineIsNeverReadAndGoesAtTheNextSave) {
    const std::string table = tableBytes(entriesWithScores(DESCENDING));
    writeFile("PUFFY_W.DAT", table + std::string(100000, '\0') + "junk\r\n");
    game::clearVariables();
    state.score = 50;
    typeKeys({"X"});
    game::updateBestPlayers();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), table);
}

}  // namespace
