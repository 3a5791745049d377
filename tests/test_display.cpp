// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics pages: window mapping, modes and palette, lines, boxes, paint,
// sprites, pointColour, the composed picture and argument errors.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/shown_screen.h"
#include "platform/text_layer.h"
#include "screen_probe.h"

using namespace platform;

namespace {

using probe::countDots;
using probe::dot;
// Reads whichever page is active at the time of the call, so its answer changes after setPages;
// tests that need a fixed page use the overload that takes one.
int dot(int x, int y) { return dot(display().activePage, x, y); }

// Every dot of the active page of one colour, as (x, y) pairs.
std::set<std::pair<int, int>> dotsOf(int colour) {
    // The set sorts by x and then y, so for a filled rectangle begin() is the top-left dot and
    // rbegin() the bottom-right one. Tests below rely on that order.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (dot(x, y) == colour) out.insert({x, y});
    return out;
}

}  // namespace

class DisplayTest : public MachineFixture {};

// --- window mapping -----------------------------------------------------

struct MappingCase {
    const char* what;
    // When false the case runs with no window, and x1 to y2 are ignored.
    bool window;
    float x1, y1, x2, y2;
    float wx, wy;
    // The expected dot may lie outside the screen: mapping does not clip, so 1278 or -320 is a
    // valid result here.
    int dx, dy;
};

// A window stretches its width over 639 steps and its height over 399, then rounds. For the arrow
// start, x is 47 * 639 / 630 = 47.67, giving 48, and y is (193 - 50) * 399 / 400 = 142.64, giving
// 143.
TEST_F(DisplayTest, WindowMapsWorldPointsToDots) {
    const MappingCase cases[] = {
        {"title window top-left", true, 0, 50, 630, 450, 0, 50, 0, 0},
        {"title window bottom-right", true, 0, 50, 630, 450, 630, 450, 639, 399},
        {"title window arrow start", true, 0, 50, 630, 450, 47, 193, 48, 143},
        {"speed window x 0.5", true, -45, -250, 155, 150, 0.5f, -250, 145, 0},
        {"speed window x 100", true, -45, -250, 155, 150, 100, 150, 463, 399},
        {"swapped corners map as ordered ones", true, 10, 20, 0, 0, 5, 10, 320, 200},
        {"beyond the right edge stays off screen", true, 0, 0, 10, 10, 20, 5, 1278, 200},
        {"left of the window is negative", true, 0, 0, 10, 10, -5, -5, -320, -200},
        // Scale exactly 0.5: the halfway values go to the even neighbour.
        {"half to even, 0.5 -> 0", true, 0, 0, 1278, 798, 1, 1, 0, 0},
        {"half to even, 1.5 -> 2", true, 0, 0, 1278, 798, 3, 3, 2, 2},
        {"half to even, 2.5 -> 2", true, 0, 0, 1278, 798, 5, 5, 2, 2},
        {"no window: dots, 2.5 -> 2", false, 0, 0, 0, 0, 2.5f, 3.5f, 2, 4},
        {"no window: negative half", false, 0, 0, 0, 0, -0.5f, -1.5f, 0, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the window of the case before, so that the windowless rows really are read as dot
        // coordinates.
        removeWindow();
        if (c.window) setWindow(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(mapX(c.wx), c.dx);
        EXPECT_EQ(mapY(c.wy), c.dy);
    }
}

// Without a window a coordinate is rounded to the nearest dot, halves to the
// even one, as nearbyint rounds: at every half and quarter of the screen's
// range and beyond it, beside the point from which floats have no fraction,
// and far off (where the dot is held at a bound).
TEST_F(DisplayTest, CoordinatesRoundToDotsAsNearbyintDoes) {
    // Also small enough to fit an int, and exactly representable as a float, so clamping to it
    // adds no rounding of its own.
    static constexpr float BOUND = 536870912.0f;  // 2^29
    // The clamp has to come before the cast, because converting a float outside int's range is
    // undefined. 1e10 becomes 536870912, while 2.5 becomes 2 under the default rounding mode.
    auto expected = [](float v) { return static_cast<int>(std::clamp(std::nearbyint(v), -BOUND, BOUND)); };
    // Values where shortcuts for rounding go wrong. 0.49999997 is just under a half and must give
    // 0, yet adding 0.5 to it in single precision yields 1. From 8388608, which is 2^23,
    // neighbouring floats are at least 1 apart.
    std::vector<float> values = {0.0f,        -0.0f,       0.49999997f, -0.49999997f, 0.50000006f,
                                 8388607.5f,  -8388607.5f, 8388608.0f,  -8388608.0f,  8388609.0f,
                                 16777217.0f, 1e-45f,      -1e-45f,     1e10f,        -1e10f};
    // Quarter steps from -1250 to 1250; quarters are exact in binary, so the halves among them are
    // true ties.
    for (int k = -5000; k <= 5000; ++k) values.push_back(static_cast<float>(k) / 4);
    // Grows by a constant factor to sample each magnitude up to 1e9. The last steps pass 2^29, so
    // both bounds are reached as well.
    for (float v = 1; v < 1e9f; v *= 1.37f) {
        values.push_back(v + 0.5f);
        values.push_back(-v - 0.5f);
    }
    removeWindow();
    for (float v : values) {
        SCOPED_TRACE(v);
        // ASSERT rather than EXPECT, so that one wrong rounding rule stops at its first value
        // instead of reporting thousands.
        ASSERT_EQ(mapX(v), expected(v));
        ASSERT_EQ(mapY(v), expected(v));
    }
}

TEST_F(DisplayTest, SwappedCornersBehaveExactlyAsOrderedOnes) {
    setWindow(10, 20, 0, 0);
    // A reference to the live state, not a snapshot: the scale checks at the end of the test read
    // the second window through it.
    const Display& d = display();
    EXPECT_EQ(d.xa, 0);
    EXPECT_EQ(d.xb, 10);
    EXPECT_EQ(d.ya, 0);
    EXPECT_EQ(d.yb, 20);
    std::vector<std::pair<int, int>> swapped, ordered;
    // Runs from -3 to 23 so that both axes are sampled before, inside and beyond the window (10
    // wide, 20 high).
    for (float w = -3; w <= 23; w += 0.37f) swapped.push_back({mapX(w), mapY(w)});
    setWindow(0, 0, 10, 20);
    for (float w = -3; w <= 23; w += 0.37f) ordered.push_back({mapX(w), mapY(w)});
    EXPECT_EQ(swapped, ordered);
    // 639 / 10 and 399 / 20: the scale is dots per world unit, counted between the first and last
    // dot, hence 639 and not 640.
    EXPECT_FLOAT_EQ(d.sx, 63.9f);
    EXPECT_FLOAT_EQ(d.sy, 19.95f);
}

// The play screen's rectangles in the panel window land on these dots; a fill
// covers exactly them.
TEST_F(DisplayTest, PanelWindowRectanglesCoverTheirDots) {
    // World corners first, then the inclusive dot corners they should reach. The scale is 639 /
    // 600 = 1.065 across and 399 / 400 = 0.9975 down, so the well's left edge is (200 + 40) *
    // 1.065 = 255.6, giving 256.
    struct Rect {
        const char* what;
        float x1, y1, x2, y2;
        int dx1, dy1, dx2, dy2;
    };
    const Rect rects[] = {
        {"well", 200, 0, 400, 400, 256, 0, 469, 399},
        {"side panel", 20, 0, 150, 400, 64, 0, 202, 399},
        {"next-pair box", 30, 10, 140, 120, 75, 10, 192, 120},
        {"level box", 40, 125, 130, 145, 85, 125, 181, 145},
        {"hi-score box", 30, 175, 140, 195, 75, 175, 192, 195},
        {"score box", 30, 225, 140, 245, 75, 224, 192, 244},
        {"thunder gauge box", 35, 280, 75, 390, 80, 279, 122, 389},
        {"fire gauge box", 95, 280, 135, 390, 144, 279, 186, 389},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(r.what);
        clearScreen();
        // Set again in each round; clearScreen leaves the window alone, so the order of these two
        // calls does not matter to the mapping.
        setWindow(-40, 0, 560, 400);
        fillBox(r.x1, r.y1, r.x2, r.y2, 9);
        auto dots = dotsOf(9);
        // Both edges count, hence the + 1 on each side. The well, for example, is 214 * 400 dots.
        // Together with the two extreme corners below, the count rules out a box that is shifted,
        // short or has holes.
        EXPECT_EQ(dots.size(), static_cast<size_t>((r.dx2 - r.dx1 + 1) * (r.dy2 - r.dy1 + 1)));
        EXPECT_EQ(*dots.begin(), std::make_pair(r.dx1, r.dy1));
        EXPECT_EQ(*dots.rbegin(), std::make_pair(r.dx2, r.dy2));
    }
}

TEST_F(DisplayTest, WellColumnLinesFallOnTheirDotColumns) {
    setWindow(-40, 0, 560, 400);
    const float wellRight = 400;
    // A third cannot be held exactly in a float, and the rounding adds up over the repeated
    // additions below.
    const float gridStep = (wellRight - 200) / 6;
    std::vector<int> columns;
    // Six lines are drawn, not seven: after six steps the accumulated gridX lies slightly above
    // 400, so the loop ends before the right edge. Computing each position from an index instead
    // could add a column at 469.
    for (float gridX = 200; gridX <= wellRight; gridX = gridX + gridStep) {
        drawLine(gridX, 0, gridX, 400, 1);
        columns.push_back(mapX(gridX));
    }
    EXPECT_EQ(columns, (std::vector<int>{256, 291, 327, 362, 398, 433}));
    for (int x : columns) {
        EXPECT_EQ(dot(x, 0), 1);
        EXPECT_EQ(dot(x, 399), 1);
    }
    // Checks that the lines are one dot wide and span the full height, with no other dots of that
    // colour.
    EXPECT_EQ(static_cast<int>(dotsOf(1).size()), 6 * 400);
}

// --- modes and palette ----------------------------------------------------

TEST_F(DisplayTest, StartsWithTheDefaultPaletteAndOverlayMode) {
    // Twelve-bit colours, four bits each for red, green and blue. In codes 0 to 7, bit 0 switches
    // blue, bit 1 green and bit 2 red at full strength; codes 9 to 15 repeat this at strength A.
    const uint16_t expected[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
                                   0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(display().palette[i], expected[i]) << "code " << i;
    EXPECT_EQ(display().screenMode, MODE_OVERLAY_TEXT);
    EXPECT_EQ(display().activePage, 0);
    EXPECT_EQ(display().visiblePage, 0);
    EXPECT_FALSE(display().windowSet);
    EXPECT_EQ(countDots(0, 0) + countDots(1, 0), 2 * PAGE_DOTS);
}

// Something on every part of the display that a reset clears.
static void dirtyEverything() {
    // The order matters: the fills come before setWindow so that their corners are dots, and the
    // last setPages leaves page 0 active and page 1 visible. Callers rely on page 1 being full of
    // colour 5, page 0 full of colour 4, and the cursor standing in column 12.
    setPages(1, 1);
    fillBox(0, 0, 639, 399, 5);
    setPages(0, 1);
    fillBox(0, 0, 639, 399, 4);
    setPalette(14, 0xD61);
    setWindow(0, 0, 10, 10);
    setTextColour(3);
    locate(5, 7);
    printTextNoNewline("HELLO");
}

TEST_F(DisplayTest, ModeChangesResetTheDisplay) {
    struct Change {
        const char* what;
        std::function<void()> change;
        // The values expected after the change. Selecting a screen mode without pages goes to
        // pages 0 and 0, whereas a colour mode change keeps the 0 and 1 that dirtyEverything
        // leaves.
        int activePage, visiblePage, screenMode, colourMode;
    };
    const Change changes[] = {
        {"bitmap mode, no pages", [] { setScreenMode(MODE_BITMAP_TEXT); }, 0, 0, MODE_BITMAP_TEXT, 0},
        {"bitmap mode with pages", [] { setScreenMode(MODE_BITMAP_TEXT, 1, 0); }, 1, 0, MODE_BITMAP_TEXT, 0},
        {"colour mode 3 keeps the pages", [] { setColourMode(3); }, 0, 1, MODE_OVERLAY_TEXT, 3},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        // Brings the machine back to its starting modes; otherwise a change made by the row before
        // could already be in force and would then reset nothing.
        resetMachine();
        dirtyEverything();
        c.change();
        const Display& d = display();
        // The default for code 14, replacing the 0xD61 set by dirtyEverything.
        EXPECT_EQ(d.palette[14], 0xAA0);
        EXPECT_FALSE(d.windowSet);
        // With the old window of 0 to 10 still in force this would be 7.6 * 63.9 = 485.6, giving
        // 486.
        EXPECT_EQ(mapX(7.6f), 8);  // dot coordinates again
        EXPECT_EQ(countDots(0, 0) + countDots(1, 0), 2 * PAGE_DOTS);
        EXPECT_EQ(d.activePage, c.activePage);
        EXPECT_EQ(d.visiblePage, c.visiblePage);
        EXPECT_EQ(d.screenMode, c.screenMode);
        EXPECT_EQ(d.colourMode, c.colourMode);
        EXPECT_EQ(textState().row, 1);
        EXPECT_EQ(textState().column, 1);
        EXPECT_EQ(textState().colour, 7);
        // The dump ends each of the 25 text rows with a newline, so an empty screen is 25 newlines
        // and nothing else.
        EXPECT_EQ(textDumpUtf8(), std::string(25, '\n'));
    }
}

TEST_F(DisplayTest, SelectingTheModeInForceChangesNothing) {
    struct Call {
        const char* what;
        std::function<void()> call;
    };
    const Call calls[] = {
        {"same mode, no pages", [] { setScreenMode(MODE_OVERLAY_TEXT); }},
        {"same mode, same pages", [] { setScreenMode(MODE_OVERLAY_TEXT, 0, 1); }},
        {"colour mode already in force", [] { setColourMode(3); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        resetMachine();
        // Must come before dirtyEverything, since changing the colour mode clears the display. It
        // also makes the third call a repeat of the mode in force.
        setColourMode(3);
        dirtyEverything();
        // The two pages lie one after the other in memory, so a single range copies both. It has
        // to be a copy, because display() refers to the live pages.
        std::vector<uint8_t> before(display().pages[0], display().pages[0] + 2 * PAGE_DOTS);
        std::string text = textDumpUtf8();
        c.call();
        const Display& d = display();
        EXPECT_EQ(std::vector<uint8_t>(d.pages[0], d.pages[0] + 2 * PAGE_DOTS), before);
        EXPECT_EQ(d.palette[14], 0xD61);
        EXPECT_TRUE(d.windowSet);
        EXPECT_EQ(d.activePage, 0);
        EXPECT_EQ(d.visiblePage, 1);
        EXPECT_EQ(textDumpUtf8(), text);
        EXPECT_EQ(textState().colour, 3);
        // HELLO was printed from column 7, so the cursor stands at 7 + 5 = 12.
        EXPECT_EQ(textState().column, 12);
    }
}

TEST_F(DisplayTest, SameModeWithOtherPagesOnlySwitchesPages) {
    dirtyEverything();
    // dirtyEverything left pages 0 and 1, so this swaps them while naming the mode already in
    // force.
    setScreenMode(MODE_OVERLAY_TEXT, 1, 0);
    EXPECT_EQ(display().activePage, 1);
    EXPECT_EQ(display().visiblePage, 0);
    EXPECT_EQ(display().palette[14], 0xD61);
    // The colour 5 fill on page 1 is still there, which shows that a switch of pages does not
    // clear the page it selects.
    EXPECT_EQ(countDots(1, 5), PAGE_DOTS);
}

// clearScreen empties the page drawn on and the text, and homes the cursor;
// the page shown, the palette, the window and the text colour stay.
TEST_F(DisplayTest, ClearScreenEmptiesTheActivePageAndTheTextOnly) {
    dirtyEverything();
    // Swaps the roles of the pages so that clearing the active page can be told apart from
    // clearing the visible one.
    setPages(1, 0);
    clearScreen();
    const Display& d = display();
    EXPECT_EQ(countDots(1, 0), PAGE_DOTS);
    EXPECT_EQ(countDots(0, 4), PAGE_DOTS);
    EXPECT_EQ(textDumpUtf8(), std::string(25, '\n'));
    EXPECT_EQ(textState().row, 1);
    EXPECT_EQ(textState().column, 1);
    EXPECT_EQ(textState().colour, 3);
    EXPECT_EQ(d.palette[14], 0xD61);
    EXPECT_TRUE(d.windowSet);
    EXPECT_EQ(d.activePage, 1);
    EXPECT_EQ(d.visiblePage, 0);
    EXPECT_EQ(d.screenMode, MODE_OVERLAY_TEXT);
}

TEST_F(DisplayTest, ComposedFrameScalesTwelveBitColours) {
    // Comes first because changing the colour mode puts the default palette back, which would undo
    // the setPalette below.
    setColourMode(3);
    setPalette(3, 0x3A5);
    fillBox(0, 0, 9, 9, 3);
    fillBox(10, 0, 19, 9, 7);
    std::vector<uint32_t> rgb;
    composeFrame(rgb);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(PAGE_DOTS));
    // Each four-bit part is multiplied by 17, repeating its digit: 3, A, 5 become 33, AA, 55, so F
    // reaches the full FF.
    EXPECT_EQ(rgb[0], 0x33AA55u);
    // The picture is stored row by row, so index 15 is x 15 on the top row, inside the second box.
    // The index used below is the left end of row 20, under both boxes.
    EXPECT_EQ(rgb[15], 0xFFFFFFu);
    EXPECT_EQ(rgb[SCREEN_WIDTH * 20], 0x000000u);
    // A palette change recolours what is already drawn.
    setPalette(3, 0xF08);
    composeFrame(rgb);
    EXPECT_EQ(rgb[0], 0xFF0088u);
}

TEST_F(DisplayTest, DrawingOnTheHiddenPageShowsNothingUntilItIsShown) {
    std::vector<uint32_t> before, after;
    composeFrame(before);
    // Taken before any change, as the baseline for whether the visible picture may have changed.
    // Work on the hidden page must leave it alone; showing another page or drawing on the visible
    // one must raise it.
    uint64_t version = display().shownVersion;
    setPages(1, 0);
    fillBox(100, 100, 200, 200, 4);
    composeFrame(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(display().shownVersion, version);
    setPages(1, 1);
    EXPECT_GT(display().shownVersion, version);
    composeFrame(after);
    // Row 150, column 150 lies inside the box, and colour 4 is 0xF00 in the default palette.
    EXPECT_EQ(after[150 * SCREEN_WIDTH + 150], 0xFF0000u);
    version = display().shownVersion;
    drawLine(0, 0, 5, 5, 2);
    EXPECT_GT(display().shownVersion, version);
}

// --- lines and boxes ----------------------------------------------------------

TEST_F(DisplayTest, LinesAreEightConnectedJoinBothEndsAndDoNotDependOnDirection) {
    // The samples include a single dot, level and upright lines, both kinds of slope, and lines
    // given from right to left or bottom to top.
    struct Line {
        int x1, y1, x2, y2;
    };
    const Line lines[] = {
        {10, 10, 10, 10},   {0, 0, 639, 0},   {5, 399, 5, 0},       {10, 10, 50, 30}, {50, 30, 10, 10},
        {100, 10, 90, 300}, {0, 399, 639, 0}, {300, 200, 301, 390}, {20, 20, 60, 60}, {600, 5, 3, 7},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2);
        clearScreen();
        drawLine(l.x1, l.y1, l.x2, l.y2, 6);
        auto forward = dotsOf(6);
        // From (10, 10) to (50, 30) the longer axis takes 40 steps, giving 41 dots; a line whose
        // ends coincide still draws one.
        EXPECT_EQ(forward.size(), static_cast<size_t>(std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1)) + 1));
        EXPECT_TRUE(forward.count({l.x1, l.y1}));
        EXPECT_TRUE(forward.count({l.x2, l.y2}));
        // One dot per step of the longer axis, each the neighbour of the last.
        bool steep = std::abs(l.y2 - l.y1) > std::abs(l.x2 - l.x1);
        std::vector<std::pair<int, int>> path(forward.begin(), forward.end());
        // The set's own order does not follow a steep line. From (100, 10) to (90, 300), x falls
        // as y rises, so sorting by x would put dots next to each other that are far apart on the
        // line.
        std::sort(path.begin(), path.end(),
                  [&](auto a, auto b) { return steep ? a.second < b.second : a.first < b.first; });
        for (size_t i = 1; i < path.size(); ++i) {
            EXPECT_LE(std::abs(path[i].first - path[i - 1].first), 1);
            EXPECT_LE(std::abs(path[i].second - path[i - 1].second), 1);
        }
        clearScreen();
        drawLine(l.x2, l.y2, l.x1, l.y1, 6);
        // The sets must be equal, not merely similar: rounding a tie towards the starting end
        // would make the two directions differ.
        EXPECT_EQ(dotsOf(6), forward);
    }
}

TEST_F(DisplayTest, LinesAreClippedToTheScreen) {
    struct Clip {
        const char* what;
        float x1, y1, x2, y2;
        // Dots that must be present, usually where the line enters and leaves the screen; count is
        // the exact total, so stray dots fail too.
        std::vector<std::pair<int, int>> expectSome;
        size_t count;
    };
    const Clip clips[] = {
        {"level line far beyond both edges", -100000, 200, 200000, 200, {{0, 200}, {639, 200}}, 640},
        {"diagonal entering and leaving", -100, -100, 800, 800, {{0, 0}, {399, 399}}, 400},
        {"wholly off screen", -50, -50, -10, 300, {}, 0},
        {"upright line below the bottom", 10, 400, 10, 900, {}, 0},
        {"steep line from far above", 320, -1000000, 320, 10, {{320, 0}, {320, 10}}, 11},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.what);
        clearScreen();
        drawLine(c.x1, c.y1, c.x2, c.y2, 3);
        auto dots = dotsOf(3);
        EXPECT_EQ(dots.size(), c.count);
        for (auto p : c.expectSome) EXPECT_TRUE(dots.count(p)) << p.first << "," << p.second;
    }
    // The part on screen is the part of the whole line: slope 1/3 from far
    // off the top-left, one dot per column, each the nearest to the true line.
    clearScreen();
    // The line falls 400 over 1200 columns. At column 0 it is at 300 / 3 - 100 = 0, and at column
    // 639 at 939 / 3 - 100 = 213. Clipping must not restart the slope from a rounded entry point,
    // or later columns would drift.
    drawLine(-300, -100, 900, 300, 3);
    auto clipped = dotsOf(3);
    EXPECT_EQ(clipped.size(), 640u);
    // Thirds never fall halfway between two dots, so the nearest dot is unambiguous and the rule
    // for ties plays no part.
    for (auto [x, y] : clipped) EXPECT_EQ(y, static_cast<int>(std::lround((x + 300) / 3.0)) - 100) << x;
}

TEST_F(DisplayTest, BoxOutlineAndFilledBoxIncludeTheirEdges) {
    drawBox(30, 20, 10, 40, 5);  // corners in any order
    auto outline = dotsOf(5);
    // Two full edges of 21 dots plus two sides of 19, which leave out the corners already counted:
    // 80 in all.
    EXPECT_EQ(outline.size(), static_cast<size_t>(2 * 21 + 2 * 19));
    for (auto p : {std::make_pair(10, 20), std::make_pair(30, 20), std::make_pair(10, 40), std::make_pair(30, 40),
                   std::make_pair(20, 20), std::make_pair(10, 30)})
        EXPECT_TRUE(outline.count(p));
    EXPECT_EQ(dot(20, 30), 0);
    clearScreen();
    fillBox(10, 20, 30, 40, 5);
    EXPECT_EQ(dotsOf(5).size(), static_cast<size_t>(21 * 21));
    clearScreen();
    fillBox(630, 390, 700, 500, 2);  // partly off screen: the part on screen
    // Columns 630 to 639 and rows 390 to 399 remain.
    EXPECT_EQ(dotsOf(2).size(), static_cast<size_t>(10 * 10));
    drawBox(-10, -10, 20, 20, 4);  // its top and left edges are off screen
    // The bottom edge keeps x 0 to 20 and the right edge y 0 to 20. They share the corner (20,
    // 20), so it is taken off once.
    EXPECT_EQ(dotsOf(4).size(), static_cast<size_t>(21 + 21 - 1));
}

// --- paint --------------------------------------------------------------------

TEST_F(DisplayTest, PaintIsFourConnectedAndStaysInsideDiagonalOutlines) {
    // A diamond of diagonal lines: its outline has diagonal gaps everywhere.
    drawLine(100, 50, 150, 100, 6);
    drawLine(150, 100, 100, 150, 6);
    drawLine(100, 150, 50, 100, 6);
    drawLine(50, 100, 100, 50, 6);
    fillBox(95, 95, 105, 105, 3);  // another colour inside is painted over
    // The arguments are the starting point, the paint colour and the border colour. Only the
    // border colour stops the fill, which is why the block of colour 3 gets covered.
    paint(100, 100, 2, 6);
    EXPECT_EQ(dot(100, 100), 2);
    EXPECT_EQ(dot(100, 51), 2);
    EXPECT_EQ(dot(51, 100), 2);
    EXPECT_EQ(dotsOf(3).size(), 0u);
    // Nothing outside the diamond, not even next to the corners.
    for (auto [x, y] : dotsOf(2)) EXPECT_LT(std::abs(x - 100) + std::abs(y - 100), 50) << x << "," << y;
    EXPECT_EQ(dot(0, 0), 0);
    // The inside is the set of dots whose distances from the centre in x and y add up to at most
    // 49, which number 2 * 49 * 50 + 1 = 4901. Fewer would mean missed corners.
    EXPECT_EQ(dotsOf(2).size(), static_cast<size_t>(2 * 49 * 50 + 1));
    EXPECT_EQ(dot(150, 50), 0);
    EXPECT_EQ(dot(101, 49), 0);
}

TEST_F(DisplayTest, PaintDoesNotPassADiagonalGap) {
    drawBox(0, 0, 100, 100, 5);
    drawLine(0, 0, 100, 100, 5);  // splits the box into two triangles touching only diagonally
    paint(80, 20, 4, 5);
    EXPECT_EQ(dot(80, 20), 4);
    EXPECT_EQ(dot(20, 80), 0);
    // This dot and (49, 50) touch only at a corner, across the diagonal between (49, 49) and (50,
    // 50). A fill that also moved diagonally would leak through here.
    EXPECT_EQ(dot(50, 49), 4);
    EXPECT_EQ(dot(49, 50), 0);
    EXPECT_EQ(dot(200, 200), 0);
}

TEST_F(DisplayTest, PaintEdgeCases) {
    // Started on the border colour: nothing happens.
    drawBox(10, 10, 50, 50, 6);
    // Column 10 is the left edge of the box, so the start is itself a border dot.
    paint(10, 30, 2, 6);
    EXPECT_EQ(dotsOf(2).size(), 0u);
    // The paint colour already fills part of the region: still ends, all painted.
    fillBox(20, 20, 30, 30, 2);
    paint(40, 40, 2, 6);
    // The box's inside runs from 11 to 49 on each axis. The 11 x 11 patch that already had the
    // paint colour is part of this total.
    EXPECT_EQ(dotsOf(2).size(), static_cast<size_t>(39 * 39));
    // No border anywhere: the whole page, without running out of stack.
    clearScreen();
    // Colour 1 is nowhere on the page, so only the page's edges bound the fill.
    paint(320, 200, 7, 1);
    EXPECT_EQ(countDots(0, 7), PAGE_DOTS);
    // Started off screen: nothing.
    clearScreen();
    paint(-5, 10, 7, 1);
    EXPECT_EQ(countDots(0, 7), 0);
}

// --- sprites and pointColour ----------------------------------------------------

TEST_F(DisplayTest, SpriteCapturesAndWritesEveryDotOfItsRectangle) {
    for (int y = 20; y <= 51; ++y)
        for (int x = 10; x <= 42; ++x)
            if ((x + y) % 3 == 0) fillBox(x, y, x, y, (x * 7 + y) % 16);
    // The corners are given bottom-right first; the sprite is still stored from its top-left dot,
    // with 42 - 10 + 1 = 33 columns and 51 - 20 + 1 = 32 rows.
    Sprite s = getSprite(42, 51, 10, 20);
    ASSERT_EQ(s.width, 33);
    ASSERT_EQ(s.height, 32);
    ASSERT_EQ(s.dots.size(), 33u * 32u);
    EXPECT_EQ(s.dots[0], dot(10, 20));
    // Dots are stored row by row, so (column, row) is at row * width + column; this is the last
    // one. These checks read the active page and must stay ahead of the switch to page 1.
    EXPECT_EQ(s.dots[33 * 31 + 32], dot(42, 51));
    // Written elsewhere over colour 3: exactly 33 x 32 dots change, 0s included.
    setPages(1, 1);
    fillBox(0, 0, 639, 399, 3);
    putSprite(300, 200, s);
    for (int y = 195; y < 240; ++y)
        for (int x = 295; x < 340; ++x) {
            bool inside = x >= 300 && x < 333 && y >= 200 && y < 232;
            // Undoes the move from (10, 20) to (300, 200): x 300 came from 10 and y 200 from 20.
            // The original is still on page 0.
            int expected = inside ? dot(0, x - 290, y - 180) : 3;
            ASSERT_EQ(dot(1, x, y), expected) << x << "," << y;
        }
    // Page 1 was all colour 3, so its count now is the page less the sprite's area plus the
    // sprite's own 3s. Solving for the page total shows that nothing beyond the 1056 dots was
    // touched.
    EXPECT_EQ(countDots(1, 3) + static_cast<int>(s.dots.size()) -
                  static_cast<int>(std::count(s.dots.begin(), s.dots.end(), 3)),
              PAGE_DOTS);
}

TEST_F(DisplayTest, SpriteSizeFollowsTheMappedCorners) {
    setWindow(-1410, -1200, 2590, 1400);  // the sprite window
    Sprite s = getSprite(0, 0, 200, 134);
    // Each corner is rounded by itself before the size is taken. Across, 0 maps to 225 and 200 to
    // 257, so the width is 33; down, 184 to 205 gives 22.
    EXPECT_EQ(s.width, mapX(200) - mapX(0) + 1);
    EXPECT_EQ(s.height, mapY(134) - mapY(0) + 1);
    removeWindow();
    Sprite edge = getSprite(639, 399, 639 - 32, 399 - 31);
    // The furthest position that fits: 607 + 33 = 640 and 368 + 32 = 400. One dot further would be
    // refused.
    EXPECT_NO_THROW(putSprite(640 - 33, 400 - 32, edge));
    EXPECT_NO_THROW(putSprite(0, 0, edge));
    // Dots beyond the screen edge are captured as colour 0, the rest as they are.
    fillBox(0, 0, 639, 399, 7);
    Sprite corner = getSprite(-2, -3, 1, 1);
    ASSERT_EQ(corner.width, 4);
    ASSERT_EQ(corner.height, 5);
    // Of the 4 x 5 rectangle only x 0 to 1 and y 0 to 1 are on the screen, which makes 4 dots.
    EXPECT_EQ(std::count(corner.dots.begin(), corner.dots.end(), 7), 4);
    // Row 3 is y 0 and column 2 is x 0, the first dot on the screen; column 1 in the next check is
    // x -1, just off it.
    EXPECT_EQ(corner.dots[3 * 4 + 2], 7);
    EXPECT_EQ(corner.dots[3 * 4 + 1], 0);
}

TEST_F(DisplayTest, PointColourReadsTheActivePageAndIsMinusOneOffScreen) {
    setPages(1, 0);
    fillBox(5, 5, 5, 5, 12);
    // Set after the fill, so that the fill uses dot coordinates while the probes go through the
    // window.
    setWindow(0, 50, 630, 450);
    struct Probe {
        const char* what;
        float x, y;
        int colour;
    };
    const Probe probes[] = {
        {"the dot drawn", 4.93f, 54.99f, 12}, {"an empty dot", 100, 100, 0},      {"far left of xa", -500, 100, -1},
        {"far below yb", 100, 5000, -1},      {"just right of xb", 631, 100, -1}, {"just above ya", 10, 49.4f, -1},
        {"the last dot", 630, 450, 0},
    };
    // The point is mapped and rounded before the range is tested. (4.93, 54.99) lands on dot (5,
    // 5), 631 on column 640 and 49.4 on row -1, the last two just off the screen.
    for (const auto& p : probes) EXPECT_EQ(pointColour(p.x, p.y), p.colour) << p.what;
    setPages(0, 0);
    EXPECT_EQ(pointColour(4.93f, 54.99f), 0);  // the other page
}

// --- errors -------------------------------------------------------------------

TEST_F(DisplayTest, InvalidArgumentsStopTheProgramNamingTheFault) {
    // Ten dots square, so 630 and 390 are the last positions that fit, and the 631 and 391 used
    // below are each one too far.
    Sprite s = getSprite(0, 0, 9, 9);
    struct Bad {
        // Only a part of the message is compared, so the wording around it may change without
        // breaking the test.
        const char* expectInMessage;
        std::function<void()> call;
    };
    const Bad bad[] = {
        {"x values are equal", [] { setWindow(3, 0, 3, 10); }},
        {"y values are equal", [] { setWindow(0, 7, 10, 7); }},
        {"page 2", [] { setPages(2, 0); }},
        {"page -1", [] { setPages(0, -1); }},
        {"page 3", [] { setScreenMode(MODE_BITMAP_TEXT, 3, 0); }},
        {"colour 16", [] { drawLine(0, 0, 1, 1, 16); }},
        {"colour -1", [] { fillBox(0, 0, 1, 1, -1); }},
        {"colour 20", [] { drawBox(0, 0, 1, 1, 20); }},
        {"colour 16", [] { paint(0, 0, 16, 1); }},
        {"colour 16", [] { setPalette(16, 0); }},
        {"12-bit", [] { setPalette(1, 0x1000); }},
        {"mode 90", [] { setScreenMode(90); }},
        {"colour mode 2", [] { setColourMode(2); }},
        {"wholly on the screen", [s] { putSprite(631, 0, s); }},
        {"wholly on the screen", [s] { putSprite(0, 391, s); }},
        {"wholly on the screen", [s] { putSprite(-1, 0, s); }},
        {"no captured picture", [] { putSprite(0, 0, Sprite{}); }},
        {"larger than the screen", [] { getSprite(-1, 0, 639, 10); }},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.expectInMessage);
        std::string message = errorOf(b.call);
        EXPECT_NE(message.find(b.expectInMessage), std::string::npos) << message;
    }
}

// --- polling ------------------------------------------------------------------

namespace {
// Kept outside the test because the handler is a plain function and has no other way to report
// back.
int handlerRuns = 0;
void countRun() { ++handlerRuns; }
}  // namespace

// A key pressed before an operation is handled at the end of that operation.
TEST_F(DisplayTest, EveryOperationEndsWithAPoll) {
    // Captured before the handler is set up, so the poll in this call cannot affect the counts.
    Sprite s = getSprite(0, 0, 3, 3);
    struct Op {
        const char* what;
        std::function<void()> call;
    };
    const Op ops[] = {
        {"setScreenMode", [] { setScreenMode(MODE_OVERLAY_TEXT); }},
        {"setPages", [] { setPages(0, 0); }},
        {"clearScreen", [] { clearScreen(); }},
        {"setPalette", [] { setPalette(3, 0x123); }},
        {"setWindow", [] { setWindow(0, 0, 10, 10); }},
        {"drawLine", [] { drawLine(0, 0, 1, 1, 2); }},
        {"drawBox", [] { drawBox(0, 0, 1, 1, 2); }},
        {"fillBox", [] { fillBox(0, 0, 1, 1, 2); }},
        {"paint", [] { paint(0, 0, 2, 2); }},
        {"getSprite", [] { getSprite(0, 0, 1, 1); }},
        {"putSprite", [s] { putSprite(0, 0, s); }},
        {"pointColour", [] { pointColour(0, 0); }},
        {"locate", [] { locate(3, 3); }},
        {"setTextColour", [] { setTextColour(2); }},
        {"printText", [] { printText("A"); }},
        {"printTextNoNewline", [] { printTextNoNewline("A"); }},
        {"printNumber", [] { printNumber(1); }},
        {"printFormatted", [] { printFormatted("##", 1); }},
    };
    // Registering the handler and switching the key on are separate steps, and both are done
    // before any press.
    onKey(KEY_F1, countRun);
    keyOn(KEY_F1);
    for (const auto& op : ops) {
        SCOPED_TRACE(op.what);
        // Starts each operation from zero, so a missing poll shows as 0 for that operation alone.
        handlerRuns = 0;
        KeyPress f1;
        ASSERT_TRUE(keyPressForName("F1", f1));
        // The press is only queued here; the handler is expected to run inside op.call().
        hostPress(f1);
        op.call();
        // Exactly one: 0 would mean the operation never polled, and 2 that one press was handled
        // twice.
        EXPECT_EQ(handlerRuns, 1);
    }
}
