// SPDX-License-Identifier: GPL-3.0-or-later
// The two bonus sequences of a full gauge: thunder strikes the two middle
// columns, fire burns the two bottom rows. Both pay points, raise the level
// and empty their gauge; their pace is the pace of their falling tone sweeps.
#include "effects/effects.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "platform/text_layer.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

void boltWindow() { setWindow(-150, -10, 600, 380); }

// One falling sweep: 13 steps of two short tones from 100 Hz down to 40 Hz.
// For the thunder's flashing, the pages are set before every step: page 1 on
// an even sweep, page 0 on an odd one.
enum class Flash { None, ByNumber };
void sweep(int number, Flash flash) {
    for (int f = 100; f >= 40; f -= 5) {
        if (flash == Flash::ByNumber) {
            int page = number % 2 == 0 ? 1 : 0;
            setPages(page, page);
        }
        sound(static_cast<float>(f), 0.1f);
        sound(static_cast<float>(f + 10), 0.1f);
    }
}

void showPoints(const char* text) {
    setTextColour(6);
    locate(23, 26);
    printText(sj(text));
    setTextColour(7);
}

void showLevel() {
    locate(9, 20);
    printFormatted("###", state.level);
}

void erasePoints() {
    locate(23, 26);
    printText(sj("      "));
}

// pageFlag counts the pages 0 and 1; each is drawn while the other is shown.
template <typename Draw>
void onBothPages(Draw draw) {
    for (state.pageFlag = 0; state.pageFlag <= 1; state.pageFlag += 1) {
        int page = static_cast<int>(state.pageFlag);
        setPages(page, 1 - page);
        draw(page);
    }
}

}  // namespace

void runThunderBonus() {
    showPoints(" +3000");
    state.level += 1;
    state.score += 3000;
    showScore();
    setPlayWindow();
    showLevel();

    // Page 0 gets the bolt in red, page 1 in yellow.
    onBothPages([](int page) {
        setPanelWindow();
        fillBox(36, 281, 74, 389, 0);
        boltWindow();
        drawLightningBolt(page);
    });

    // The first fire blocks go on page 1 only, so the flashing shows them on every other sweep.
    setPlayWindow();
    putSprite(cellX(3), cellY(12), state.fireSprite);
    putSprite(cellX(4), cellY(12), state.fireSprite);
    for (int n = 1; n <= 11; ++n) sweep(n, Flash::ByNumber);

    // The fire climbs one row every second sweep, up to the top row.
    for (int n = 1; n <= 22; ++n) {
        setPages(1, 1);
        if (n % 2 == 0) {
            putSprite(cellX(3), cellY(12 - n / 2), state.fireSprite);
            putSprite(cellX(4), cellY(12 - n / 2), state.fireSprite);
        }
        sweep(n, Flash::ByNumber);
    }

    // Columns 3 and 4 emptied, bolt and fire with them; the line between them drawn again.
    boltWindow();
    onBothPages([](int) {
        fillBox(235, -8, 315, 379, EMPTY_CELL);
        drawLine(275, -8, 275, 379, 1);
    });

    setPlayWindow();
    state.thunderGauge = 0;
    erasePoints();
}

void runFireBonus() {
    state.level += 1;
    state.score += 2000;
    showScore();
    showPoints(" +2000");
    showLevel();

    onBothPages([](int) {
        setPanelWindow();
        fillBox(96, 281, 134, 389, 0);
        setPlayWindow();
        for (int c = 1; c <= 6; ++c) {
            putSprite(cellX(c), cellY(12), state.fireSprite);
            putSprite(cellX(c), cellY(11), state.fireSprite);
        }
    });

    for (int n = 1; n <= 20; ++n) sweep(n, Flash::None);

    onBothPages([](int) {
        for (int c = 1; c <= 6; ++c) {
            putSprite(cellX(c), cellY(12), state.emptyCellSprite);
            putSprite(cellX(c), cellY(11), state.emptyCellSprite);
        }
    });

    state.fireGauge = 0;
    erasePoints();
}

}  // namespace game
