// SPDX-License-Identifier: GPL-3.0-or-later
// The game's folders stand on floors: a folder includes only itself, the folders
// on the floors below it and the machine, and the machine includes none of them.
// Each folder declares its routines in its own header, so an include that runs
// up or sideways is where a call up or sideways would start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The higher the number, the higher the floor; folders on one floor know nothing of each other.
const std::map<std::string, int> FLOORS = {
    {"program", 6}, {"game", 5},     {"effects", 4}, {"screens", 3},
    {"records", 2}, {"pictures", 2}, {"shared", 1},  {"platform", 0},
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The quoted includes of a source text that a file of `folder` may not have: one
// of a folder on its own floor or above, or of a folder that stands on no floor.
std::vector<std::string> forbiddenIncludes(const std::string& folder, const std::string& text) {
    std::vector<std::string> forbidden;
    std::istringstream lines(text);
    const std::string directive = "#include \"";
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, directive.size(), directive) != 0) continue;
        const size_t nameStart = start + directive.size();
        const std::string name = line.substr(nameStart, line.find('"', nameStart) - nameStart);
        const size_t slash = name.find('/');
        // Without a folder the file is found beside the one that includes it.
        if (slash == std::string::npos) continue;
        const std::string included = name.substr(0, slash);
        if (included == folder) continue;
        const auto floor = FLOORS.find(included);
        if (floor == FLOORS.end() || floor->second >= FLOORS.at(folder)) forbidden.push_back(name);
    }
    return forbidden;
}

TEST(SourceFloors, AnIncludeOfTheSameFloorOrAboveIsForbidden) {
    const struct {
        const char* folder;
        const char* text;
        std::vector<std::string> forbidden;
    } cases[] = {
        {"records",
         "#include <string>\n\n#include \"platform/sound.h\"\n#include \"records/records.h\"\n"
         "#include \"shared/state.h\"\n",
         {}},
        {"records", "#include \"screens/screens.h\"\n", {"screens/screens.h"}},
        {"records", "  #include \"pictures/pictures.h\"  // same floor\n", {"pictures/pictures.h"}},
        {"effects", "#include \"game/game.h\"\n#include \"screens/screens.h\"\n", {"game/game.h"}},
        {"platform", "#include \"platform/display.h\"\n#include \"shared/state.h\"\n", {"shared/state.h"}},
        {"game", "#include \"tools/extra.h\"\n", {"tools/extra.h"}},
        {"shared", "// #include \"program/program.h\" in a comment\n#include \"well.h\"\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forbiddenIncludes(c.folder, c.text), c.forbidden) << c.folder << "\n" << c.text;
}

TEST(SourceFloors, EveryFolderIncludesOnlyTheFloorsBelowIt) {
    const fs::path src = fs::path(PUFFY_SOURCE_DIR) / "src";
    std::vector<std::string> faults;
    std::map<std::string, int> filesRead;
    auto check = [&](const std::string& folder, const fs::directory_entry& entry) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) return;
        ++filesRead[folder];
        for (const std::string& name : forbiddenIncludes(folder, slurp(entry.path())))
            faults.push_back(fs::relative(entry.path(), src).string() + " includes " + name);
    };
    for (const auto& [folder, floor] : FLOORS) {
        // The machine's hosts are the program's edges, whose mains start the game: only the machine itself is held.
        if (folder == "platform") {
            for (const auto& entry : fs::directory_iterator(src / folder)) check(folder, entry);
        } else {
            for (const auto& entry : fs::recursive_directory_iterator(src / folder)) check(folder, entry);
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    for (const auto& [folder, floor] : FLOORS) EXPECT_GT(filesRead[folder], 0) << "no source read in " << folder;
}

TEST(SourceFloors, EveryFolderOfTheSourceStandsOnAFloor) {
    for (const auto& entry : fs::directory_iterator(fs::path(PUFFY_SOURCE_DIR) / "src")) {
        if (!entry.is_directory()) continue;
        EXPECT_EQ(FLOORS.count(entry.path().filename().string()), 1u) << entry.path();
    }
}

}  // namespace
