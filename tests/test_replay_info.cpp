// SPDX-License-Identifier: GPL-3.0-or-later
// --replay FILE --info: the replay's own records and what a silent run of it
// shows, checked against what the recorded run itself showed and wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "executable_run.h"

namespace fs = std::filesystem;

namespace {

class ReplayInfo : public ExecutableRun {
protected:
    // "name: value" lines as a map.
    static std::map<std::string, std::string> fields(const std::string& text) {
        std::map<std::string, std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (const std::size_t colon = line.find(": "); colon != std::string::npos)
                out[line.substr(0, colon)] = line.substr(colon + 2);
        return out;
    }

    // Every file in the test's folder, by name, with its bytes.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = read(entry.path());
        return files;
    }
};

// Into a game at NORMAL, then each DOWN drops the falling pair where it enters:
// five pairs land on the empty well, far too few to clear a line, and the sixth
// is still falling when STOP ends the run.
const char* const FIVE_DROPS =
    "wait 1\npress RETURN\nwait 2\npress RETURN\nwait 1\npress RETURN\nwait 1\n"
    "press DOWN\nwait 0.5\npress DOWN\nwait 0.5\npress DOWN\nwait 0.5\npress DOWN\nwait 0.5\npress DOWN\nwait 0.5\n"
    "text @/panel.txt\npress STOP\nwait 3\n";

}  // namespace

TEST_F(ReplayInfo, TellsTheFilesFactsAndWhatItsRunShowedWithoutWritingAnything) {
    ASSERT_EQ(runScript(FIVE_DROPS, "--date 2026-11-03 --record five.replay"), 0) << read("out.txt");
    const auto panel = textRows("panel.txt");
    ASSERT_NE(panel[13].find("YOUR-SCORE"), std::string::npos) << "not in a game when the panel was read";
    const std::string shownScore = panel[14].substr(panel[14].find_first_not_of(' '));

    const auto before = tree();
    ASSERT_EQ(runCommand("--replay five.replay --info", "info.txt"), 0) << read("info.txt");
    const std::string info = read("info.txt");
    auto facts = fields(info);
    EXPECT_EQ(facts["replay"], "five.replay");
    EXPECT_EQ(facts["host"], "headless (virtual clock)");
    EXPECT_EQ(facts["date"], "2026-11-03");
    EXPECT_EQ(facts["ended by"], "the program (its closing screen)");
    EXPECT_EQ(facts["pairs"], "5");
    EXPECT_EQ(facts["final score"], shownScore);
    // The length is the playback's clock at its end, as a timedemo reads it: at least the script's 7.5 s to STOP.
    std::string timedemo;
    ASSERT_EQ(runCommand("--headless --replay five.replay --timedemo", "timedemo.txt"), 0);
    timedemo = read("timedemo.txt");
    const std::string seconds = timedemo.substr(10, timedemo.find(" s of play") - 10);
    EXPECT_NE(facts["length"].find("(" + seconds + " s, "), std::string::npos) << facts["length"] << "\n" << timedemo;
    EXPECT_EQ(facts["length"].rfind("0:", 0), 0u) << facts["length"];
    EXPECT_GE(std::stod(seconds), 7.5);

    // Nothing was written but what it printed: no data files, no settings file, no pictures.
    auto after = tree();
    after.erase("info.txt");
    auto expected = before;
    expected.erase("info.txt");
    expected["timedemo.txt"] = timedemo;
    EXPECT_EQ(after, expected);
}

// The shipped replay's game: its last score is the one its own run saved in the table.
TEST_F(ReplayInfo, TheFinalScoreIsTheOneTheRecordedGameEnteredInTheTable) {
    const std::string replay = (fs::path(PUFFY_SOURCE_DIR) / "replays" / "whole_game.replay").string();
    ASSERT_EQ(runCommand("--replay '" + replay + "' --info", "info.txt"), 0) << read("info.txt");
    auto facts = fields(read("info.txt"));
    ASSERT_EQ(runCommand("--headless --replay '" + replay + "' --data-dir data"), 0) << read("out.txt");
    const std::string table = read("data/PUFFY_W.DAT");
    EXPECT_EQ(table.substr(0, table.find(',')), facts["final score"]) << table;
    // The bot that played it steered 205 pairs; it misses only a pair that enters onto a stack up to the top.
    EXPECT_GE(std::stoi(facts["pairs"]), 205);
    EXPECT_EQ(facts["host"], "headless (virtual clock)");
}

// A run that no longer plays as recorded says so and tells no length or games.
TEST_F(ReplayInfo, AReplayThatNoLongerMatchesIsReportedAndTellsOnlyTheFile) {
    ASSERT_EQ(runScript(FIVE_DROPS, "--date 2026-11-03 --record five.replay"), 0) << read("out.txt");
    std::string text = read("five.replay");
    const std::size_t end = text.rfind("\nend ");
    ASSERT_NE(end, std::string::npos);
    // The run ends one poll point later than recorded.
    std::istringstream endLine(text.substr(end + 5));
    unsigned long long poll = 0;
    endLine >> poll;
    text.replace(end + 5, std::to_string(poll).size(), std::to_string(poll + 1));
    std::ofstream(dir / "late.replay") << text;
    EXPECT_EQ(runCommand("--replay late.replay --info", "info.txt"), 1);
    const std::string info = read("info.txt");
    EXPECT_NE(info.find("date: 2026-11-03"), std::string::npos) << info;
    EXPECT_NE(info.find("no longer matches"), std::string::npos) << info;
    EXPECT_EQ(info.find("pairs:"), std::string::npos) << info;
    EXPECT_EQ(runCommand("--replay nowhere.replay --info", "info.txt"), 2);
}
