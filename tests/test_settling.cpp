// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces falling into gaps: the last pair's pieces after landing, and the
// columns closed at the end of a clearing pass, with their runs of tones.
#include "well_picture.h"

namespace {

using game::state;

// One landed pair and the well that settlePieces must leave. Rows and columns count from 0 at the
// top left. B sits at column pairCol + 1, row pairRow, and the orientation puts A beside it: left
// for 0, below for 1, right for 2, above for 3. An upright pair in column 0 therefore has pairCol
// -1, as in UprightPairOnTheFloorStays, where B is in row 10 and A in row 11.
struct SettleCase {
    // Becomes part of the test's name, so it has to be unique in its table and made of letters,
    // digits and underscores.
    const char* name;
    WellPicture well;  // without the pair
    int orientation, pairCol, pairRow;
    // Handed to settleAOnly. When set, B hangs where it was: in OnlyAFallsWhenAsked A drops from
    // row 5 to row 11 while B stays in row 5 over an empty column.
    bool aOnly;
    WellPicture after;  // the pair's pieces shown as A = 4 (red), B = 1 (blue)
    // A's fall is added first and B's after it. With A falling from row 9 to 11 the row is 11, and
    // B, looking on from there, finds the floor and adds nothing. With A at rest and B falling
    // from row 3 to 9, the row goes from 3 to 9.
    float rowAfter;     // the pair's one row, moved on by both pieces' falls
};
// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failing case would be reported as a dump of the struct's bytes.
void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }


const SettleCase SETTLE_CASES[] = {
    {"AOverAnEmptyColumnFallsToTheFloor",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "..6...",
      "..2..."},
     0,
     1,
     9,
     false,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "..1...", "..6...",
      ".42..."},
     11},
    {"BOverAGapFallsOntoTheStack",
     {"......", "......", "......", "......", "....6.", "....2.", "....6.", "....2.", "....6.", ".6..2.", ".2..62",
      ".6..26"},
     0,
     4,
     3,
     false,
     {"......", "......", "......", "....4.", "....6.", "....2.", "....6.", "....2.", "....6.", ".6..21", ".2..62",
      ".6..26"},
     9},
    {"UprightPairOnTheFloorStays",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"},
     1,
     -1,
     10,
     false,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "1.....",
      "4....."},
     10},
    {"AAboveBOnAStackStays",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "...6.."},
     3,
     2,
     10,
     false,
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "...4..", "...1..",
      "...6.."},
     10},
    {"OnlyAFallsWhenAsked",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "......"},
     0,
     0,
     5,
     true,
     {"......", "......", "......", "......", "......", ".1....", "......", "......", "......", "......", "......",
      "4....."},
     11},
    {"ARightOfBFallsBesideIt",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "...6..", "...2..",
      "...62."},
     2,
     2,
     8,
     false,
     {"......", "......", "......", "......", "......", "......", "......", "......", "...1..", "...6..", "...24.",
      "...62."},
     10},
    // B starts from the row A reached, so a gap under B no deeper than A's
    // fall waits for the column collapse (as after the fire bonus).
    {"BWaitsWhenAFellPastTheDepthOfItsGap",
     {"......", "......", "......", "......", "......", "......", "......", "......", "..2...", "..6...", "......",
      "......"},
     0,
     0,
     9,
     false,
     {"......", "......", "......", "......", "......", "......", "......", "......", "..2...", ".16...", "......",
      "4....."},
     11},
};

// WellPictureFixture already brings the test base class, so only the parameter interface is added.
// TestWithParam would bring that base in a second time.
class Settling : public WellPictureFixture, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(Settling, EachPieceFallsUntilItRestsOnSomething) {
    const SettleCase& c = GetParam();
    // With this flag set the pieces are drawn from the two images below, which is what makes A
    // read back as 4 and B as 1. With it at 0 both read back as 6.
    state.usePairImages = 1;
    state.pairImageA = state.pieceSprite4;
    state.pairImageB = state.pieceSprite1;
    putWell(c.well);
    placeLastPair(c.orientation, c.pairCol, c.pairRow);
    state.settleAOnly = c.aOnly ? 1 : 0;
    game::settlePieces();
    expectWell(c.after);
    // Rising runs belong to the column collapse, one for each shift. A piece of the pair falls
    // without any, however far it goes.
    EXPECT_EQ(risingRuns(), 0);
    // Where the clearing pass will look for the pieces next.
    EXPECT_EQ(state.pairRow, c.rowAfter);
    // Both heights are measured from the one shared row, even when the pieces rest on different
    // rows. In the first case B stays in row 9, yet its height is still worked out from row 11.
    EXPECT_EQ(state.pieceAY, state.cellHeight * c.rowAfter + state.pieceAOffsetY);
    EXPECT_EQ(state.pieceBY, state.cellHeight * c.rowAfter + state.pieceBOffsetY);
    EXPECT_EQ(state.drawnRow1, c.rowAfter);
    // The pieces fall straight down, so the column is the one the pair landed in.
    EXPECT_EQ(state.drawnCol1, c.pairCol);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Settling, ::testing::ValuesIn(SETTLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using SettlingRoutines = WellPictureFixture;

TEST_F(SettlingRoutines, TheFirstPairFallsAsTheYellowPieceItIsDrawnWith) {
    state.usePairImages = 0;
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
             "...2..", "...1.."});
    placeLastPair(0, 2, 9);
    // B already rests on the green piece in row 9. A, in column 2, has nothing under it and falls
    // two rows to the floor.
    game::settlePieces();
    expectWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "...6..",
                "...2..", "..61.."});
}

TEST_F(SettlingRoutines, PieceBAloneFallsAndPieceAStaysWhereItIs) {
    state.usePairImages = 1;
    state.pairImageA = state.pieceSprite4;
    state.pairImageB = state.pieceSprite1;
    placeLastPair(0, 1, 4);
    // A's routine has not run, so the pair's row is still 4 and B looks for its gap from there. It
    // finds column 2 empty and falls seven rows to row 11.
    game::settlePieceB();
    expectWell({"......", "......", "......", "......", ".4....", "......", "......", "......", "......", "......",
                "......", "..1..."});
}

TEST_F(SettlingRoutines, APieceWhereThePairsRowLeadsIsNotTakenForPieceA) {
    // B drops four rows beside A, and the pair's row with it; the clearing
    // pass then looks four rows under A, where a blue piece stands over the
    // green gap. It is not A's colour, so it is left for the collapse and
    // not dropped in A's colour.
    state.usePairImages = 1;
    state.pairImageA = state.pieceSprite4;
    state.pairImageB = state.pieceSprite4;
    putWell({"......", "......", "......", "......", "6.....", "1.....", "6.....", "1.....", "22....", "21....",
             "26....", "21...."});
    // A lands in column 0, row 3, right on top of the stack. B, in column 1, falls to row 7 above
    // the green piece in row 8, so the shared row becomes 7, where column 0 holds a blue piece.
    placeLastPair(0, 0, 3);
    game::settlePieces();
    expectWell({"......", "......", "......", "4.....", "6.....", "1.....", "6.....", "14....", "22....", "21....",
                "26....", "21...."});
    // The four greens standing in column 0, rows 8 to 11, go. The fifth, in column 1, row 8, is
    // not in line with them and stays.
    game::clearLines();
    EXPECT_EQ(state.score, 50);
    // The five pieces above the cleared greens come down four rows in their old order and colours.
    // The blue one from row 7 is still blue in row 11, and A arrives in row 7 beside B.
    expectWell({"......", "......", "......", "......", "......", "......", "......", "44....", "62....", "11....",
                "66....", "11...."});
}

// One well before and after collapseColumns. A shift closes one empty cell by moving what lies
// above it in that column down one row.
struct CollapseCase {
    const char* name;
    WellPicture before, after;
    // The empty cells below the topmost piece, summed over the columns. In
    // EachColumnClosesItsOwnGaps the sum 1 + 2 + 3 stands for columns 5, 0 and 2 in that order.
    int shifts;
};
void PrintTo(const CollapseCase& c, std::ostream* os) { *os << c.name; }


const CollapseCase COLLAPSE_CASES[] = {
    {"APieceOverFourEmptiedCellsTakesFourShifts",
     {"......", "......", "......", "......", "......", "......", "......", "..5...", "......", "......", "......",
      "......"},
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", "......",
      "..5..."},
     4},
    {"AColumnRestingOnTheFloorStays",
     {"......", "......", "......", "......", "......", "......", "1.....", "2.....", "4.....", "5.....", "6.....",
      "1....."},
     {"......", "......", "......", "......", "......", "......", "1.....", "2.....", "4.....", "5.....", "6.....",
      "1....."},
     0},
    {"EveryEmptyCellBelowTheFirstPieceShiftsOnce",
     {"......", "......", "......", "......", ".....1", "......", ".....2", "......", "......", ".....4", "......",
      "......"},
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", ".....1", ".....2",
      ".....4"},
     5},
    {"EmptyCellsAboveTheFirstPieceCostNothing",
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", ".6....",
      ".2...."},
     {"......", "......", "......", "......", "......", "......", "......", "......", "......", "......", ".6....",
      ".2...."},
     0},
    {"EachColumnClosesItsOwnGaps",
     {"......", "......", "......", "......", "......", "1.6...", "2.....", "..4...", "5.....", "4.2..6", "......",
      "6.1..1"},
     {"......", "......", "......", "......", "......", "......", "......", "1.....", "2.6...", "5.4...", "4.2..6",
      "6.1..1"},
     1 + 2 + 3},
    {"AColumnFullToTheTopLeavesItsTopCellEmpty",
     {"1.....", "2.....", "4.....", "5.....", "6.....", "1.....", "2.....", "4.....", "......", "......", "......",
      "......"},
     {"......", "......", "......", "......", "1.....", "2.....", "4.....", "5.....", "6.....", "1.....", "2.....",
      "4....."},
     4},
};

class Collapse : public WellPictureFixture, public ::testing::WithParamInterface<CollapseCase> {};

TEST_P(Collapse, ClosesEveryGapWithARunOfTonesPerShift) {
    const CollapseCase& c = GetParam();
    putWell(c.before);
    // This has to come after putWell, so that the board being collapsed is the well just set up.
    game::readBoard();
    platform::setWindow(-203, -1, 800, 400);
    // Only the difference is compared, so tones sounded during the set-up do not count.
    size_t tonesBefore = host.tones().size();
    game::collapseColumns();
    expectWell(c.after);
    EXPECT_EQ(risingRuns(), c.shifts);
    // Nothing else sounds: 21 tones per shift.
    EXPECT_EQ(host.tones().size() - tonesBefore, static_cast<size_t>(21 * c.shifts));
    // A well without gaps takes no shift, and then nothing is asked of the pages.
    if (c.shifts > 0) {
        // After a shift, page 0 is the one on view and drawing is left directed at page 1, the
        // page that gets each shift second.
        EXPECT_EQ(platform::display().activePage, 1);
        EXPECT_EQ(platform::display().visiblePage, 0);
        EXPECT_EQ(state.pageFlag, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, Collapse, ::testing::ValuesIn(COLLAPSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettlingRoutines, TheToneRunsPlayWhilePageZeroIsBeingDrawn) {
    putWell({"......", "......", "......", "......", "......", "......", "......", "......", "......", "...6..",
             "......", "......"});
    game::readBoard();
    platform::setWindow(-203, -1, 800, 400);
    // Half way through the first run: the shift is already on page 0, not yet on page 1.
    WellPicture page0, page1;
    int64_t start = host.now();
    // The callback runs from inside collapseColumns, as the clock passes this moment during the
    // tones. The two pictures are captured by reference and so must be declared before it.
    host.at(start + 50000, [&] {
        page0 = wellOn(0);
        page1 = wellOn(1);
    });
    game::collapseColumns();
    // The piece starts in row 9 with two empty cells below it. After one shift it is in row 10 on
    // page 0, while page 1 still has it in row 9.
    EXPECT_EQ(page0[10], "...6..");
    EXPECT_EQ(page1[9], "...6..");
    EXPECT_EQ(page1[10], "......");
}

}  // namespace
