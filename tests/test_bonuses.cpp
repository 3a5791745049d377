// SPDX-License-Identifier: GPL-3.0-or-later
// The thunder and fire bonus sequences: what they leave in the well and on
// the panel, how they flash and sound, and their order in a new pair.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "well_picture.h"

namespace {

using game::state;

constexpr int64_t SWEEP_MICROS = 26 * 5000;  // 13 steps of two 5 ms tones

// In dots: the gauge boxes' insides, and the strip of columns 3 and 4 inside
// the column lines at x 327 and 398 (the line between them at 362), below the
// well's top edge.
struct DotBox {
    int x1, y1, x2, y2;
};
constexpr DotBox THUNDER_BOX = {81, 280, 121, 388};
constexpr DotBox FIRE_BOX = {145, 280, 185, 388};
constexpr int STRIP_LEFT = 328, STRIP_RIGHT = 397, MIDDLE_LINE = 362, STRIP_TOP = 2, STRIP_BOTTOM = 398;

const WellPicture FULL_BOTTOM = {"......", "......", "..6...", "...1..", "......", "......",
                                 "..2...", "..41..", "612461", "246124", "461246", "124612"};

class Bonuses : public WellPictureFixture {
protected:
    void SetUp() override {
        WellPictureFixture::SetUp();
        state.cellWidth = 56;
        state.cellHeight = 33.5f;
    }

    // Both gauge bars drawn as lines would leave them.
    static void drawBars(float thunder, float fire) {
        for (int p = 0; p <= 1; ++p) {
            platform::setPages(p, 1 - p);
            platform::setWindow(-40, 0, 560, 400);
            if (thunder > 0) platform::fillBox(36, 390 - thunder, 74, 389, 5);
            if (fire > 0) platform::fillBox(96, 390 - fire, 134, 389, 2);
        }
        platform::setWindow(-203, -1, 800, 400);
        platform::setPages(0, 0);
    }

    // The dots of one colour in a rectangle of dots (both corners included) on a page.
    static int dotsOf(int page, int colour, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                n += platform::display().pages[page][y * platform::SCREEN_WIDTH + x] == colour;
        return n;
    }

    // Whether every dot of a rectangle of dots has the colour.
    static bool allOf(int page, int colour, int x1, int y1, int x2, int y2) {
        return dotsOf(page, colour, x1, y1, x2, y2) == (x2 - x1 + 1) * (y2 - y1 + 1);
    }

    // Runs `probe` half way through each of `sweeps` sweeps from now.
    void duringEachSweep(int sweeps, std::function<void(int)> probe) {
        int64_t start = host.now();
        for (int k = 0; k < sweeps; ++k) host.at(start + SWEEP_MICROS * k + SWEEP_MICROS / 2, [probe, k] { probe(k); });
    }

    // The sweeps' tones: 100 down to 40 Hz by 5, each with its partner 10 Hz higher.
    void expectSweeps(size_t firstTone, int sweeps) const {
        const auto& tones = host.tones();
        ASSERT_EQ(tones.size() - firstTone, static_cast<size_t>(26 * sweeps));
        size_t i = firstTone;
        for (int s = 0; s < sweeps; ++s)
            for (int f = 100; f >= 40; f -= 5)
                for (int partner : {f, f + 10}) {
                    EXPECT_EQ(tones[i].frequency, partner) << "tone " << i - firstTone;
                    EXPECT_EQ(tones[i].end - tones[i].start, 5000);
                    ++i;
                }
        EXPECT_EQ(tones.back().end - tones[firstTone].start, SWEEP_MICROS * sweeps);
    }

    // The cells of a column that show something on a page (in an empty well:
    // the fire blocks; the bolt passes between the cells' middles).
    static int filledCells(int page, int column) {
        WellPicture well = wellOn(page);
        int n = 0;
        for (const std::string& row : well) n += row[column - 1] != '.';
        return n;
    }

    // The cells of a column whose dots are exactly the fire block's.
    static int fireBlocks(int page, int column) {
        const platform::Sprite& fire = state.fireSprite;
        const auto& d = platform::display();
        // The play window's mapping, worked out here so as not to change the
        // window of the sequence under way.
        const float sx = 639.0f / 1003.0f, sy = 399.0f / 401.0f;
        int n = 0;
        for (int row = 1; row <= 12; ++row) {
            int x0 = static_cast<int>(std::nearbyint((200 + 56.0f * (column - 1) + 203) * sx));
            int y0 = static_cast<int>(std::nearbyint((33.5f * (row - 1) + 1) * sy));
            bool same = true;
            for (int y = 0; y < fire.height && same; ++y)
                for (int x = 0; x < fire.width && same; ++x)
                    same = d.pages[page][(y0 + y) * platform::SCREEN_WIDTH + x0 + x] == fire.dots[y * fire.width + x];
            n += same;
        }
        return n;
    }

    static void expectPlayWindow() {
        const auto& d = platform::display();
        EXPECT_TRUE(d.windowSet);
        EXPECT_EQ(d.xa, -203);
        EXPECT_EQ(d.ya, -1);
        EXPECT_EQ(d.xb, 800);
        EXPECT_EQ(d.yb, 400);
    }
};

TEST_F(Bonuses, ThunderPaysWipesTheMiddleColumnsAndEmptiesItsGauge) {
    putWell(FULL_BOTTOM);
    drawBars(109, 40);
    state.score = 1230;
    state.level = 3;
    state.thunderGauge = 109;
    state.fireGauge = 40;
    size_t firstTone = host.tones().size();
    game::runThunderBonus();

    EXPECT_EQ(state.score, 4230);
    EXPECT_EQ(state.level, 4);
    EXPECT_EQ(state.thunderGauge, 0);
    EXPECT_EQ(state.fireGauge, 40);
    expectWell({"......", "......", "......", "......", "......", "......", "......", "......", "61..61", "24..24",
                "46..46", "12..12"});
    EXPECT_EQ(textAt(15, 17, 7), "   4230");
    EXPECT_EQ(textAt(9, 20, 3), "  4");
    EXPECT_EQ(textAt(23, 26, 6), "      ");
    EXPECT_EQ(platform::textState().colour, 7);
    for (int page = 0; page <= 1; ++page) {
        // The thunder bar is gone, its frame and the fire bar stay.
        EXPECT_TRUE(allOf(page, 0, THUNDER_BOX.x1, THUNDER_BOX.y1, THUNDER_BOX.x2, THUNDER_BOX.y2)) << "page " << page;
        EXPECT_TRUE(allOf(page, 6, THUNDER_BOX.x1 - 1, THUNDER_BOX.y1 - 1, THUNDER_BOX.x2 + 1, THUNDER_BOX.y1 - 1));
        EXPECT_TRUE(allOf(page, 2, FIRE_BOX.x1, FIRE_BOX.y2 - 39, FIRE_BOX.x2, FIRE_BOX.y2)) << "page " << page;
        // Nothing of the bolt or the fire is left in the strip of columns 3
        // and 4, and the line between them is drawn again.
        EXPECT_TRUE(allOf(page, 9, STRIP_LEFT, STRIP_TOP, MIDDLE_LINE - 1, STRIP_BOTTOM)) << "page " << page;
        EXPECT_TRUE(allOf(page, 1, MIDDLE_LINE, STRIP_TOP, MIDDLE_LINE, STRIP_BOTTOM)) << "page " << page;
        EXPECT_TRUE(allOf(page, 9, MIDDLE_LINE + 1, STRIP_TOP, STRIP_RIGHT, STRIP_BOTTOM)) << "page " << page;
    }
    EXPECT_EQ(platform::display().activePage, 1);
    EXPECT_EQ(platform::display().visiblePage, 0);
    expectPlayWindow();
    expectSweeps(firstTone, 33);
}

TEST_F(Bonuses, ThunderFlashesTheBoltAndRaisesTheFireOneRowEverySecondSweep) {
    // An empty well, so that whatever column 3 shows on page 1 is fire.
    state.thunderGauge = 109;
    std::vector<int> shown, fireRows3, fireBlocksOnPage1, fireOnPage0, pointsColour, boltOnPage0, boltOnPage1;
    std::vector<std::string> points;
    duringEachSweep(33, [&](int) {
        shown.push_back(platform::display().visiblePage);
        fireRows3.push_back(filledCells(1, 3));
        fireBlocksOnPage1.push_back(fireBlocks(1, 3) + fireBlocks(1, 4));
        fireOnPage0.push_back(fireBlocks(0, 3) + fireBlocks(0, 4));
        points.push_back(textAt(23, 26, 6));
        pointsColour.push_back(platform::textState().overlay.cells[22][26].colour);
        // Red on page 0, yellow on page 1, above the fire's rows.
        boltOnPage0.push_back(dotsOf(0, 4, STRIP_LEFT, STRIP_TOP, STRIP_RIGHT, 30));
        boltOnPage1.push_back(dotsOf(1, 6, STRIP_LEFT, STRIP_TOP, STRIP_RIGHT, 30));
    });
    game::runThunderBonus();

    ASSERT_EQ(shown.size(), 33u);
    for (int k = 0; k < 33; ++k) {
        int n = k < 11 ? k + 1 : k - 10;  // number within the flashing, then the rising sweeps
        EXPECT_EQ(shown[k], n % 2 == 0 ? 1 : 0) << "sweep " << k + 1;
        // Bottom row from the start; then one more row at every even rising sweep.
        EXPECT_EQ(fireRows3[k], k < 11 ? 1 : 1 + n / 2) << "sweep " << k + 1;
        EXPECT_EQ(fireBlocksOnPage1[k], 2 * fireRows3[k]) << "sweep " << k + 1;
        // The fire burns on page 1 only, so the flashing shows it every other sweep.
        EXPECT_EQ(fireOnPage0[k], 0) << "sweep " << k + 1;
        EXPECT_EQ(points[k], " +3000") << "sweep " << k + 1;
        EXPECT_EQ(pointsColour[k], 6) << "sweep " << k + 1;
        EXPECT_GT(boltOnPage0[k], 0) << "sweep " << k + 1;
        if (k < 32) {  // the last sweep's fire covers it
            EXPECT_GT(boltOnPage1[k], 0) << "sweep " << k + 1;
        }
    }
}

TEST_F(Bonuses, FirePaysAndWipesTheTwoBottomRows) {
    putWell(FULL_BOTTOM);
    drawBars(60, 109);
    state.score = 700;
    state.level = 0;
    state.fireGauge = 109;
    state.thunderGauge = 60;
    std::vector<int> shown, pointsColour;
    std::vector<WellPicture> page0, page1;
    std::vector<std::string> points;
    duringEachSweep(20, [&](int) {
        shown.push_back(platform::display().visiblePage);
        page0.push_back(wellOn(0));
        page1.push_back(wellOn(1));
        points.push_back(textAt(23, 26, 6));
        pointsColour.push_back(platform::textState().overlay.cells[22][26].colour);
    });
    size_t firstTone = host.tones().size();
    game::runFireBonus();

    ASSERT_EQ(shown.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(shown[k], 0) << "sweep " << k + 1;
        EXPECT_EQ(points[k], " +2000") << "sweep " << k + 1;
        EXPECT_EQ(pointsColour[k], 6) << "sweep " << k + 1;
        // Both pages burn in the two bottom rows; the rows above are untouched.
        for (const auto* page : {&page0, &page1}) {
            for (int row : {11, 12}) EXPECT_EQ((*page)[k][row - 1].find('.'), std::string::npos) << "sweep " << k + 1;
            for (int row = 1; row <= 10; ++row)
                EXPECT_EQ((*page)[k][row - 1], FULL_BOTTOM[row - 1]) << "sweep " << k + 1;
        }
    }
    EXPECT_EQ(state.score, 2700);
    EXPECT_EQ(state.level, 1);
    EXPECT_EQ(state.fireGauge, 0);
    EXPECT_EQ(state.thunderGauge, 60);
    // What stood on the burnt rows stays up until the next clearing pass.
    expectWell({"......", "......", "..6...", "...1..", "......", "......", "..2...", "..41..", "612461", "246124",
                "......", "......"});
    EXPECT_EQ(textAt(15, 17, 7), "   2700");
    EXPECT_EQ(textAt(9, 20, 3), "  1");
    EXPECT_EQ(textAt(23, 26, 6), "      ");
    EXPECT_EQ(platform::textState().colour, 7);
    for (int page = 0; page <= 1; ++page) {
        EXPECT_TRUE(allOf(page, 0, FIRE_BOX.x1, FIRE_BOX.y1, FIRE_BOX.x2, FIRE_BOX.y2)) << "page " << page;
        EXPECT_TRUE(allOf(page, 5, THUNDER_BOX.x1, THUNDER_BOX.y2 - 59, THUNDER_BOX.x2, THUNDER_BOX.y2))
            << "page " << page;
    }
    EXPECT_EQ(platform::display().activePage, 1);
    EXPECT_EQ(platform::display().visiblePage, 0);
    expectPlayWindow();
    expectSweeps(firstTone, 20);
}

TEST_F(Bonuses, BothFullGaugesRunThunderThenFireEachWithItsClearingPasses) {
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "612461", "246124",
             "461246", "124612"});
    state.thunderGauge = 109;
    state.fireGauge = 109;
    // The points text and the level as they are shown, every 50 ms.
    std::vector<std::string> seen;
    int64_t start = host.now();
    for (int64_t t = 0; t < 9000000; t += 50000)
        host.at(start + t, [&] {
            std::string now = textAt(23, 26, 6) + "@" + textAt(9, 20, 3);
            if (seen.empty() || seen.back() != now) seen.push_back(now);
        });
    game::newPair();

    std::vector<std::string> withPoints;
    for (const std::string& s : seen)
        if (s.rfind("      ", 0) != 0) withPoints.push_back(s);
    EXPECT_EQ(withPoints, (std::vector<std::string>{" +3000@  1", " +2000@  2"}));
    EXPECT_EQ(state.score, 5000);
    EXPECT_EQ(state.level, 2);
    EXPECT_EQ(state.thunderGauge, 0);
    EXPECT_EQ(state.fireGauge, 0);
    // Thunder took columns 3 and 4, fire the two bottom rows; the passes after
    // the fire let the rest down, two shifts in each of four columns.
    expectWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
                "61..61", "24..24"});
    EXPECT_EQ(risingRuns(), 8);
}

}  // namespace
