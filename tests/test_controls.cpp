// SPDX-License-Identifier: GPL-3.0-or-later
// The play-key handlers called directly on a pair placed in the well: the
// probes that refuse moves and turns, the moveLock rule, the click, and the
// fast drop to landing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events.h"
#include "well_fixture.h"

namespace {

using game::state;

class ControlsTest : public WellFixture {
protected:
    size_t tonesBefore = 0;
    void SetUp() override {
        WellFixture::SetUp();
        tonesBefore = host.tones().size();
    }
    // The one click of an action: 200 Hz for 2 units of 2.5 ms.
    void expectClicks(size_t clicks) {
        ASSERT_EQ(host.tones().size() - tonesBefore, clicks);
        for (size_t i = tonesBefore; i < host.tones().size(); ++i) {
            EXPECT_EQ(host.tones()[i].frequency, 200);
            EXPECT_EQ(host.tones()[i].end - host.tones()[i].start, 5000);
        }
    }
};

TEST_F(ControlsTest, MovesAreRefusedByWallsAndByPiecesTheProbesFind) {
    enum Key { Left, Right };
    const struct {
        const char* name;
        Key key;
        float pairCol, pairRow;
        int orientation;
        std::vector<Piece> pieces;
        float lockBefore;
        float pairColAfter;
        bool acts;
    } cases[] = {
        {"left into a free column", Left, 2, 5, 0, {}, 0, 1, true},
        {"right into a free column", Right, 2, 5, 0, {}, 0, 3, true},
        {"left against the wall", Left, 0, 5, 0, {}, 0, 0, false},
        {"right against the wall", Right, 4, 5, 0, {}, 0, 4, false},
        {"upright pair against the left wall", Left, -1, 5, 1, {}, 0, -1, false},
        {"upright pair against the right wall", Right, 4, 5, 3, {}, 0, 4, false},
        // On a whole row the probes look into the row below the pieces.
        {"left: piece below-left of A", Left, 2, 5, 0, {{2, 7, 4}}, 0, 2, false},
        {"left: a piece level with A does not refuse", Left, 2, 5, 0, {{2, 6, 4}}, 0, 1, true},
        {"right: piece below-right of B", Right, 2, 5, 0, {{5, 7, 4}}, 0, 2, false},
        // Half-way between rows the probes look into the lower of the two rows.
        {"left from a half row: piece in the lower row", Left, 2, 5.5f, 0, {{2, 7, 4}}, 0, 2, false},
        // The test of the piece whose neighbour is the other piece is skipped.
        {"left with A right of B: only B's probe counts", Left, 1, 5, 2, {{3, 7, 4}}, 0, 0, true},
        {"left with A right of B: B's probe refuses", Left, 1, 5, 2, {{2, 7, 4}}, 0, 1, false},
        {"left with A left of B: only A's probe counts", Left, 2, 5, 0, {{3, 7, 4}}, 0, 1, true},
        {"right with A left of B: only B's probe counts", Right, 1, 5, 0, {{3, 7, 4}}, 0, 2, true},
        {"right with A right of B: A's probe refuses", Right, 1, 5, 2, {{5, 7, 4}}, 0, 1, false},
        {"right with A right of B: only A's probe counts", Right, 1, 5, 2, {{4, 7, 4}}, 0, 2, true},
        {"left with A below B: both probes count", Left, 2, 5, 1, {{3, 8, 4}}, 0, 2, false},
        {"left with A above B: A's probe in the row of B", Left, 2, 5, 3, {{3, 6, 4}}, 0, 2, false},
        {"moveLock set: no move", Left, 2, 5, 0, {}, 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWell();
        tonesBefore = host.tones().size();
        for (const Piece& p : c.pieces) put(p.column, p.row, p.colour);
        placePair(c.pairCol, c.pairRow, c.orientation);
        state.moveLock = c.lockBefore;
        c.key == Left ? game::onLeftKey() : game::onRightKey();
        EXPECT_EQ(state.pairCol, c.pairColAfter);
        EXPECT_EQ(state.moveLock, c.acts ? 1 : c.lockBefore);
        expectClicks(c.acts ? 1 : 0);
    }
}

TEST_F(ControlsTest, WallsRefuseMovesAtEveryHeightWithoutAClick) {
    // Whatever the panel draws beside the well, no probe past a wall reads an empty cell.
    enum Key { Left, Right };
    const struct {
        const char* name;
        Key key;
        float pairCol;
        int orientation;
    } walls[] = {
        {"A left of B at the left wall", Left, 0, 0},    {"A below B at the left wall", Left, -1, 1},
        {"A right of B at the left wall", Left, -1, 2},  {"A above B at the left wall", Left, -1, 3},
        {"A left of B at the right wall", Right, 4, 0},  {"A below B at the right wall", Right, 4, 1},
        {"A right of B at the right wall", Right, 3, 2}, {"A above B at the right wall", Right, 4, 3},
    };
    for (const auto& w : walls) {
        for (float row = 0; row <= 10.5f; row += 0.5f) {
            // Only the heights a turn lets an upright pair reach (A on the screen).
            if (w.orientation == 1 && row > 10) continue;
            if (w.orientation == 3 && row < 1.5f) continue;
            SCOPED_TRACE(testing::Message() << w.name << ", row " << row);
            emptyWell();
            tonesBefore = host.tones().size();
            placePair(w.pairCol, row, w.orientation);
            w.key == Left ? game::onLeftKey() : game::onRightKey();
            EXPECT_EQ(state.pairCol, w.pairCol);
            EXPECT_EQ(state.moveLock, 0);
            expectClicks(0);
        }
    }
}

TEST_F(ControlsTest, ColumnBoundsHoldAMoveThatThePassesProbes) {
    // The bounds are a second guard: the move takes the frame and clicks, and
    // the pair stays at the bound.
    placePair(2, 5, 0);
    state.minPairCol = 2;
    game::onLeftKey();
    EXPECT_EQ(state.pairCol, 2);
    EXPECT_EQ(state.moveLock, 1);
    state.moveLock = 0;
    state.maxPairCol = 2;
    game::onRightKey();
    EXPECT_EQ(state.pairCol, 2);
    expectClicks(2);
}

TEST_F(ControlsTest, HandlersHoldThePlayKeys) {
    for (auto handler : {game::onLeftKey, game::onRightKey, game::onDownKey, game::onTurnKey}) {
        game::releasePlayKeys();
        placePair(2, 5, 0);
        state.moveLock = 1;
        handler();
        for (int key :
             {platform::KEY_UP, platform::KEY_LEFT, platform::KEY_RIGHT, platform::KEY_DOWN, platform::KEY_F5})
            EXPECT_TRUE(platform::eventSource(key).held) << key;
    }
}

TEST_F(ControlsTest, TurnsAreRefusedInTheirSevenCases) {
    const struct {
        const char* name;
        int orientation;
        float pairCol, pairRow;
        std::vector<Piece> pieces;
        bool turns;
    } cases[] = {
        {"A below B with B in the rightmost column", 1, 4, 5, {}, false},
        {"A above B with B in the leftmost column", 3, -1, 5, {}, false},
        {"A above B, column left of B taken", 3, 2, 5, {{3, 6, 4}}, false},
        // Half-way between rows the probe left of B looks into the lower row.
        {"A above B from a half row, lower row left of B taken", 3, 2, 5.5f, {{3, 7, 4}}, false},
        {"A above B from a half row, row below that taken", 3, 2, 5.5f, {{3, 8, 4}}, true},
        {"A below B, cell right of A taken", 1, 2, 5, {{5, 7, 4}}, false},
        {"A left of B, two rows below B taken", 0, 2, 5, {{4, 8, 4}}, false},
        {"A left of B, two rows below B free", 0, 2, 5, {{4, 9, 4}}, true},
        {"A left of B at row 10: the probe is below the screen", 0, 2, 10, {}, false},
        {"A left of B at row 10.5", 0, 2, 10.5f, {}, false},
        {"A left of B at row 9.5", 0, 2, 9.5f, {}, true},
        {"A right of B at row 0", 2, 2, 0, {}, false},
        {"A right of B at row 0.5", 2, 2, 0.5f, {}, false},
        {"A right of B at row 1", 2, 2, 1, {}, false},
        {"A right of B at row 1.5", 2, 2, 1.5f, {}, true},
        {"A right of B has no pixel test", 2, 1, 5, {{1, 6, 4}, {2, 7, 4}, {2, 5, 4}}, true},
        {"A below B in a free well", 1, 2, 5, {}, true},
        {"A above B in a free well", 3, 2, 5, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWell();
        tonesBefore = host.tones().size();
        for (const Piece& p : c.pieces) put(p.column, p.row, p.colour);
        placePair(c.pairCol, c.pairRow, c.orientation);
        const Well before0 = wellCells(0), before1 = wellCells(1);
        game::onTurnKey();
        EXPECT_EQ(state.orientation, c.turns ? (c.orientation + 1) % 4 : c.orientation);
        EXPECT_EQ(state.moveLock, c.turns ? 1 : 0);
        expectClicks(c.turns ? 1 : 0);
        if (!c.turns) {  // a refused turn leaves the picture alone, piece A included
            EXPECT_EQ(wellCells(0), before0);
            EXPECT_EQ(wellCells(1), before1);
        }
    }
}

// Moves the pair's picture on one page only, as when the two pages last drew
// it at different places (the pair fell or moved between the two frames).
void redrawPairOnPage(int page, float pairCol, float pairRow) {
    auto& s = state;
    const float oldCol = page == 0 ? s.drawnCol0 : s.drawnCol1, oldRow = page == 0 ? s.drawnRow0 : s.drawnRow1;
    platform::setPages(page, 1 - page);
    platform::putSprite(56 * oldCol + s.pieceAOffsetX, 33.5f * oldRow + s.pieceAOffsetY, s.emptyCellSprite);
    platform::putSprite(56 * oldCol + s.pieceBOffsetX, 33.5f * oldRow + s.pieceBOffsetY, s.emptyCellSprite);
    platform::putSprite(56 * pairCol + s.pieceAOffsetX, 33.5f * pairRow + s.pieceAOffsetY, s.pieceSprite6);
    platform::putSprite(56 * pairCol + s.pieceBOffsetX, 33.5f * pairRow + s.pieceBOffsetY, s.pieceSprite6);
    platform::setPages(0, 0);
    (page == 0 ? s.drawnCol0 : s.drawnCol1) = pairCol;
    (page == 0 ? s.drawnRow0 : s.drawnRow1) = pairRow;
}

TEST_F(ControlsTest, TurnMovesPieceAAroundBAndErasesItsOldImageOnBothPages) {
    const struct {
        int from;
        float offsetX, offsetY, minCol, maxCol;
    } cases[] = {
        {0, 256, 33.5f, -1, 4},
        {1, 312, 0, -1, 3},
        {2, 256, -33.5f, -1, 4},
        {3, 200, 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        emptyWell();
        // Page 0 shows the pair where it is now; page 1 still shows it a row
        // higher and a column to the left, where that page last drew it.
        placePair(1, 4, c.from);
        redrawPairOnPage(0, 2, 5);
        state.pairCol = 2;
        state.pairRow = 5;
        game::computePiecePositions();
        game::onTurnKey();
        EXPECT_EQ(state.pieceAOffsetX, c.offsetX);
        EXPECT_EQ(state.pieceAOffsetY, c.offsetY);
        EXPECT_EQ(state.minPairCol, c.minCol);
        EXPECT_EQ(state.maxPairCol, c.maxCol);
        // B stays; A's old image is gone from each page; the new A is drawn by the next frame.
        EXPECT_EQ(wellCells(0), wellWith({{4, 6, 6}}));
        EXPECT_EQ(wellCells(1), wellWith({{3, 5, 6}}));
        EXPECT_EQ(platform::display().activePage, 1);
        EXPECT_EQ(platform::display().visiblePage, 0);
    }
}

TEST_F(ControlsTest, DownKeyDoesNothingWhileTheFrameIsTaken) {
    placePair(2, 0, 0);
    state.moveLock = 1;
    game::onDownKey();
    EXPECT_EQ(state.pairRow, 0);
    EXPECT_EQ(state.landed, 0);
    EXPECT_EQ(wellCells(0), wellWith({{3, 1, 6}, {4, 1, 6}}));
}

TEST_F(ControlsTest, DropIsRefusedWhenAPieceWouldLandAtOnce) {
    // Refused: only moveLock changes. Otherwise the pair drops, here by no row
    // at all when a piece is directly below the probing piece.
    const struct {
        const char* name;
        int orientation;
        float pairRow;
        std::vector<Piece> pieces;
        bool refused;
        float restingRow;
    } cases[] = {
        {"two rows below A taken", 0, 0, {{3, 3, 4}}, true, 0},
        {"two rows below B taken", 0, 0, {{4, 3, 4}}, true, 0},
        {"A below B: two rows below A taken", 1, 0, {{4, 4, 4}}, true, 0},
        {"A below B: B's probe is skipped", 1, 0, {{4, 3, 4}}, false, 0},
        {"A above B: A's probe is skipped", 3, 1, {{4, 3, 4}}, false, 1},
        {"A above B: two rows below B taken", 3, 1, {{4, 4, 4}}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWell();
        for (const Piece& p : c.pieces) put(p.column, p.row, p.colour);
        placePair(2, c.pairRow, c.orientation);
        const Well before0 = wellCells(0), before1 = wellCells(1);
        game::onDownKey();
        EXPECT_EQ(state.moveLock, 1);
        EXPECT_EQ(state.landed, c.refused ? 0 : 1);
        EXPECT_EQ(state.pairRow, c.restingRow);
        if (c.refused) {
            EXPECT_EQ(wellCells(0), before0);
            EXPECT_EQ(wellCells(1), before1);
        }
    }
}

// Records the pair's row in each key window that the drop opens. KEY_UP is in
// the play-key group but has no handler in the game, so a handler put there
// sees every window; it presses itself again for the next one.
std::vector<float> windowRows;
void recordWindow() {
    if (windowRows.empty() || windowRows.back() != state.pairRow) windowRows.push_back(state.pairRow);
    platform::KeyPress up;
    platform::keyPressForName("UP", up);
    platform::hostPress(up);
}

TEST_F(ControlsTest, DropFallsAWholeRowPerFrameToTheFloor) {
    const struct {
        const char* name;
        int orientation;
        float pairRow;
        std::vector<Piece> pieces;
        std::vector<float> windows;
        float restingRow;
        Well after;
    } cases[] = {
        {"level pair from the top",
         0,
         0,
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         11,
         wellWith({{3, 12, 6}, {4, 12, 6}})},
        {"from a half row it first goes to the next whole row",
         0,
         4.5f,
         {},
         {5, 6, 7, 8, 9, 10, 11},
         11,
         wellWith({{3, 12, 6}, {4, 12, 6}})},
        {"A below B: the lower piece rests in the bottom row",
         1,
         6,
         {},
         {7, 8, 9, 10},
         10,
         wellWith({{4, 11, 6}, {4, 12, 6}})},
        {"A above B lands on B's probe only",
         3,
         2,
         {{4, 10, 2}},
         {3, 4, 5, 6, 7, 8},
         8,
         wellWith({{4, 8, 6}, {4, 9, 6}, {4, 10, 2}})},
        {"level pair onto a piece under B",
         0,
         2,
         {{4, 9, 5}},
         {3, 4, 5, 6, 7},
         7,
         wellWith({{3, 8, 6}, {4, 8, 6}, {4, 9, 5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWell();
        for (const Piece& p : c.pieces) put(p.column, p.row, p.colour);
        placePair(2, c.pairRow, c.orientation);
        windowRows.clear();
        platform::onKey(platform::KEY_UP, recordWindow);
        game::holdPlayKeys();
        recordWindow();  // remembered while held: runs in the first window
        windowRows.clear();
        game::onDownKey();
        EXPECT_EQ(windowRows, c.windows);
        EXPECT_EQ(state.landed, 1);
        EXPECT_EQ(state.pairRow, c.restingRow);
        EXPECT_NE(state.landedMark, 0);
        // Both pages show the pair at rest and nothing of its way down.
        EXPECT_EQ(wellCells(0), c.after);
        EXPECT_EQ(wellCells(1), c.after);
    }
}

TEST_F(ControlsTest, KeysDuringTheDropAreIgnored) {
    placePair(2, 0, 0);
    for (const char* name : {"LEFT", "RIGHT", "F5"}) {
        platform::KeyPress key;
        platform::keyPressForName(name, key);
        platform::hostPress(key);  // held: remembered for the drop's first window
    }
    game::onDownKey();
    EXPECT_EQ(state.pairCol, 2);
    EXPECT_EQ(state.orientation, 0);
    EXPECT_EQ(state.pairRow, 11);
    expectClicks(0);
    // Handled and dropped in the drop's own windows, not kept for a later one.
    for (int key : {platform::KEY_LEFT, platform::KEY_RIGHT, platform::KEY_F5})
        EXPECT_FALSE(platform::eventSource(key).pending) << key;
}

}  // namespace
