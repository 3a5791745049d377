// SPDX-License-Identifier: GPL-3.0-or-later
// One clearing pass over wells built with the game's sprites: which lines are
// found, what they pay, what is erased and what falls afterwards.
#include "well_picture.h"

namespace {

using game::state;

struct PassCase {
    const char* name;
    WellPicture before;
    float score, fireGauge, thunderGauge;
    WellPicture after;
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }


const PassCase PASS_CASES[] = {
    {"FourInAColumn",
     {"......", "......", "......", "......", "......", "......", "......", "......", "..4...", "..4...", "..4...",
      "..4..."},
     50,
     10,
     0,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"}},
    {"FiveInAColumnAreTwoLines",
     {"......", "......", "......", "......", "......", "......", "......", "6.....", "6.....", "6.....", "6.....",
      "6....."},
     250,
     20,
     0,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"}},
    {"SixInAColumnAreThreeLines",
     {"......", "......", "......", "......", "......", "......", ".....1", ".....1", ".....1", ".....1", ".....1",
      ".....1"},
     700,
     30,
     0,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"}},
    {"FourInARowFromColumnThree",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "..2222"},
     200,
     0,
     30,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"}},
    {"FiveInARowAreTwoLines",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "55555."},
     1000,
     0,
     60,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"}},
    {"LShapeCountsItsCornerInBothLines",
     {"......", "......", "......", "......", "......", "......", "......", "......", "2.....", "2.....", "2.....",
      "2222.."},
     250,
     10,
     30,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"}},
    {"TwoUprightAndOneLevel",
     {"......", "......", "......", "......", "......", "......", "......", "......", "4....1", "4....1", "466661",
      "412121"},
     450,
     20,
     30,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      ".1212."}},
    {"ThreeAndADifferentFourthStay",
     {"......", "......", "......", "......", "......", "......", "......", "......", "4.....", "4.....", "4.....",
      "6222.1"},
     0,
     0,
     0,
     {"......", "......", "......", "......", "......", "......", "......", "......", "4.....", "4.....", "4.....",
      "6222.1"}},
    {"WhatStoodOnALineFallsIntoItsPlace",
     {"......", "......", "......", "......", "......", "......", "...2..", "...6..", "...1..", "...1..", "...1..",
      "...1.."},
     50,
     10,
     0,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "...2..",
      "...6.."}},
    {"ARowFallsOneRowWhenTheRowUnderItGoes",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "12.465",
      "4444.2"},
     200,
     0,
     30,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", ".....5",
      "12.462"}},
};

class ClearingPass : public WellPictureFixture, public ::testing::WithParamInterface<PassCase> {};

TEST_P(ClearingPass, FindsRewardsErasesAndCloses) {
    const PassCase& c = GetParam();
    putWell(c.before);
    game::clearLines();
    EXPECT_EQ(state.score, c.score);
    EXPECT_EQ(state.fireGauge, c.fireGauge);
    EXPECT_EQ(state.thunderGauge, c.thunderGauge);
    expectWell(c.after);
    // The next pass counts its lines from 1 again.
    EXPECT_EQ(state.verticalLinesThisPass, 0);
    EXPECT_EQ(state.horizontalLinesThisPass, 0);
    // Left in the play window for the game loop.
    const auto& d = platform::display();
    EXPECT_TRUE(d.windowSet);
    EXPECT_EQ(d.xa, -203);
    EXPECT_EQ(d.ya, -1);
    EXPECT_EQ(d.xb, 800);
    EXPECT_EQ(d.yb, 400);
}

INSTANTIATE_TEST_SUITE_P(Wells, ClearingPass, ::testing::ValuesIn(PASS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using LineClearing = WellPictureFixture;

TEST_F(LineClearing, SnapshotTakesTheColourAtTheMiddleOfEveryCell) {
    const WellPicture well = {"6.....", ".2....", "..4...", "...1..", "....5.", ".....6",
                              "1.....", ".5....", "..6...", "...2..", "....4.", "524161"};
    putWell(well);
    game::readBoard();
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 6; ++c) {
            char ch = well[r - 1][c - 1];
            EXPECT_EQ(state.board[c][r], ch == '.' ? 9 : ch - '0') << "column " << c << " row " << r;
        }
    // Nothing outside the well is written.
    EXPECT_EQ(state.board[0][1], 0);
    EXPECT_EQ(state.board[7][1], 0);
    EXPECT_EQ(state.board[1][13], 0);
}

TEST_F(LineClearing, TheScoreIsShownInTheScoreBox) {
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
             "......", "55555."});
    game::clearLines();
    EXPECT_EQ(textAt(15, 17, 7), "   1000");
}

TEST_F(LineClearing, ALineMadeByTheCollapseWaitsForTheSecondPass) {
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
             "..22..", "111122"});
    platform::setTextColour(3);
    game::clearLines();
    EXPECT_EQ(state.score, 200);
    EXPECT_EQ(platform::textState().colour, 7);
    // The collapse moved something: it drew page 1 last, with page 0 shown.
    EXPECT_EQ(platform::display().activePage, 1);
    EXPECT_EQ(platform::display().visiblePage, 0);
    const WellPicture afterFirst = {"......", "......", "......", "......", "......", "......",
                                    "......", "......", "......", "......", "......", "..2222"};
    expectWell(afterFirst);
    EXPECT_EQ(risingRuns(), 2);

    game::clearLines();
    // Counted as the first level line of its own pass: 200 again, not 800.
    EXPECT_EQ(state.score, 400);
    EXPECT_EQ(state.thunderGauge, 60);
    expectWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
                "......", "......"});
    EXPECT_EQ(risingRuns(), 2);
}

TEST_F(LineClearing, APassThatMovesNothingLeavesPageZeroShown) {
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
             "......", "124612"});
    platform::setPages(1, 1);
    game::clearLines();
    EXPECT_EQ(platform::display().activePage, 0);
    EXPECT_EQ(platform::display().visiblePage, 0);
    EXPECT_EQ(risingRuns(), 0);
}

TEST_F(LineClearing, PieceADropsIntoTheClearedGapBeforeTheLevelScan) {
    // Piece A (yellow, on a red column) completes a yellow row; piece B sits
    // on a mixed column. The red column goes first and A drops to the floor,
    // so the yellow row is paid for but A, no longer in it, survives.
    putWell({"......", "......", "......", "......", "......", "......", "......", "..66..", "4121..", "4212..",
             "4121..", "4212.."});
    placeLastPair(0, 0, 7);
    game::clearLines();
    EXPECT_EQ(state.score, 50 + 200);
    expectWell({"......", "......", "......", "......", "......", "......", "......", "......", ".121..", ".212..",
                ".121..", "6212.."});
}

TEST_F(LineClearing, PieceBDropsIntoTheClearedGapItselfLeavingTheCollapseNothingToDo) {
    // B (yellow) stands on a red column, A on a mixed one. B falls through
    // the emptied cells at once, so the collapse finds no gap and sounds nothing.
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "14....", "24....",
             "14....", "24...."});
    placeLastPair(0, 0, 7);
    game::clearLines();
    EXPECT_EQ(state.score, 50);
    expectWell({"......", "......", "......", "......", "......", "......", "......", "6.....", "1.....", "2.....",
                "1.....", "26...."});
    EXPECT_EQ(risingRuns(), 0);
    EXPECT_EQ(state.settleAOnly, 0);
}

// The last pair's piece drops to the foot of an upright line whose bottom cell
// also starts a level line (left there by the collapse of the pass before). It
// was in neither line, so the level line's erase must leave it.
struct DroppedCase {
    const char* what;
    int orientation, pairCol, pairRow;
    WellPicture before, after;
};

TEST_F(LineClearing, APieceThatDroppedIntoALevelLinesCellIsNotErasedWithIt) {
    const DroppedCase cases[] = {
        {"A on the red column that B completes",
         3,
         -1,
         8,
         {"......", "......", "......", "......", "......", "......", "......", "......", "......", "4.....", "4.....",
          "4444.."},
         {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
          "6....."}},
        {"B on a red column, A beside it on a mixed one",
         0,
         0,
         7,
         {"......", "......", "......", "......", "......", "......", "......", "......", "14....", "24....", "14....",
          "24444."},
         {"......", "......", "......", "......", "......", "......", "......", "6.....", "1.....", "2.....", "1.....",
          "26...."}},
    };
    for (const DroppedCase& c : cases) {
        SCOPED_TRACE(c.what);
        emptyWell();
        state.score = 0;
        state.usePairImages = 1;
        state.pairImageA = state.pieceSprite6;
        state.pairImageB = c.orientation == 3 ? state.pieceSprite4 : state.pieceSprite6;
        putWell(c.before);
        placeLastPair(c.orientation, c.pairCol, c.pairRow);
        game::clearLines();
        EXPECT_EQ(state.score, 50 + 200);
        expectWell(c.after);
    }
}

TEST_F(LineClearing, NoPieceIsLostOrMadeTwiceWhenBothColumnsOfThePairLoseALine) {
    // A drops four rows into the red gap, and the pair's row with it, so that
    // the test for B looks four rows under B: at a blue piece over the green
    // gap. It is not B's colour, so it is left for the collapse; taking it
    // for B would erase it and draw a second B.
    putWell({"......", "......", "......", "......", "46....", "41....", "46....", "41....", "12....", "62....",
             "12....", "62...."});
    placeLastPair(0, 0, 3);
    game::clearLines();
    EXPECT_EQ(state.score, 50 + 200);
    expectWell({"......", "......", "......", "......", "......", "......", "......", "66....", "16....", "61....",
                "16....", "61...."});
}

TEST_F(LineClearing, APieceThatMovedIntoTheLastPairsCellKeepsItsColour) {
    // Upright pair, red A under blue B. The first pass takes the violet row
    // under them and the column shifts down; the second pass takes the red
    // column with A in it. Where A stood there is now B, which must stay blue.
    state.usePairImages = 1;
    state.pairImageA = state.pieceSprite4;
    state.pairImageB = state.pieceSprite1;
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "4.....", "5555..",
             "4162..", "4221.."});
    placeLastPair(1, -1, 6);
    game::clearLines();
    EXPECT_EQ(state.score, 200);
    game::clearLines();
    EXPECT_EQ(state.score, 250);
    expectWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
                ".162..", "1221.."});
}

}  // namespace
