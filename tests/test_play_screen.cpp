// SPDX-License-Identifier: GPL-3.0-or-later
// The play screen as the set-up leaves it on both pages: well, column lines,
// panel boxes, decorations, and the panel's texts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/text_layer.h"
#include "screen_probe.h"
#include "well_fixture.h"

namespace {

using namespace platform;
using probe::dot;
using probe::dumpLines;

// The text that starts at a row and column of the dump.
std::string textAt(const std::vector<std::string>& lines, int row, int column, size_t length) {
    const std::string& line = lines[row - 1];
    std::string padded = line + std::string(column - 1 + length, ' ');
    return padded.substr(column - 1, length);
}

struct DotBox {
    int x1, y1, x2, y2;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

class PlayScreenTest : public WellFixture {};

TEST_F(PlayScreenTest, BothPagesHoldTheSamePlayScreen) {
    // Nothing of the sprite building on page 1 may differ from page 0.
    int differing = 0;
    for (int i = 0; i < PAGE_DOTS; ++i) differing += display().pages[0][i] != display().pages[1][i];
    EXPECT_EQ(differing, 0);
}

TEST_F(PlayScreenTest, WellPanelAndBoxesHaveTheirColours) {
    struct Spot {
        const char* what;
        int x, y, colour;
    };
    const Spot spots[] = {
        {"well interior", 270, 200, 9},        {"well left edge", 256, 200, 6},
        {"well right edge", 469, 200, 6},      {"well top edge", 300, 0, 6},
        {"well bottom edge", 300, 399, 6},     {"panel interior", 70, 160, 9},
        {"panel left edge", 64, 160, 6},       {"panel right edge", 202, 160, 6},
        {"next-pair box inside", 100, 50, 0},  {"next-pair box edge", 75, 50, 6},
        {"level box inside", 100, 135, 0},     {"level box edge", 181, 135, 6},
        {"hi-score box inside", 90, 185, 0},   {"hi-score box edge", 120, 175, 6},
        {"score box inside", 90, 234, 0},      {"score box edge", 120, 244, 6},
        {"thunder gauge inside", 100, 330, 0}, {"thunder gauge edge", 80, 330, 6},
        {"fire gauge inside", 165, 330, 0},    {"fire gauge edge", 186, 330, 6},
        {"gap left of the well", 230, 200, 0},
    };
    for (int page : {0, 1})
        for (const Spot& s : spots) EXPECT_EQ(dot(page, s.x, s.y), s.colour) << s.what << " on page " << page;
}

TEST_F(PlayScreenTest, SixColumnsAreSeparatedByLinesInColourOne) {
    // Along a dot row inside the well, colour 1 appears only on the five inner
    // column lines; the outer ones are the outline's.
    for (int page : {0, 1}) {
        std::vector<int> lines;
        for (int x = 257; x < 469; ++x)
            if (dot(page, x, 300) == 1) lines.push_back(x);
        EXPECT_EQ(lines, (std::vector<int>{291, 327, 362, 398, 433})) << "page " << page;
        for (int y : {1, 100, 398}) EXPECT_EQ(dot(page, 291, y), 1);
    }
}

TEST_F(PlayScreenTest, DecorationsRightOfTheWellAndTheUnfilledFace) {
    // The daifuku outline in the window (-700, -100)-(450, 700): outline in 6,
    // white eyes, and no body fill.
    setPages(0, 0);
    setWindow(-700, -100, 450, 700);
    EXPECT_EQ(pointColour(240, 205), 7);
    EXPECT_EQ(pointColour(375, 195), 7);
    EXPECT_EQ(pointColour(295, 260), 0);
    // Right of the well there are only the logo in the top corner (its white
    // letters and cyan arrow) and, below it, the face; the rest stays black.
    const struct Area {
        const char* what;
        DotBox box;
        std::set<int> colours;
    } areas[] = {{"logo", {488, 19, 620, 57}, {3, 7}}, {"face", {502, 109, 612, 200}, {6, 7, 9}}};
    for (int page : {0, 1}) {
        std::map<std::string, std::map<int, int>> found;
        int strays = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 471; x < SCREEN_WIDTH; ++x) {
                const int colour = dot(page, x, y);
                if (colour == 0) continue;
                const Area* in = nullptr;
                for (const Area& a : areas)
                    if (a.box.contains(x, y) && a.colours.count(colour)) in = &a;
                if (in)
                    ++found[in->what][colour];
                else
                    ++strays;
            }
        EXPECT_EQ(strays, 0) << "page " << page;
        EXPECT_GT(found["logo"][7], 100) << "page " << page;
        EXPECT_GT(found["logo"][3], 100) << "page " << page;
        EXPECT_GT(found["face"][6], 200) << "page " << page;
        EXPECT_GT(found["face"][7], 100) << "page " << page;
    }
}

TEST_F(PlayScreenTest, LabelsAndNumbersAtTheirRowsAndColumns) {
    const auto lines = dumpLines();
    struct Label {
        int row, column;
        std::string text;
    };
    const Label labels[] = {
        {9, 12, "LEVEL"},        {9, 20, "  0"},          {12, 17, "      0"},        {15, 17, "      0"},
        {11, 12, "  HI-SCORE "}, {14, 12, " YOUR-SCORE"}, {17, 10, "thunder   fire"}, {5, 13, "turn axis"},
    };
    for (const Label& l : labels) EXPECT_EQ(textAt(lines, l.row, l.column, l.text.size()), l.text) << "row " << l.row;
    // Nothing else on the layer: the rows without labels are empty.
    for (int row : {1, 2, 3, 4, 6, 7, 8, 10, 13, 16, 18, 19, 20, 21, 22, 23, 24, 25}) EXPECT_EQ(lines[row - 1], "");
}

TEST_F(PlayScreenTest, LevelAndScoreAreRightAlignedInTheirFields) {
    const struct {
        float level, score;
        std::string levelField, scoreField;
    } cases[] = {{5, 1234, "  5", "   1234"}, {12, 9876543, " 12", "9876543"}};
    for (const auto& c : cases) {
        resetText();
        game::state.level = c.level;
        game::state.score = c.score;
        game::drawPlayScreen();
        const auto lines = dumpLines();
        EXPECT_EQ(textAt(lines, 9, 20, 3), c.levelField);
        EXPECT_EQ(textAt(lines, 15, 17, 7), c.scoreField);
        EXPECT_EQ(display().xa, -40);
        EXPECT_EQ(display().xb, 560);
    }
}

TEST_F(PlayScreenTest, HiScoreIsTheFirstScoreOfTheBestPlayersFile) {
    std::string table = "54321,6,\"AB\",\"2026-12-01\"\r\n";
    for (int i = 0; i < 9; ++i) table += "100,0,\"\",\"2026-12-01\"\r\n";
    writeFile("PUFFY_W.DAT", table);
    game::state.score = 0;
    resetText();
    game::drawPlayScreen();
    EXPECT_EQ(textAt(dumpLines(), 12, 17, 7), "  54321");
}

}  // namespace
