// SPDX-License-Identifier: GPL-3.0-or-later
// The two graphics pages, the palette, the screen and colour modes, the window
// mapping and the drawing operations. Every operation checks its arguments,
// does its work on dots after mapping, and ends with a poll.
#include "platform/display.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/program_exit.h"
#include "platform/text_grid.h"

namespace platform {

namespace {

Display g;
uint64_t pageFlipCount = 0;
int rowsKept[2] = {0, 0};

// Page `page` may have changed from dot row `row` down.
void touchedFrom(int page, int row) {
    if (row < rowsKept[page]) rowsKept[page] = std::max(row, 0);
}

// Mapped coordinates are kept within this bound so that line arithmetic on
// far-off end points stays exact in 64-bit integers.
constexpr int DOT_LIMIT = 1 << 29;

constexpr uint16_t DEFAULT_PALETTE[16] = {
    0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF, 0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA,
};

void setDefaultPalette() {
    for (int i = 0; i < 16; ++i) g.palette[i] = DEFAULT_PALETTE[i];
}

// Pages cleared, text emptied, cursor home, colour 7, default palette, no window,
// 16-colour mode. The pages shown and drawn on are the caller's business.
void resetContents() {
    std::memset(g.pages, 0, sizeof g.pages);
    touchedFrom(0, 0);
    touchedFrom(1, 0);
    setDefaultPalette();
    removeWindow();
    g.colourMode = 0;
    resetTextGrids();
    markShownChanged();
}

void checkPage(const char* operation, int page) {
    if (page != 0 && page != 1) fail(std::string(operation) + ": page " + std::to_string(page) + " is not 0 or 1");
}

void checkScreenMode(int mode) {
    if (mode != MODE_BITMAP_TEXT && mode != MODE_OVERLAY_TEXT)
        fail("setScreenMode: mode " + std::to_string(mode) + " is neither 87 nor 88");
}

void checkColour(const char* operation, int colour) {
    if (colour < 0 || colour > 15)
        fail(std::string(operation) + ": colour " + std::to_string(colour) + " is outside 0 to 15");
}

// Nearest whole dot, a value exactly halfway going to the even neighbour.
int toDot(float v) {
    if (std::isnan(v)) return -DOT_LIMIT;
    // As nearbyint in the default rounding mode, without the library call
    // every drawing operation made twice: a float beside 2^23 has no
    // fraction, so adding 2^23 and taking it away rounds half to even.
    constexpr float WHOLE_FROM = 8388608.0f;
    float r = v;
    if (v >= 0 && v < WHOLE_FROM)
        r = (v + WHOLE_FROM) - WHOLE_FROM;
    else if (v < 0 && v > -WHOLE_FROM)
        r = (v - WHOLE_FROM) + WHOLE_FROM;
    if (r >= static_cast<float>(DOT_LIMIT)) return DOT_LIMIT;
    if (r <= -static_cast<float>(DOT_LIMIT)) return -DOT_LIMIT;
    return static_cast<int>(r);
}

bool onScreen(int x, int y) { return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT; }

// One row of a sprite to or from a page (the two never overlap). The pieces'
// rows are a few dozen dots: two fixed-size copies that overlap in the
// middle cost a fraction of a call to the library's copy.
void copyRow(uint8_t* to, const uint8_t* from, int n) {
    if (n >= 16 && n <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n > 32 && n <= 64) {
        std::memcpy(to, from, 32);
        std::memcpy(to + n - 32, from + n - 32, 32);
    } else {
        std::memcpy(to, from, static_cast<size_t>(n));
    }
}

uint8_t* active() { return g.pages[g.activePage]; }

// Drawing on the page being shown changes the picture.
void touchedActive() {
    if (g.activePage == g.visiblePage) markShownChanged();
}

void plot(int x, int y, uint8_t colour) {
    if (onScreen(x, y)) active()[y * SCREEN_WIDTH + x] = colour;
}

// A one-dot digital line between two dots, each step to one of the eight
// neighbours. The dots are worked out in closed form along the major axis, so
// only the part on the screen is visited however far off the ends lie, and
// the line is the same whichever end is given first.
void digitalLine(int x0, int y0, int x1, int y1, uint8_t colour) {
    int64_t dx = static_cast<int64_t>(x1) - x0;
    int64_t dy = static_cast<int64_t>(y1) - y0;
    bool steep = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
    // Major axis a, minor axis b.
    int64_t a0 = steep ? y0 : x0, b0 = steep ? x0 : y0;
    int64_t a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    int64_t da = a1 - a0;  // >= 0
    int64_t db = b1 - b0;
    int64_t step = db < 0 ? -1 : 1;
    int64_t adb = db < 0 ? -db : db;  // <= da
    int64_t aLimit = steep ? SCREEN_HEIGHT : SCREEN_WIDTH;
    int64_t first = a0 < 0 ? -a0 : 0;
    int64_t last = a1 >= aLimit ? aLimit - 1 - a0 : da;
    for (int64_t i = first; i <= last; ++i) {
        int64_t a = a0 + i;
        int64_t b = da == 0 ? b0 : b0 + step * ((2 * i * adb + da) / (2 * da));
        if (steep)
            plot(static_cast<int>(b), static_cast<int>(a), colour);
        else
            plot(static_cast<int>(a), static_cast<int>(b), colour);
    }
}

// A rectangle of dots, corners in any order, clipped to the screen.
void fillDots(int x0, int y0, int x1, int y1, uint8_t colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= SCREEN_WIDTH) x1 = SCREEN_WIDTH - 1;
    if (y1 >= SCREEN_HEIGHT) y1 = SCREEN_HEIGHT - 1;
    if (x0 > x1 || y0 > y1) return;
    for (int y = y0; y <= y1; ++y) std::memset(active() + y * SCREEN_WIDTH + x0, colour, x1 - x0 + 1);
}

}  // namespace

const Display& display() { return g; }

void resetDisplay() {
    resetContents();
    g.activePage = 0;
    g.visiblePage = 0;
    pageFlipCount = 0;
    g.screenMode = MODE_OVERLAY_TEXT;
}

int mapX(float wx) { return g.windowSet ? toDot((wx - g.xa) * g.sx) : toDot(wx); }
int mapY(float wy) { return g.windowSet ? toDot((wy - g.ya) * g.sy) : toDot(wy); }

uint8_t* pageDots(int page, int fromRow) {
    touchedFrom(page & 1, fromRow);
    return g.pages[page & 1];
}

int pageRowsKept(int page) { return rowsKept[page & 1]; }

void keepPageRows(int page) { rowsKept[page & 1] = SCREEN_HEIGHT; }

void markShownChanged() { ++g.shownVersion; }

uint64_t pageFlips() { return pageFlipCount; }

void setScreenMode(int mode) {
    checkScreenMode(mode);
    if (mode != g.screenMode) {
        g.screenMode = mode;
        g.activePage = 0;
        g.visiblePage = 0;
        resetContents();
    }
    pollEvents();
}

void setScreenMode(int mode, int activePage, int visiblePage) {
    checkScreenMode(mode);
    checkPage("setScreenMode", activePage);
    checkPage("setScreenMode", visiblePage);
    if (mode != g.screenMode) {
        g.screenMode = mode;
        resetContents();
    }
    if (g.visiblePage != visiblePage) markShownChanged();
    g.activePage = activePage;
    g.visiblePage = visiblePage;
    pollEvents();
}

void setColourMode(int mode) {
    if (mode != 3) fail("setColourMode: colour mode " + std::to_string(mode) + " is not 3");
    if (g.colourMode != mode) {
        resetContents();
        g.colourMode = mode;
    }
    pollEvents();
}

void setPages(int activePage, int visiblePage) {
    checkPage("setPages", activePage);
    checkPage("setPages", visiblePage);
    if (g.visiblePage != visiblePage) {
        markShownChanged();
        ++pageFlipCount;
    }
    g.activePage = activePage;
    g.visiblePage = visiblePage;
    pollEvents();
}

void clearScreen() {
    std::memset(active(), 0, PAGE_DOTS);
    touchedFrom(g.activePage, 0);
    clearTextOfPage(g.activePage);
    if (g.screenMode == MODE_OVERLAY_TEXT) {
        emptyOverlayGrid();
        markShownChanged();  // the overlay is seen whichever page is drawn on
    }
    homeCursor();
    touchedActive();
    pollEvents();
}

void setPalette(int code, int rgb) {
    checkColour("setPalette", code);
    if (rgb < 0 || rgb > 0xFFF) fail("setPalette: colour value " + std::to_string(rgb) + " is not a 12-bit colour");
    if (g.palette[code] != rgb) {
        g.palette[code] = static_cast<uint16_t>(rgb);
        markShownChanged();
    }
    pollEvents();
}

void setWindow(float x1, float y1, float x2, float y2) {
    if (!(x1 != x2)) fail("setWindow: the two x values are equal");
    if (!(y1 != y2)) fail("setWindow: the two y values are equal");
    g.xa = x1 < x2 ? x1 : x2;
    g.xb = x1 < x2 ? x2 : x1;
    g.ya = y1 < y2 ? y1 : y2;
    g.yb = y1 < y2 ? y2 : y1;
    g.sx = 639.0f / (g.xb - g.xa);
    g.sy = 399.0f / (g.yb - g.ya);
    g.windowSet = true;
    pollEvents();
}

void removeWindow() {
    g.windowSet = false;
    g.xa = g.ya = g.xb = g.yb = 0;
    g.sx = g.sy = 1;
}

void drawLine(float x1, float y1, float x2, float y2, int colour) {
    checkColour("drawLine", colour);
    const int ay = mapY(y1), by = mapY(y2);
    touchedFrom(g.activePage, std::min(ay, by));
    digitalLine(mapX(x1), ay, mapX(x2), by, static_cast<uint8_t>(colour));
    touchedActive();
    pollEvents();
}

void drawBox(float x1, float y1, float x2, float y2, int colour) {
    checkColour("drawBox", colour);
    int ax = mapX(x1), ay = mapY(y1), bx = mapX(x2), by = mapY(y2);
    auto c = static_cast<uint8_t>(colour);
    touchedFrom(g.activePage, std::min(ay, by));
    fillDots(ax, ay, bx, ay, c);
    fillDots(ax, by, bx, by, c);
    fillDots(ax, ay, ax, by, c);
    fillDots(bx, ay, bx, by, c);
    touchedActive();
    pollEvents();
}

void fillBox(float x1, float y1, float x2, float y2, int colour) {
    checkColour("fillBox", colour);
    const int ay = mapY(y1), by = mapY(y2);
    touchedFrom(g.activePage, std::min(ay, by));
    fillDots(mapX(x1), ay, mapX(x2), by, static_cast<uint8_t>(colour));
    touchedActive();
    pollEvents();
}

// Four-connected flood fill by spans, with an explicit stack of seeds and a
// mark per dot so that a paint colour equal to a colour already inside the
// region cannot send it round in circles.
void paint(float x, float y, int paintColour, int borderColour) {
    checkColour("paint", paintColour);
    checkColour("paint", borderColour);
    int sx = mapX(x), sy = mapY(y);
    uint8_t* page = active();
    auto border = static_cast<uint8_t>(borderColour);
    auto fill = static_cast<uint8_t>(paintColour);
    if (onScreen(sx, sy) && page[sy * SCREEN_WIDTH + sx] != border) {
        // A bit per dot, set where this fill has been; the rows it reached
        // are cleared again after it (a few kilobytes of marks, not a megabyte).
        static uint64_t mark[PAGE_DOTS / 64] = {};
        constexpr int WORDS_PER_ROW = SCREEN_WIDTH / 64;
        static_assert(SCREEN_WIDTH % 64 == 0);
        int top = sy, bottom = sy;
        auto marked = [&](int i) { return (mark[i >> 6] >> (i & 63)) & 1; };
        auto open = [&](int px, int py) {
            int i = py * SCREEN_WIDTH + px;
            return page[i] != border && !marked(i);
        };
        std::vector<std::pair<int, int>> seeds;
        seeds.emplace_back(sx, sy);
        while (!seeds.empty()) {
            auto [px, py] = seeds.back();
            seeds.pop_back();
            if (!open(px, py)) continue;
            int left = px, right = px;
            touchedFrom(g.activePage, py);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
            while (left > 0 && open(left - 1, py)) --left;
            while (right < SCREEN_WIDTH - 1 && open(right + 1, py)) ++right;
            for (int i = left; i <= right; ++i) {
                const int dot = py * SCREEN_WIDTH + i;
                page[dot] = fill;
                mark[dot >> 6] |= uint64_t{1} << (dot & 63);
            }
            for (int ny : {py - 1, py + 1}) {
                if (ny < 0 || ny >= SCREEN_HEIGHT) continue;
                bool inRun = false;
                for (int i = left; i <= right; ++i) {
                    bool o = open(i, ny);
                    if (o && !inRun) seeds.emplace_back(i, ny);
                    inRun = o;
                }
            }
        }
        std::memset(mark + top * WORDS_PER_ROW, 0, sizeof(uint64_t) * WORDS_PER_ROW * (bottom - top + 1));
        touchedActive();
    }
    pollEvents();
}

Sprite getSprite(float x1, float y1, float x2, float y2) {
    int ax = mapX(x1), ay = mapY(y1), bx = mapX(x2), by = mapY(y2);
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    // Nothing larger than the screen could ever be put back.
    if (static_cast<int64_t>(bx) - ax + 1 > SCREEN_WIDTH || static_cast<int64_t>(by) - ay + 1 > SCREEN_HEIGHT)
        fail("getSprite: the rectangle (" + std::to_string(ax) + ", " + std::to_string(ay) + ")-(" +
             std::to_string(bx) + ", " + std::to_string(by) + ") is larger than the screen");
    Sprite s;
    s.width = bx - ax + 1;
    s.height = by - ay + 1;
    // Dots beyond the screen edge are captured as colour 0; the rest row by row.
    s.dots.assign(static_cast<size_t>(s.width) * s.height, 0);
    const uint8_t* page = active();
    const int left = std::max(ax, 0), right = std::min(bx, SCREEN_WIDTH - 1);
    uint8_t* dots = s.dots.data();
    const int width = s.width;
    for (int y = std::max(ay, 0); y <= std::min(by, SCREEN_HEIGHT - 1) && left <= right; ++y)
        copyRow(dots + static_cast<size_t>(y - ay) * width + (left - ax), page + y * SCREEN_WIDTH + left,
                right - left + 1);
    pollEvents();
    return s;
}

void putSprite(float x, float y, const Sprite& sprite) {
    if (sprite.width <= 0 || sprite.height <= 0 ||
        sprite.dots.size() != static_cast<size_t>(sprite.width) * sprite.height)
        fail("putSprite: the sprite holds no captured picture");
    int px = mapX(x), py = mapY(y);
    if (px < 0 || py < 0 || px + sprite.width > SCREEN_WIDTH || py + sprite.height > SCREEN_HEIGHT)
        fail("putSprite: a " + std::to_string(sprite.width) + " x " + std::to_string(sprite.height) +
             " sprite at dot (" + std::to_string(px) + ", " + std::to_string(py) +
             ") does not lie wholly on the screen");
    touchedFrom(g.activePage, py);
    // In locals: a store of dots could change the sprite's fields as far as
    // the compiler knows, and it would read them again after every row.
    uint8_t* to = active() + py * SCREEN_WIDTH + px;
    const uint8_t* from = sprite.dots.data();
    const int width = sprite.width, height = sprite.height;
    for (int row = 0; row < height; ++row, to += SCREEN_WIDTH, from += width) copyRow(to, from, width);
    touchedActive();
    pollEvents();
}

int pointColour(float x, float y) {
    int px = mapX(x), py = mapY(y);
    int colour = onScreen(px, py) ? active()[py * SCREEN_WIDTH + px] : -1;
    pollEvents();
    return colour;
}

}  // namespace platform
