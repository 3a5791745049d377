// SPDX-License-Identifier: GPL-3.0-or-later
// A game played by keys alone through the real program, headless: the first
// pair moved left twice and dropped, the second moved right twice and
// dropped, the third turned upright and dropped; the screenshots and the text
// layer show the well and the panel as the player saw them.
#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "executable_run.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t EMPTY_WELL = 0x000022;  // colour 9 as the game sets it (0,0,2)
constexpr uint32_t YELLOW = 0xFFFF00;

class PlayScriptTest : public ExecutableRun {
protected:
    // The screenshot as 0xRRGGBB dots.
    std::vector<uint32_t> shot(const std::string& name) const {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint32_t> dots;
        if (!png_image_begin_read_from_file(&image, (dir / name).string().c_str())) return dots;
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return dots;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            dots.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
        return dots;
    }
};

// The dot in the middle of a well cell (column 0..5, row 0..11), through the play window.
uint32_t cell(const std::vector<uint32_t>& dots, int column, int row) {
    const float wx = 200 + 56.0f * column + 25, wy = 33.5f * row + 16;
    const int x = static_cast<int>(std::nearbyint((wx + 203) * (639.0f / 1003)));
    const int y = static_cast<int>(std::nearbyint((wy + 1) * (399.0f / 401)));
    return dots[static_cast<size_t>(y) * 640 + x];
}

// How many dots of a colour lie on the middle line of a well column, from top to bottom.
int dotsDownColumn(const std::vector<uint32_t>& dots, int column, uint32_t colour) {
    const int x = static_cast<int>(std::nearbyint((200 + 56.0f * column + 25 + 203) * (639.0f / 1003)));
    int n = 0;
    for (int y = 1; y < 399; ++y) n += dots[static_cast<size_t>(y) * 640 + x] == colour;
    return n;
}

// Whether anything but the empty well shows on the middle line of a column.
bool columnHoldsAPiece(const std::vector<uint32_t>& dots, int column) {
    return dotsDownColumn(dots, column, EMPTY_WELL) < 398;
}

TEST_F(PlayScriptTest, PairsMoveTurnAndDropUnderTheKeys) {
    const std::string script =
        // title, instructions, level select (NORMAL), and the first pair on its way down
        "wait 1\npress RETURN\nwait 2\npress RETURN\nwait 1\npress RETURN\nwait 1.5\n"
        "press LEFT\nwait 0.2\npress LEFT\nwait 0.2\nshot @/moved.png\n"
        "press DOWN\nwait 0.6\n"
        "press RIGHT\nwait 0.2\npress RIGHT\nwait 0.2\npress DOWN\nwait 0.6\n"
        "press F5\nwait 0.2\npress DOWN\nwait 0.5\n"
        "shot @/well.png\ntext @/well.txt\n";
    ASSERT_EQ(runScript(script), 0) << read("out.txt");

    // Two moves left: the first pair (both yellow) stands in columns 0 and 1, the rest is empty.
    const auto moved = shot("moved.png");
    ASSERT_EQ(moved.size(), 640u * 400u);
    for (int column : {0, 1}) EXPECT_GT(dotsDownColumn(moved, column, YELLOW), 15) << column;
    for (int column = 2; column < 6; ++column) EXPECT_FALSE(columnHoldsAPiece(moved, column)) << column;

    const auto well = shot("well.png");
    ASSERT_EQ(well.size(), 640u * 400u);
    // Bottom row: the first pair left, the second right, the third upright in column 3.
    EXPECT_EQ(cell(well, 0, 11), YELLOW);
    EXPECT_EQ(cell(well, 1, 11), YELLOW);
    EXPECT_EQ(cell(well, 2, 11), EMPTY_WELL);
    for (int column : {3, 4, 5}) EXPECT_NE(cell(well, column, 11), EMPTY_WELL) << column;
    EXPECT_NE(cell(well, 3, 10), EMPTY_WELL);
    for (int column : {0, 1, 2, 4, 5}) EXPECT_EQ(cell(well, column, 10), EMPTY_WELL) << column;
    // Rows 4 to 9 are empty; the fourth pair is still near the top.
    for (int row = 4; row <= 9; ++row)
        for (int column = 0; column < 6; ++column) EXPECT_EQ(cell(well, column, row), EMPTY_WELL);
    EXPECT_TRUE(columnHoldsAPiece(well, 2) || columnHoldsAPiece(well, 3));
    // The next-pair box shows the following pair in its two slots.
    for (int x : {113, 146}) EXPECT_NE(well[100 * 640 + x], 0u) << x;

    const auto text = textRows("well.txt");
    EXPECT_EQ(text[8], "           LEVEL     3");
    EXPECT_EQ(text[10], "             HI-SCORE");
    EXPECT_EQ(text[11], "                      0");
    EXPECT_EQ(text[13], "            YOUR-SCORE");
    EXPECT_EQ(text[14], "                      0");
    EXPECT_EQ(text[16], "         thunder   fire");
    EXPECT_EQ(text[4], "            turn axis");
}

}  // namespace
