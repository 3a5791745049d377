// SPDX-License-Identifier: GPL-3.0-or-later
// The sprites built at set-up, the pair kinds, and the next-pair box that
// hands each new pair its images.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pictures/pictures.h"
#include "platform/display.h"
#include "well_fixture.h"

namespace {

using namespace platform;

// The colour most dots of a sprite have, apart from the eyes (7) and the empty colour (9).
int bodyColour(const Sprite& s) {
    // Eyes and empty dots are left out of the count, so a sprite made only of 7 and 9 gives -1.
    std::map<int, int> counts;
    for (uint8_t d : s.dots)
        if (d != 7 && d != 9) ++counts[d];
    int best = -1, most = 0;
    // The map runs in rising colour order and a later colour must beat the count, not equal it, so
    // on a tie the lowest colour number wins.
    for (auto [colour, n] : counts)
        if (n > most) best = colour, most = n;
    return best;
}

// Dots are stored row by row with no range check, so x must stay below the sprite's own width. The
// same x, y has a different index in a 33-wide and a 34-wide sprite.
int at(const Sprite& s, int x, int y) { return s.dots[y * s.width + x]; }

class SpriteTest : public WellFixture {};

TEST_F(SpriteTest, EmptyCellIsA33By31BlockOfColourNine) {
    const Sprite& e = game::state.emptyCellSprite;
    EXPECT_EQ(e.width, 33);
    EXPECT_EQ(e.height, 31);
    // Comparing the set of values with {9} fails on a single stray dot and also on a sprite with
    // no dots.
    EXPECT_EQ(std::set<uint8_t>(e.dots.begin(), e.dots.end()), std::set<uint8_t>{9});
}

TEST_F(SpriteTest, PiecesDifferOnlyInTheColourOfTheirBody) {
    const auto& s = game::state;
    const struct {
        const Sprite* sprite;
        int colour;
    } pieces[] = {{&s.pieceSprite6, 6},
                  {&s.pieceSprite2, 2},
                  {&s.pieceSprite4, 4},
                  {&s.pieceSprite1, 1},
                  {&s.pieceSprite5, 5}};
    // pieceSprite6 is the pattern for the others: where it has 6 a piece must have its own colour,
    // and everywhere else the two must agree.
    const Sprite& yellow = s.pieceSprite6;
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.colour);
        ASSERT_EQ(piece.sprite->width, 33);
        ASSERT_EQ(piece.sprite->height, 31);
        EXPECT_EQ(bodyColour(*piece.sprite), piece.colour);
        int body = 0, mismatches = 0;
        // The same index is used for both sprites, so the size ASSERTs above have to stay ahead of
        // this loop. Mismatches are counted and checked once, which gives one failure per piece
        // instead of up to 1023.
        for (size_t i = 0; i < yellow.dots.size(); ++i) {
            const int expected = yellow.dots[i] == 6 ? piece.colour : yellow.dots[i];
            mismatches += piece.sprite->dots[i] != expected;
            body += piece.sprite->dots[i] == piece.colour;
        }
        EXPECT_EQ(mismatches, 0);
        // 33 * 31 / 2 is 511 in whole numbers, so at least 512 of the 1023 dots must have the body
        // colour.
        EXPECT_GT(body, 33 * 31 / 2);  // a filled face, not an outline
        // Eyes white, pupils and the unpainted first column in the empty colour.
        int white = 0;
        for (uint8_t d : piece.sprite->dots) white += d == 7;
        EXPECT_GT(white, 20);
        for (int y = 0; y < 31; ++y) EXPECT_EQ(at(*piece.sprite, 0, y), 9);
    }
}

TEST_F(SpriteTest, FireSpriteHasItsFlamesAndBase) {
    const Sprite& fire = game::state.fireSprite;
    ASSERT_EQ(fire.width, 33);
    ASSERT_EQ(fire.height, 31);
    std::map<int, int> counts;
    for (uint8_t d : fire.dots) ++counts[d];
    // A colour that is absent from the sprite reads as 0 from the map and fails here.
    for (int colour : {4, 14, 6}) EXPECT_GT(counts[colour], 20) << colour;
    // The base lies below the flames.
    EXPECT_EQ(at(fire, 14, 28), 6);
}

TEST_F(SpriteTest, EverySpriteIsItsPictureDrawnAloneOnAnEmptyRectangle) {
    // Nothing of the picture built before may show through in the next one.
    const auto& s = game::state;
    const struct {
        const char* name;
        const Sprite* sprite;
        void (*draw)();
        int colour;
    } builds[] = {
        {"yellow", &s.pieceSprite6, game::drawPieceImage, 6}, {"green", &s.pieceSprite2, game::drawPieceImage, 2},
        {"red", &s.pieceSprite4, game::drawPieceImage, 4},    {"blue", &s.pieceSprite1, game::drawPieceImage, 1},
        {"violet", &s.pieceSprite5, game::drawPieceImage, 5}, {"fire", &s.fireSprite, game::drawFireBlock, 0},
    };
    for (const auto& b : builds) {
        SCOPED_TRACE(b.name);
        resetDisplay();
        setColourMode(3);
        // This window turns the 200 by 200 rectangle into 33 by 31 dots. Across, (200 + 1410) *
        // 639 / 4000 is 257.2 and (400 + 1410) * 639 / 4000 is 289.1, so columns 257 to 289; down,
        // rows 200 to 230.
        setWindow(-1410, -1200, 2590, 1400);
        // Dots that the picture leaves unpainted keep this 9, as in a piece's first column, so the
        // fill must come before the drawing.
        fillBox(200, 100, 400, 300, 9);
        // The draw functions take no arguments; colour and shift are handed over in the state and
        // must be set before the call.
        game::state.drawColour = static_cast<float>(b.colour);
        game::state.pieceShift = 90;
        b.draw();
        EXPECT_EQ(getSprite(200, 100, 400, 300).dots, b.sprite->dots);
    }
}

TEST_F(SpriteTest, KindsTableNamesTheColoursOfEachPair) {
    // Kinds count from 1 and the table from 0, so kind 6 is row 5, {2, 4}. Colour 5 appears only
    // from kind 11 on, and the five colours give 15 pairs when order is ignored.
    const int colours[15][2] = {{6, 6}, {6, 2}, {6, 4}, {6, 1}, {2, 2}, {2, 4}, {2, 1}, {4, 4},
                                {4, 1}, {1, 1}, {5, 6}, {5, 2}, {5, 4}, {5, 1}, {5, 5}};
    for (int kind = 1; kind <= 15; ++kind) {
        EXPECT_EQ(bodyColour(game::kindSpriteA(kind)), colours[kind - 1][0]) << "kind " << kind;
        EXPECT_EQ(bodyColour(game::kindSpriteB(kind)), colours[kind - 1][1]) << "kind " << kind;
    }
}

TEST_F(SpriteTest, AfterTheSetUpTheBuildRectangleIsPlainWellAndThePlayWindowIsInForce) {
    // After the set-up the play window is in force and the build rectangle on
    // page 1 is plain well colour.
    EXPECT_EQ(display().xa, -203);
    EXPECT_EQ(display().xb, 800);
    // These are the dots onto which the build window maps its rectangle from 200, 100 to 400, 300.
    for (int y = 200; y <= 230; ++y)
        for (int x = 257; x <= 289; ++x) ASSERT_EQ(display().pages[1][y * SCREEN_WIDTH + x], 9) << x << "," << y;
}

class NextPairTest : public WellFixture {
protected:
    // The corners are mapped through the window in force, so this needs the play window. Its x
    // runs from -203 to 800: -50 falls on dot 97, 1 on 130 and 51 on 162. The left slot is
    // therefore 34 dots wide, the right one 33, and they share column 130. Pages 0, 0 are set
    // again at the end, whichever page was read.
    static Sprite slot(int page, float x1, float x2) {
        setPages(page, page);
        Sprite s = getSprite(x1, 85, x2, 116);
        setPages(0, 0);
        return s;
    }
};

TEST_F(NextPairTest, EachPairTakesTheImagesTheBoxShowedAndTheBoxShowsTheFollowingPair) {
    game::newPair();
    const int first = static_cast<int>(game::state.nextKind);
    for (int page : {0, 1}) {
        EXPECT_EQ(slot(page, -50, 1).dots.size(), 34u * 31u);
        // The right slot holds the piece-B sprite exactly; the left slot piece A plus one shared column.
        EXPECT_EQ(slot(page, 1, 51).dots, game::kindSpriteB(first).dots) << "page " << page;
        const Sprite left = slot(page, -50, 1);
        const Sprite& a = game::kindSpriteA(first);
        // The widths differ, 34 against 33, so the dot lists cannot be compared whole. The loop
        // stops before column 33, which belongs to the right slot.
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 33; ++x) ASSERT_EQ(at(left, x, y), at(a, x, y));
    }
    // The first pair was taken from an empty box: it falls as kind 1, drawn with pieceSprite6.
    EXPECT_EQ(std::set<uint8_t>(game::state.pairImageA.dots.begin(), game::state.pairImageA.dots.end()),
              std::set<uint8_t>{0});
    // The box has to be read before the next newPair, which replaces its pictures with those of
    // the following pair.
    const Sprite boxBefore = slot(1, -50, 1);
    game::newPair();
    EXPECT_EQ(game::state.pairImageA.dots, boxBefore.dots);
    EXPECT_EQ(game::state.pairImageB.dots, game::kindSpriteB(first).dots);
    // nextKind is read afresh because the second newPair has chosen another kind; `first` now
    // names the falling pair.
    EXPECT_EQ(slot(0, 1, 51).dots, game::kindSpriteB(static_cast<int>(game::state.nextKind)).dots);
}

TEST_F(NextPairTest, KindsComeFromTenPlusLevelAtMostFifteen) {
    const struct {
        float level;
        int highest;
    } cases[] = {{0, 10}, {3, 13}, {5, 15}, {9, 15}};
    // The highest kind is 10 + level, capped at 15: level 3 gives 13, level 9 gives 15 and not 19.
    // At level 0 kinds 11 to 15, the ones with colour 5, cannot come up.
    for (const auto& c : cases) {
        game::state.level = c.level;
        std::set<int> seen;
        for (int i = 0; i < 300; ++i) {
            game::newPair();
            seen.insert(static_cast<int>(game::state.nextKind));
        }
        EXPECT_EQ(*seen.begin(), 1) << "level " << c.level;
        EXPECT_EQ(*seen.rbegin(), c.highest) << "level " << c.level;
        // With 1 as the smallest and `highest` as the largest, a count equal to `highest` means
        // that no kind in between was missed in the 300 draws.
        EXPECT_EQ(static_cast<int>(seen.size()), c.highest) << "level " << c.level;
    }
}

TEST_F(NextPairTest, NewPairStartsLevelAtTheTopWithKeysLocked) {
    // Values unlike the expected start ones, so that the test fails if newPair leaves them alone.
    game::state.pairCol = 4;
    game::state.pairRow = 7;
    game::state.orientation = 2;
    game::newPair();
    const auto& s = game::state;
    const float got[] = {s.pairCol,       s.pairRow,       s.orientation, s.pieceAOffsetX, s.pieceAOffsetY,
                         s.pieceBOffsetX, s.pieceBOffsetY, s.minPairCol,  s.maxPairCol,    s.landed,
                         s.moveLock,      s.pageFlag,      s.drawnCol0,   s.drawnRow0,     s.drawnCol1,
                         s.drawnRow1,     s.cellWidth,     s.cellHeight,  s.fallCounter};
    // Matched with `got` by position, so a value added to one list needs its partner at the same
    // place in the other. "value 10" in a failure is moveLock, expected 1. Piece B starts one cell
    // width to the right of piece A: 200 + 56 = 256.
    const float want[] = {2, 0, 0, 200, 0, 256, 0, 0, 4, 0, 1, 0, 2, 0, 2, 0, 56, 33.5f, 0};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << "value " << i;
    EXPECT_EQ(display().xa, -203);
    EXPECT_EQ(display().yb, 400);
}

}  // namespace
