// SPDX-License-Identifier: GPL-3.0-or-later
// The game loop frame by frame: the fall pace, the busy wait, landing on the
// floor and on pieces, the key window, the game-over test and the hand-over
// from one pair to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_driver.h"

namespace {

using game::state;

class GameLoopTest : public PlayDriver {};

std::vector<float> rowsOf(const std::vector<PlayDriver::Sample>& samples) {
    std::vector<float> rows;
    for (const auto& s : samples) rows.push_back(s.pairRow);
    return rows;
}

TEST_F(GameLoopTest, PairFallsHalfARowEveryIntOfFallDelayPlusOneFrames) {
    // Samples are the pair's row as drawn in the 2nd, 3rd, ... frame. The first
    // frame of a pair never falls; a frame in which a key acted does not either.
    const struct {
        float fallDelay;
        const char* pressLeftAt;  // sample at which LEFT is pressed, or none
        std::vector<float> rows;
    } cases[] = {
        {3, nullptr, {0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1}}, {2, nullptr, {0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1}},
        {2.5f, nullptr, {0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1}}, {0, nullptr, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f}},
        {0, "2", {0, 0.5f, 0.5f, 1, 1.5f, 2, 2.5f, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fallDelay " << c.fallDelay << (c.pressLeftAt ? " with a move" : ""));
        state.fallDelay = c.fallDelay;
        std::map<int, std::vector<std::string>> presses;
        if (c.pressLeftAt) presses[std::stoi(c.pressLeftAt)] = {"LEFT"};
        ASSERT_TRUE(playPair(static_cast<int>(c.rows.size()), presses));
        EXPECT_EQ(rowsOf(samples), c.rows);
        emptyWell();
    }
}

TEST_F(GameLoopTest, AFrameDrawsThePageItsFlagNamesAndTreatsTheEndOfABothPagesLoopLikeZero) {
    const struct {
        float flagBefore;
        int drawn;
        float flagAfter;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pageFlag " << c.flagBefore);
        emptyWell();
        placePair(1, 4, 0);
        emptyWell();  // the pair is to be drawn by the frame alone
        state.pageFlag = c.flagBefore;
        state.drawnCol0 = state.drawnCol1 = state.drawnRow0 = state.drawnRow1 = 0;
        game::computePiecePositions();
        game::drawPairFrame();
        EXPECT_EQ(state.pageFlag, c.flagAfter);
        EXPECT_EQ(platform::display().activePage, c.drawn);
        EXPECT_EQ(platform::display().visiblePage, 1 - c.drawn);
        EXPECT_EQ(wellCells(c.drawn), wellWith({{2, 5, 6}, {3, 5, 6}}));
        EXPECT_EQ(wellCells(1 - c.drawn), wellWith({}));
        // The rest of the frame reads the other page, which holds the pair as
        // the frame before drew it; the new picture is shown by the next flip.
        game::showDrawnPairFrame();
        EXPECT_EQ(platform::display().activePage, 1 - c.drawn);
        EXPECT_EQ(platform::display().visiblePage, 1 - c.drawn);
        // Where the pair now stands on the page drawn, for that page's next erase.
        const float drawnOn[2][2] = {{state.drawnCol0, state.drawnRow0}, {state.drawnCol1, state.drawnRow1}};
        EXPECT_EQ(drawnOn[c.drawn][0], 1);
        EXPECT_EQ(drawnOn[c.drawn][1], 4);
        EXPECT_EQ(drawnOn[1 - c.drawn][0], 0);
        EXPECT_EQ(drawnOn[1 - c.drawn][1], 0);
    }
}

TEST_F(GameLoopTest, EachFrameWaitsDelayCountTimesDelayFactorPasses) {
    const struct { float count, factor; } cases[] = {{1, 1}, {3, 2}, {8, 65}, {0, 100}};
    for (const auto& c : cases) {
        state.delayCount = c.count;
        state.delayFactor = c.factor;
        const int64_t start = host.now();
        if (c.count * c.factor < 1) {
            // No pass at all: the pair falls and lands without the clock moving.
            EXPECT_FALSE(playPair(3));
            EXPECT_EQ(host.now(), start);
            EXPECT_EQ(state.pairRow, 11);
        } else {
            ASSERT_TRUE(playPair(4));
            // The first frame of a pair does not wait: the first sample comes after one pass.
            EXPECT_EQ(samples[0].time - start, 100);
            for (size_t i = 1; i < samples.size(); ++i)
                EXPECT_EQ(samples[i].time - samples[i - 1].time, static_cast<int64_t>(c.count * c.factor) * 100);
        }
        emptyWell();
    }
}

TEST_F(GameLoopTest, PairLandsOnTheFloorOrOnThePieceBelowEitherPiece) {
    state.fallDelay = 0;
    const struct {
        const char* name;
        std::vector<Piece> stack;
        std::map<int, std::vector<std::string>> presses;
        float restingRow;
        Well after;
    } cases[] = {
        {"empty well", {}, {}, 11, wellWith({{3, 12, 6}, {4, 12, 6}})},
        {"piece under A", {{3, 12, 2}}, {}, 10, wellWith({{3, 12, 2}, {3, 11, 6}, {4, 11, 6}})},
        {"piece under B",
         {{4, 10, 4}, {4, 11, 4}, {4, 12, 1}},
         {},
         8,
         wellWith({{4, 10, 4}, {4, 11, 4}, {4, 12, 1}, {3, 9, 6}, {4, 9, 6}})},
        {"pieces beside the pair do not stop it",
         {{2, 12, 5}, {5, 12, 5}},
         {},
         11,
         wellWith({{2, 12, 5}, {5, 12, 5}, {3, 12, 6}, {4, 12, 6}})},
        // Upright pairs: the upper piece's probe would find the lower piece and is skipped.
        {"A below B", {}, {{1, {"F5"}}}, 10, wellWith({{4, 11, 6}, {4, 12, 6}})},
        {"A above B", {}, {{1, {"F5"}}, {2, {"F5"}}, {6, {"F5"}}}, 11, wellWith({{4, 11, 6}, {4, 12, 6}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWell();
        for (const Piece& p : c.stack) put(p.column, p.row, p.colour);
        ASSERT_FALSE(playPair(1000, c.presses)) << "the pair never landed";
        EXPECT_EQ(state.landed, 1);
        EXPECT_EQ(state.pairRow, c.restingRow);
        EXPECT_NE(state.landedMark, 0);
        EXPECT_EQ(wellCells(0), c.after);
        EXPECT_EQ(wellCells(1), c.after);
    }
}

TEST_F(GameLoopTest, OnePlayActionPerFrameInTheOrderOfTheKeyWindow) {
    const struct {
        const char* name;
        std::vector<Piece> stack;
        std::map<int, std::vector<std::string>> presses;
        float pairCol, orientation;
    } cases[] = {
        {"no key", {}, {}, 2, 0},
        {"left", {}, {{1, {"LEFT"}}}, 1, 0},
        {"right", {}, {{1, {"RIGHT"}}}, 3, 0},
        {"left pressed twice before one window acts once", {}, {{1, {"LEFT", "LEFT"}}}, 1, 0},
        {"right then left: left comes first in the window", {}, {{1, {"RIGHT", "LEFT"}}}, 1, 0},
        {"turn", {}, {{1, {"F5"}}}, 2, 1},
        {"turn and left: only the left move", {}, {{1, {"F5", "LEFT"}}}, 1, 0},
        {"left in two frames", {}, {{1, {"LEFT"}}, {2, {"LEFT"}}}, 0, 0},
        {"keys held through the first frame are dropped", {}, {{0, {"LEFT", "F5"}}}, 2, 0},
        {"a refused left leaves the frame to the right key", stackedColumn(2, 2), {{1, {"LEFT", "RIGHT"}}}, 3, 0},
        {"a piece below-left refuses the left move", stackedColumn(2, 2), {{1, {"LEFT"}}}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWell();
        for (const Piece& p : c.stack) put(p.column, p.row, p.colour);
        ASSERT_TRUE(playPair(3, c.presses));
        EXPECT_EQ(samples.back().pairCol, c.pairCol);
        EXPECT_EQ(samples.back().orientation, c.orientation);
        EXPECT_EQ(samples.back().pairRow, 0);
    }
}

TEST_F(GameLoopTest, ARefusedMoveDoesNotStopADropInTheSameWindow) {
    const auto stack = stackedColumn(2, 2);  // its top is below-left of piece A: the left probe finds it
    putAll(stack);
    ASSERT_FALSE(playPair(1000, {{1, {"LEFT", "DOWN"}}}));
    EXPECT_EQ(state.pairRow, 11);
    EXPECT_EQ(state.pairCol, 2);
    const Well after = wellWith(stack, {{3, 12, 6}, {4, 12, 6}});
    EXPECT_EQ(wellCells(0), after);
    EXPECT_EQ(wellCells(1), after);
}

TEST_F(GameLoopTest, FourTurnsInFourFramesComeBackToTheStartOrientation) {
    state.fallDelay = 0;
    // The pair reaches row 2 in the 6th frame (sample 5); turns there keep it on row 2.
    ASSERT_TRUE(playPair(9, {{5, {"F5"}}, {6, {"F5"}}, {7, {"F5"}}, {8, {"F5"}}}));
    const float orientations[] = {0, 0, 0, 0, 0, 1, 2, 3, 0};
    for (size_t i = 0; i < std::size(orientations); ++i) EXPECT_EQ(samples[i].orientation, orientations[i]) << i;
    EXPECT_EQ(samples[8].pairRow, 2);
    EXPECT_EQ(state.pieceAOffsetX, 200);
    EXPECT_EQ(state.pieceAOffsetY, 0);
    EXPECT_EQ(state.minPairCol, 0);
    EXPECT_EQ(state.maxPairCol, 4);
    // Every image piece A left on the way was erased. The page drawn in this
    // frame shows the pair; the other one was last drawn before the fourth
    // turn, which took piece A off it.
    const int drawn = state.pageFlag == 1 ? 0 : 1;
    EXPECT_EQ(wellCells(drawn), wellWith({{3, 3, 6}, {4, 3, 6}}));
    EXPECT_EQ(wellCells(1 - drawn), wellWith({{4, 3, 6}}));
}

struct EntryCase {
    int column, row;
    bool gameOver;
};
void PrintTo(const EntryCase& c, std::ostream* out) { *out << "piece at column " << c.column << " row " << c.row; }

class GameOverTest : public PlayDriver, public testing::WithParamInterface<EntryCase> {};

TEST_P(GameOverTest, GameEndsWhenATopCellWherePairsEnterIsTaken) {
    const EntryCase c = GetParam();
    putAll(stackedColumn(c.column, c.row));
    state.pairRow = 7;
    // The game-over sequence's sounds last 2.4 s; then it waits for keys.
    host.endAt(host.now() + 10'000'000);
    EXPECT_EQ(runToEnd([] { game::newPair(); }), c.gameOver);
    // The test comes before the new pair's start values, and after the box has
    // been turned over: it shows the following pair even when the game is over.
    EXPECT_EQ(state.pairRow, c.gameOver ? 7 : 0);
    const int kind = static_cast<int>(state.nextKind);
    platform::setPages(1, 1);
    platform::setWindow(-203, -1, 800, 400);
    const platform::Sprite left = platform::getSprite(-50, 85, 1, 116);
    const platform::Sprite& a = game::kindSpriteA(kind);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            ASSERT_EQ(left.dots[y * left.width + x], a.dots[y * a.width + x]) << "left slot at " << x << "," << y;
    EXPECT_EQ(platform::getSprite(1, 85, 51, 116).dots, game::kindSpriteB(kind).dots);
}

INSTANTIATE_TEST_SUITE_P(EntryCells, GameOverTest,
                         testing::Values(EntryCase{3, 1, true}, EntryCase{4, 1, true}, EntryCase{2, 1, false},
                                         EntryCase{5, 1, false}, EntryCase{3, 2, false}, EntryCase{4, 2, false}));

TEST_F(GameLoopTest, ANewPairClearsTheLinesThatTheFirstPassesCollapseForms) {
    platform::timerOff();
    // The upright blue line goes first; the red piece on it falls into the
    // bottom row and completes a level line there, which the second pass clears.
    for (int row = 9; row <= 12; ++row) put(4, row, 1);
    put(4, 8, 4);
    for (int column = 1; column <= 3; ++column) put(column, 12, 4);
    game::newPair();
    EXPECT_EQ(wellCells(0), wellWith({}));
    EXPECT_EQ(wellCells(1), wellWith({}));
}

TEST_F(GameLoopTest, FullGaugesRunThunderThenFireEachFollowedByTheClearingPasses) {
    platform::timerOff();  // keep the one-second tones out of the count
    // Column 1 stands four high; the fire wipes its two lowest pieces and the
    // clearing passes after it close the gap with two runs of rising tones.
    putAll(stackedColumn(1, 9));
    state.thunderGauge = 109;
    state.fireGauge = 109;
    const size_t before = host.tones().size();
    game::newPair();
    EXPECT_EQ(state.thunderGauge, 0);
    EXPECT_EQ(state.fireGauge, 0);
    EXPECT_EQ(state.score, 5000);
    EXPECT_EQ(state.level, 2);
    // The box's kind was drawn from the ten kinds of level 0, before the bonuses raised it.
    EXPECT_EQ(state.kindCount, 10);
    // 33 thunder sweeps and 20 fire sweeps of 26 tones each come before the
    // collapse; the collapse's second tone (120 Hz) is in no sweep.
    const auto& tones = host.tones();
    size_t collapse = before;
    while (collapse < tones.size() && tones[collapse].frequency != 120) ++collapse;
    ASSERT_LT(collapse, tones.size());
    EXPECT_EQ(collapse - 1 - before, (33u + 20u) * 26u);
    EXPECT_EQ(wellCells(0), wellWith({{1, 11, 1}, {1, 12, 2}}));
}

TEST_F(GameLoopTest, AHangingPieceOfTheFirstPairSettlesInYellow) {
    // Piece B lands on a stack; piece A hangs over two empty cells and settles
    // to the floor, still drawn as the yellow piece of the first pair.
    state.fallDelay = 0;
    const auto stack = stackedColumn(4, 11);
    putAll(stack);
    ASSERT_FALSE(playPair(1000));
    EXPECT_EQ(state.pairRow, 9);
    game::pairLanded();
    const Well after = wellWith(stack, {{3, 12, 6}, {4, 10, 6}});
    EXPECT_EQ(wellCells(0), after);
    EXPECT_EQ(wellCells(1), after);
}

TEST_F(GameLoopTest, LandedPairSettlesAndTheNextPairFallsWithTheImagesOfTheBox) {
    state.fallDelay = 0;
    ASSERT_FALSE(playPair(1000));
    const int secondKind = static_cast<int>(state.nextKind);
    game::pairLanded();
    EXPECT_EQ(state.usePairImages, 1);
    ASSERT_TRUE(playPair(1));  // both pages have drawn the new pair at the top
    const platform::Sprite& a = game::kindSpriteA(secondKind);
    const platform::Sprite& b = game::kindSpriteB(secondKind);
    auto body = [](const platform::Sprite& s) { return static_cast<int>(s.dots[15 * s.width + 16]); };
    for (int page : {0, 1}) {
        EXPECT_EQ(cellColour(3, 1, page), body(a)) << "page " << page;
        EXPECT_EQ(cellColour(4, 1, page), body(b)) << "page " << page;
    }
}

}  // namespace
