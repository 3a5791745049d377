// SPDX-License-Identifier: GPL-3.0-or-later
// What one line of four earns: the fall-speed cycle, the points by the line's
// number in its pass, and the step and bar of its gauge.
#include <vector>

#include "well_picture.h"

namespace {

using game::LineKind;
using game::state;
constexpr LineKind U = LineKind::Upright;
constexpr LineKind L = LineKind::Level;

using LineRewards = WellPictureFixture;

struct SpeedCase {
    float level;
    std::vector<float> delays;      // fallDelay after each of six lines
    std::vector<float> speedSteps;  // speedStep after each
};

// At the levels below 5 tried here, the first line of a cycle sets fallDelay to 3 less half the
// level, the second to 1 and the next three to 0: level 3 runs 1.5, 1, 0, 0, 0. The sixth line
// repeats the first. Levels 5 and 8 keep delay and step at 0.
TEST_F(LineRewards, LinesRunTheFallDelayThroughItsCycleOfFive) {
    const SpeedCase cases[] = {
        {0, {3, 1, 0, 0, 0, 3}, {1, 2, 3, 4, 0, 1}},       {1, {2.5f, 1, 0, 0, 0, 2.5f}, {1, 2, 3, 4, 0, 1}},
        {3, {1.5f, 1, 0, 0, 0, 1.5f}, {1, 2, 3, 4, 0, 1}}, {4, {1, 1, 0, 0, 0, 1}, {1, 2, 3, 4, 0, 1}},
        {5, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},       {8, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const SpeedCase& c : cases) {
        state.level = c.level;
        state.speedStep = 0;
        // No line gives a delay of 7, so an expected 0 shows that rewardLine wrote it.
        state.fallDelay = 7;
        state.toneLength = 0;
        for (size_t i = 0; i < c.delays.size(); ++i) {
            // The kinds take turns, so both move one shared cycle on.
            game::rewardLine(i % 2 ? L : U);
            EXPECT_EQ(state.fallDelay, c.delays[i]) << "level " << c.level << ", line " << i + 1;
            EXPECT_EQ(state.speedStep, c.speedSteps[i]) << "level " << c.level << ", line " << i + 1;
        }
        EXPECT_EQ(state.toneLength, 1) << "level " << c.level;
    }
}

struct ScoreCase {
    std::vector<LineKind> lines;  // in the order the pass finds them
    std::vector<float> scores;    // score after each, from 1000
    const char* shown;
};

TEST_F(LineRewards, PointsGrowWithTheSquareOfTheLinesNumberInItsKind) {
    const ScoreCase cases[] = {
        {{U}, {1050}, "   1050"},
        {{L}, {1200}, "   1200"},
        {{U, U, U, U}, {1050, 1250, 1700, 2500}, "   2500"},
        {{L, L, L}, {1200, 2000, 3800}, "   3800"},
        // Each kind counts its own lines.
        {{U, U, L}, {1050, 1250, 1450}, "   1450"},
        {{L, U, L, U}, {1200, 1250, 2050, 2250}, "   2250"},
    };
    for (const ScoreCase& c : cases) {
        state.score = 1000;
        // rewardLine raises these counts but does not reset them. Left over from the case before,
        // they would have the first line here paid as a later one.
        state.verticalLinesThisPass = 0;
        state.horizontalLinesThisPass = 0;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            game::rewardLine(c.lines[i]);
            EXPECT_EQ(state.score, c.scores[i]) << c.shown << ", line " << i + 1;
        }
        EXPECT_EQ(textAt(15, 17, 7), c.shown);
    }
}

TEST_F(LineRewards, AScoreTooLongForTheFieldIsShownWithAPercentSign) {
    // Adding 50 gives eight digits for a field of seven, and the sign makes nine characters, hence
    // the wider read below. A float still holds whole numbers of this size exactly.
    state.score = 9999990;
    game::rewardLine(U);
    EXPECT_EQ(state.score, 10000040);
    EXPECT_EQ(textAt(15, 17, 9), "%10000040");
}

struct GaugeCase {
    float level;
    LineKind kind;
    float stepBefore;  // gaugeStep left by the line before
    float growth;
};

// Levels 0 and 2 set the step to 10 upright and 30 level, 3 and 4 to 5 and 20, 5 to 3 and 10. At
// 1, 6 and 9 the old step is used as it is, even a 0, which adds nothing.
TEST_F(LineRewards, TheGaugeStepDependsOnTheLevelAndIsKeptForOthers) {
    const GaugeCase cases[] = {
        {0, U, 0, 10},  {0, L, 0, 30}, {2, U, 0, 10},  {2, L, 0, 30}, {3, U, 0, 5},
        {3, L, 0, 20},  {4, U, 0, 5},  {4, L, 0, 20},  {5, U, 0, 3},  {5, L, 0, 10},
        {1, U, 30, 30}, {1, L, 5, 5},  {6, U, 10, 10}, {9, L, 3, 3},  {1, U, 0, 0},
    };
    for (const GaugeCase& c : cases) {
        state.level = c.level;
        state.gaugeStep = c.stepBefore;
        state.fireGauge = 20;
        state.thunderGauge = 40;
        game::rewardLine(c.kind);
        bool upright = c.kind == U;
        EXPECT_EQ(state.fireGauge, upright ? 20 + c.growth : 20) << "level " << c.level;
        EXPECT_EQ(state.thunderGauge, upright ? 40 : 40 + c.growth) << "level " << c.level;
        EXPECT_EQ(state.gaugeStep, c.growth) << "level " << c.level;
    }
}

TEST_F(LineRewards, AnUprightLineAfterABonusUsesTheStepOfTheLevelLineBefore) {
    state.level = 0;
    game::rewardLine(L);
    EXPECT_EQ(state.thunderGauge, 30);
    state.level = 1;  // raised by a bonus
    // Level 1 sets no step of its own, so the 30 from the level line is added here, not the 10 an
    // upright line gets at level 0.
    game::rewardLine(U);
    EXPECT_EQ(state.fireGauge, 30);
}

struct BarCase {
    LineKind kind;
    float before, after;
    int colour;
    float left, right;
};

// The bar on both pages reaches from y 389 up to 390 - gauge; above it the
// empty gauge box (colour 0) or, for a full gauge, the box's frame (colour 6).
TEST_F(LineRewards, TheBarShowsTheGaugeCappedAt109OnBothPages) {
    const BarCase cases[] = {
        {U, 0, 10, 2, 96, 134},    {L, 0, 30, 5, 36, 74},    {U, 98, 108, 2, 96, 134},
        {U, 105, 109, 2, 96, 134}, {L, 100, 109, 5, 36, 74}, {U, 109, 109, 2, 96, 134},
    };
    for (const BarCase& c : cases) {
        state.level = 0;
        state.fireGauge = c.kind == U ? c.before : 0;
        state.thunderGauge = c.kind == L ? c.before : 0;
        game::rewardLine(c.kind);
        EXPECT_EQ(c.kind == U ? state.fireGauge : state.thunderGauge, c.after);
        EXPECT_EQ(platform::display().activePage, 1);
        EXPECT_EQ(platform::display().visiblePage, 0);
        for (int page = 0; page <= 1; ++page) {
            platform::setPages(page, 0);
            platform::setWindow(-40, 0, 560, 400);
            for (float x : {c.left, (c.left + c.right) / 2, c.right}) {
                EXPECT_EQ(platform::pointColour(x, 389), c.colour) << "gauge " << c.after << " page " << page;
                EXPECT_EQ(platform::pointColour(x, 390 - c.after), c.colour) << "gauge " << c.after << " page " << page;
                EXPECT_EQ(platform::pointColour(x, 389 - c.after), c.after == 109 ? 6 : 0)
                    << "gauge " << c.after << " page " << page;
            }
        }
        // Clean boxes for the next case.
        for (int page = 0; page <= 1; ++page) {
            platform::setPages(page, 0);
            // 281 is the top of a full bar, 390 - 109, so the frame at 280 stays. Without this,
            // the last case, full before and after, could pass on the bar of an earlier case with
            // nothing drawn.
            platform::fillBox(c.left, 281, c.right, 389, 0);
        }
    }
}

}  // namespace
