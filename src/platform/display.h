// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two 640 x 400 graphics pages of colour codes, a 16-entry 12-bit palette,
// the screen and colour modes, the world-to-screen window mapping and the
// drawing operations the game is written against. Above the events and the
// text grids: clearing the screen or changing its mode empties the text too.
#include <cstdint>
#include <vector>

namespace platform {

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 400;
constexpr int PAGE_DOTS = SCREEN_WIDTH * SCREEN_HEIGHT;

constexpr int MODE_BITMAP_TEXT = 87;   // text drawn into the active page
constexpr int MODE_OVERLAY_TEXT = 88;  // text on its own layer over the shown page

// A captured rectangle of dots, row by row.
struct Sprite {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dots;
    bool empty() const { return dots.empty(); }
};

// The whole display, readable by hosts and tests; changed only through the
// operations below and the text operations.
struct Display {
    uint8_t pages[2][PAGE_DOTS] = {};
    uint16_t palette[16] = {};
    int activePage = 0;
    int visiblePage = 0;
    int screenMode = MODE_OVERLAY_TEXT;
    int colourMode = 0;  // 0 = default 16 colours, 3 = 4,096-colour palette
    bool windowSet = false;
    float xa = 0, ya = 0, xb = 0, yb = 0;  // smaller value first on each axis
    float sx = 1, sy = 1;
    // Bumped whenever what is shown may have changed (visible page drawn on,
    // page switch, palette, text). Hosts redraw only when it moves.
    uint64_t shownVersion = 1;
};

const Display& display();

// Back to the state at program start (used by the program start and tests).
void resetDisplay();

// Window mapping, exposed for tests: world x/y to dot column/row (may lie off screen).
int mapX(float wx);
int mapY(float wy);

void setScreenMode(int mode);
void setScreenMode(int mode, int activePage, int visiblePage);
void setColourMode(int mode);
void setPages(int activePage, int visiblePage);
void clearScreen();
void setPalette(int code, int rgb);
void setWindow(float x1, float y1, float x2, float y2);
void removeWindow();  // part of clearVariables
void drawLine(float x1, float y1, float x2, float y2, int colour);
void drawBox(float x1, float y1, float x2, float y2, int colour);
void fillBox(float x1, float y1, float x2, float y2, int colour);
void paint(float x, float y, int paintColour, int borderColour);
Sprite getSprite(float x1, float y1, float x2, float y2);
void putSprite(float x, float y, const Sprite& sprite);
int pointColour(float x, float y);

// Internal to the machine layer: direct page access for the text layer
// (bitmap-text glyphs and the page scroll), which may write from dot row
// `fromRow` down.
uint8_t* pageDots(int page, int fromRow = 0);
void markShownChanged();

// How many dot rows at the top of page `page` are as they were when the
// shown picture's hash last read the whole page (0 until it has); every
// drawing lowers it to the first row it may have changed. For the hash,
// which need not read those rows again.
int pageRowsKept(int page);
void keepPageRows(int page);  // the hash has just read the whole page

// How often setPages has switched the shown page since the program started (a
// frame of play is one switch).
uint64_t pageFlips();

}  // namespace platform
