// SPDX-License-Identifier: GPL-3.0-or-later
// The line-art pictures drawn at the sizes their callers use: every fill stays
// inside its outline, and the areas carry their colours.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "shared/state.h"

namespace {

using namespace platform;

// Two opposite corners in world units, not dots. What they cover on the screen depends on the
// window set at the time.
struct WorldBox {
    float x1, y1, x2, y2;
};

// A point in world units whose dot must have exactly this colour.
struct Probe {
    float x, y;
    int colour;
};

// Every dot of `colour` must lie in one of `boxes`.
struct Confined {
    int colour;
    // A dot need only lie in one of them: colour 7, for instance, may appear in either eye.
    std::vector<WorldBox> boxes;
};

struct PictureCase {
    std::string name;
    WorldBox window;
    std::function<void()> draw;  // sets what the caller sets, then draws
    WorldBox extent;             // nothing outside it may change
    std::vector<Probe> probes;
    std::vector<Confined> confined;
    // Only the bolt cases set this, because drawLightningBolt ends on the page it is given.
    int page = 0;  // the page the picture ends up on
};

// A dot of this colour counts as untouched, so the checks rely on resetDisplay leaving the pages
// at 0.
constexpr int BACKGROUND = 0;

struct DotBox {
    int x1, y1, x2, y2;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The dots a world box covers, one dot of slack for the rounding of line ends.
DotBox dotsOf(const WorldBox& b) {
    // The corners may map in either order, hence min and max: 100 and 90 give 89 to 101. mapX and
    // mapY use the current window, so the case's window must be set before this is called.
    return {std::min(mapX(b.x1), mapX(b.x2)) - 1, std::min(mapY(b.y1), mapY(b.y2)) - 1,
            std::max(mapX(b.x1), mapX(b.x2)) + 1, std::max(mapY(b.y1), mapY(b.y2)) + 1};
}

void setWorld(const WorldBox& w) { setWindow(w.x1, w.y1, w.x2, w.y2); }

std::vector<PictureCase> pictureCases() {
    // 4000 units wide, so the 194-unit face takes about a twentieth of the width. In the 1150-unit
    // window of the daifuku case it takes about a sixth.
    const WorldBox spriteWindow{-1410, -1200, 2590, 1400};
    const WorldBox face{205, 121, 399, 298};
    const WorldBox leftEye{226, 172, 287, 227}, rightEye{330, 173, 389, 223};
    std::vector<PictureCase> cases;
    // None of these is 7 or 9, the eyes' colours, so the checks by colour can tell body from eyes.
    for (int colour : {6, 2, 4, 1, 5}) {
        cases.push_back({"piece in colour " + std::to_string(colour),
                         spriteWindow,
                         [colour] {
                             // The colour is captured by value because the picture is drawn long
                             // after this loop has ended.
                             game::state.drawColour = colour;
                             game::drawPieceImage();
                         },
                         face,
                         {{295, 211, colour},
                          {300, 270, colour},
                          {250, 150, colour},
                          {380, 250, colour},
                          {240, 205, 7},
                          {375, 195, 7},
                          {256, 190, 9},
                          {356, 209, 9}},
                         {{colour, {face}}, {7, {leftEye, rightEye}}, {9, {leftEye, rightEye}}}});
    }
    cases.push_back({"daifuku outline beside the well",
                     {-700, -100, 450, 700},
                     [] {
                         // With noFill set the body probes expect background, while the outline in
                         // 6 and the filled eyes must still appear.
                         game::state.noFill = 1;
                         game::state.drawColour = 6;
                         game::drawDaifuku();
                     },
                     face,
                     {{295, 211, BACKGROUND},
                      {300, 270, BACKGROUND},
                      {250, 150, BACKGROUND},
                      {240, 205, 7},
                      {375, 195, 7},
                      {256, 190, 9},
                      {356, 209, 9}},
                     {{6, {face}}, {7, {leftEye, rightEye}}, {9, {leftEye, rightEye}}}});
    // The areas of 6 and 14 overlap between y 195 and 266, where either may appear. Colour 4 has
    // no area of its own and is held only by the extent.
    cases.push_back({"fire block",
                     spriteWindow,
                     [] {
                         game::state.pieceShift = 90;
                         game::drawFireBlock();
                     },
                     {200, 106, 400, 299},
                     {{287, 280, 6}, {230, 285, 6}, {255, 215, 14}, {311, 209, 14}, {350, 120, 4}, {297, 163, 4}},
                     {{6, {{200, 195, 400, 299}}}, {14, {{200, 148, 400, 266}}}}});
    for (int page : {0, 1}) {
        const int fillColour = page == 0 ? 4 : 6;
        cases.push_back({"lightning bolt on page " + std::to_string(page),
                         {-150, -10, 600, 380},
                         [page] {
                             // The bolt's own page is made active, so outline and fill land
                             // together on the one page that is checked. Differing pages have
                             // their own test below.
                             setPages(page, 1 - page);
                             game::drawLightningBolt(page);
                         },
                         {271, 0, 301, 354},
                         {{291, 8, fillColour}, {284, 150, fillColour}, {280, 300, fillColour}},
                         {{fillColour, {{271, 0, 301, 354}}}},
                         page});
    }
    // The area for colour 3 has no height, a single line at y 251. The slack in dotsOf makes it
    // three dot rows.
    cases.push_back({"GAME OVER lettering",
                     {0, 50, 630, 450},
                     [] { game::drawGameOverLettering(); },
                     {38, 143, 593, 279},
                     {{385.5f, 191, 6}, {300, 251, 3}, {250, 200, BACKGROUND}},
                     {{3, {{38, 251, 579, 251}}}, {6, {{38, 143, 593, 279}}}}});
    return cases;
}

class PictureTest : public MachineFixture {};

TEST_F(PictureTest, FillsStayInsideTheirOutlinesAtTheCallersSizes) {
    for (const PictureCase& c : pictureCases()) {
        SCOPED_TRACE(c.name);
        resetDisplay();
        setColourMode(3);
        setWorld(c.window);
        c.draw();
        setWorld(c.window);  // the piece pictures set their own window; it is the same one
        // Read straight from the page's memory, one byte a dot and row after row, whichever page
        // is active.
        const uint8_t* dots = display().pages[c.page];
        const DotBox extent = dotsOf(c.extent);
        int changed = 0, outside = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                if (dots[y * SCREEN_WIDTH + x] == BACKGROUND) continue;
                ++changed;
                if (!extent.contains(x, y)) ++outside;
            }
        // A picture that drew nothing would pass both the extent and the stray counts, so
        // something must have changed.
        EXPECT_GT(changed, 0);
        EXPECT_EQ(outside, 0) << "dots changed outside the picture";
        for (const Confined& confined : c.confined) {
            std::vector<DotBox> boxes;
            for (const WorldBox& b : confined.boxes) boxes.push_back(dotsOf(b));
            int strays = 0;
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    if (dots[y * SCREEN_WIDTH + x] != confined.colour) continue;
                    bool inside = false;
                    for (const DotBox& b : boxes) inside = inside || b.contains(x, y);
                    if (!inside) ++strays;
                }
            EXPECT_EQ(strays, 0) << "colour " << confined.colour << " outside its area";
        }
        // The areas only say where a colour may be; the probes show that the fills really reached
        // the middle of their shapes.
        for (const Probe& probe : c.probes)
            EXPECT_EQ(dots[mapY(probe.y) * SCREEN_WIDTH + mapX(probe.x)], probe.colour)
                << "at (" << probe.x << ", " << probe.y << ")";
    }
}

TEST_F(PictureTest, BoltOutlineGoesOnTheActivePageAndItsFillOnTheGivenPageWhichIsShown) {
    // All four pairings of active page and bolt page. The fill follows the bolt page alone: 4 on
    // page 0, 6 on page 1.
    const struct { int active, page, fill; } cases[] = {{1, 1, 6}, {0, 0, 4}, {0, 1, 6}, {1, 0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "active page " << c.active << ", bolt page " << c.page);
        resetDisplay();
        setColourMode(3);
        setWindow(-150, -10, 600, 380);
        setPages(c.active, 1 - c.active);
        game::drawLightningBolt(c.page);
        // For active 0 and bolt page 1, the pages start as 0 active and 1 visible and must end as
        // 1 for both.
        EXPECT_EQ(display().activePage, c.page);
        EXPECT_EQ(display().visiblePage, c.page);
        // The call leaves this value behind in the shared state, so a caller that draws next must
        // set its own colour.
        EXPECT_EQ(game::state.drawColour, -5);
        // The outline's top edge lies on the page that was active at the call.
        setPages(c.active, c.active);
        // setPages comes before each pointColour to choose the page that is read.
        EXPECT_EQ(pointColour(296, 1), 7);
        setPages(c.page, c.page);
        EXPECT_EQ(pointColour(291, 8), c.fill);
        // A page that is neither drawn on nor filled stays empty.
        if (c.active == c.page) {
            int drawnOnTheOtherPage = 0;
            for (int i = 0; i < PAGE_DOTS; ++i) drawnOnTheOtherPage += display().pages[1 - c.page][i] != 0;
            EXPECT_EQ(drawnOnTheOtherPage, 0);
        } else {
            // The fill is 4 or 6, never 7, so a 7 found here could only be outline drawn on the
            // wrong page.
            int outlineOnTheFilledPage = 0;
            for (int i = 0; i < PAGE_DOTS; ++i) outlineOnTheFilledPage += display().pages[c.page][i] == 7;
            EXPECT_EQ(outlineOnTheFilledPage, 0);
        }
    }
}

}  // namespace
