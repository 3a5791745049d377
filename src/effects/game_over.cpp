// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a game: siren, buzz, the well striped shut, the best players,
// GAME OVER and the play-again prompt.

#include "effects/effects.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "platform/text_layer.h"
#include "records/records.h"
#include "screens/screens.h"
#include "shared/menu_keys.h"
#include "shared/restart.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

constexpr int STRIPE_COLOUR = 3;
constexpr int PROMPT_COLOUR = 14;

// Five falling sweeps, each from a lower start down to 49 Hz.
void playSiren() {
    for (float a = 1; a <= 401; a += 100)
        for (float f = 1000 - a; f >= 40; f -= 10) sound(f, 0.1f);
}

void playBuzz() {
    for (int i = 0; i < 100; ++i) sound(1000, 0.1f);
    sound(50, 0.1f);
}

// Thin lines across the inside of the well, three units apart, from the bottom up.
void stripeWell() {
    setPages(1, 1);
    setPanelWindow();
    for (float y = 399; y >= 1; y -= 3) drawLine(202, y, 399, y, STRIPE_COLOUR);
}

void showPrompt() {
    clearScreen();
    setScreenMode(MODE_BITMAP_TEXT, 1, 1);
    clearScreen();
    setWindow(0, 50, 630, 450);
    drawGameOverLettering();
    setTextColour(PROMPT_COLOUR);
    locate(17, 28);
    printText(sj("ＰＬＡＹ　ＡＧＡＩＮ？"));
    locate(20, 20);
    printText(sj("[ESC] ･･･ EXIT          [ANYKEY]･･･PLAY"));
}

}  // namespace

void runGameOver() {
    timerStop();
    playSiren();
    playBuzz();
    stripeWell();
    // Any key ends the wait, also one typed during the sounds; held play keys are taken by their events.
    waitForKey();
    updateBestPlayers();
    showPrompt();
    flushKeyboard();
    if (waitForKey() == KEY_TEXT_ESC) showEnding();
    setScreenMode(MODE_OVERLAY_TEXT);
    throw RestartProgram{};
}

}  // namespace game
