// SPDX-License-Identifier: GPL-3.0-or-later
// What a playback of a recording of format 2 catches, and where: a tone
// changed, missing or added, at that tone with the recorded time; a change
// that alters only the data files, at the end; and how a replay treats the
// --data-dir folder: carried files saved whole, none it does not carry used.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "executable_run.h"

namespace fs = std::filesystem;

namespace {

// Title, instructions, level select, play until the well is full, a name, the table, the end.
const char* const GAME =
    "wait 1\npress RETURN\nwait 2\npress RETURN\nwait 1\npress RETURN\n"
    "wait 3\npress LEFT\nwait 0.5\npress F5\nwait 2\npress RIGHT\nwait 2\npress DOWN\n"
    "wait 60\npress A\nwait 0.5\npress RETURN\nwait 0.3\npress ESC\nwait 0.5\npress X\nwait 0.5\npress ESC\nwait 10\n";

class ReplayChecks : public ExecutableRun {
protected:
    std::vector<std::string> recorded;

    void SetUp() override {
        ExecutableRun::SetUp();
        ASSERT_EQ(runScript(GAME, "--date 2026-12-21 --record rec.replay"), 0) << read("out.txt");
        std::istringstream in(read("rec.replay"));
        for (std::string line; std::getline(in, line);) recorded.push_back(line);
    }

    // The recording with line `at` replaced by `lines` (none: removed), played back; its status and output.
    int playEdited(std::size_t at, const std::vector<std::string>& lines, std::string& output,
                   const std::string& options = "") {
        std::vector<std::string> edited(recorded.begin(), recorded.begin() + at);
        edited.insert(edited.end(), lines.begin(), lines.end());
        edited.insert(edited.end(), recorded.begin() + at + 1, recorded.end());
        std::ofstream out(dir / "edited.replay", std::ios::trunc);
        for (const std::string& line : edited) out << line << "\n";
        out.close();
        const int status = runCommand("--headless --replay edited.replay " + options, "play.txt");
        output = read("play.txt");
        return status;
    }

    std::size_t nth(const std::string& start, int n) const {
        for (std::size_t i = 0; i < recorded.size(); ++i)
            if (recorded[i].rfind(start, 0) == 0 && n-- == 0) return i;
        return recorded.size();
    }
    static uint64_t pollOf(const std::string& line) { return std::stoull(line.substr(line.find(' ') + 1)); }
    // The last check at or before `poll`, as the report names it.
    std::string lastCheckBefore(uint64_t poll) const {
        std::string found;
        for (const std::string& line : recorded)
            if (line.rfind("check ", 0) == 0 && pollOf(line) <= poll) found = line;
        std::istringstream fields(found);
        std::string word, at, millis;
        fields >> word >> at >> millis;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", std::stod(millis) / 1000);
        return "it last matched at poll point " + at + ", " + seconds + " into the recording";
    }
};

TEST_F(ReplayChecks, ARecordingHasALineForEachToneAndTheDataFilesHashAtTheEnd) {
    EXPECT_EQ(recorded.at(0), "PUFFY_WORLD replay 2");
    int tones = 0;
    for (const std::string& line : recorded) tones += line.rfind("tone ", 0) == 0;
    std::istringstream end(recorded.back());
    std::string word, poll, how, picture, count, hash, files, more;
    end >> word >> poll >> how >> picture >> count >> hash >> files;
    EXPECT_EQ(word, "end");
    EXPECT_EQ(std::to_string(tones), count);
    EXPECT_EQ(files.size(), 16u);
    EXPECT_FALSE(end >> more);
    std::string output;
    EXPECT_EQ(playEdited(0, {recorded[0]}, output), 0) << output;
}

TEST_F(ReplayChecks, ATonesChangeIsCaughtAtThatToneWithTheRecordedTime) {
    const std::size_t at = nth("tone ", 300);
    ASSERT_LT(at, recorded.size());
    const std::string line = recorded[at];
    const uint64_t poll = pollOf(line);
    std::istringstream fields(line);
    std::string word, p;
    int frequency = 0, units = 0, silent = 0;
    fields >> word >> p >> frequency >> units >> silent;
    auto toneLine = [&](int f) {
        return "tone " + p + " " + std::to_string(f) + " " + std::to_string(units) + " " + std::to_string(silent);
    };
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string says;
    } cases[] = {
        {"another frequency",
         {toneLine(frequency + 1)},
         "the tone sounded here is " + std::to_string(frequency) + " Hz"},
        {"a tone left out", {}, "is sounded here, where the recording has its next at poll point"},
        {"a tone more", {line, toneLine(440)}, "the recording has a tone of 440 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(playEdited(at, c.lines, output), 1);
        EXPECT_NE(output.find("puffy_world: error: the replay no longer matches the recording at poll point " +
                              std::to_string(poll + (std::string(c.what) == "a tone more" ? 1 : 0))),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(output.find(lastCheckBefore(poll)), std::string::npos) << output;
    }
}

TEST_F(ReplayChecks, AChangeOfOnlyTheDataFilesWrittenIsCaughtAtTheEnd) {
    // The speed file with its numbers in another form: read as the same values, the same run,
    // and never saved again by it; so only the files it leaves differ.
    const std::size_t speed = nth("file PUFFY_S.DAT", 0);
    ASSERT_LT(speed + 1, recorded.size());
    ASSERT_EQ(recorded[speed + 1], "data 8,65,100%0D%0A");
    std::string output;
    EXPECT_EQ(playEdited(speed + 1, {"data 8.0,65,100%0D%0A"}, output), 1);
    EXPECT_NE(output.find("puffy_world: error: the replay no longer matches the recording at poll point "),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("the data files as the run left them differ from the recorded run's"), std::string::npos)
        << output;
    // The end's hash altered: the same report.
    std::string end = recorded.back();
    end.back() = end.back() == '0' ? '1' : '0';
    EXPECT_EQ(playEdited(recorded.size() - 1, {end}, output), 1);
    EXPECT_NE(output.find("the data files as the run left them differ"), std::string::npos) << output;
}

TEST_F(ReplayChecks, OnADataFolderAReplaySavesWhatItCarriesAndUsesNothingElse) {
    const std::string before = read("data/PUFFY_S.DAT") + read("data/PUFFY_W.DAT");
    // The table's file and data lines taken out: the replay carries no table.
    std::vector<std::string> without;
    bool inTable = false;
    for (const std::string& line : recorded) {
        if (line.rfind("file ", 0) == 0) inTable = line == "file PUFFY_W.DAT";
        if (inTable && (line.rfind("file ", 0) == 0 || line.rfind("data ", 0) == 0)) continue;
        without.push_back(line);
    }
    recorded = without;
    std::string output;
    EXPECT_EQ(playEdited(0, {recorded[0]}, output, "--data-dir data"), 2);
    EXPECT_NE(output.find("carries no PUFFY_W.DAT"), std::string::npos) << output;
    EXPECT_EQ(read("data/PUFFY_S.DAT") + read("data/PUFFY_W.DAT"), before) << "nothing touched";

    // A data file that is no regular file is not replaced by a carried one.
    fs::remove(dir / "data" / "PUFFY_S.DAT");
    ASSERT_EQ(::mkfifo((dir / "data" / "PUFFY_S.DAT").c_str(), 0600), 0);
    ASSERT_EQ(runCommand("--headless --replay rec.replay --data-dir data", "play.txt"), 1);
    EXPECT_NE(read("play.txt").find("cannot write the replay's PUFFY_S.DAT into the data folder"), std::string::npos)
        << read("play.txt");
    EXPECT_EQ(fs::status(dir / "data" / "PUFFY_S.DAT").type(), fs::file_type::fifo);
}

}  // namespace
