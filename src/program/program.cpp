// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one top-level routine: title, level select, set-up of the
// play events, colours, play screen and sprites, then the game loop.
#include "effects/effects.h"
#include "game/game.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/text_layer.h"
#include "program/program.h"
#include "records/records.h"
#include "screens/screens.h"
#include "shared/restart.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

struct LevelStart {
    float level, fallDelay, toneLength;
};
constexpr LevelStart LEVEL_STARTS[] = {{0, 3, 1}, {3, 2, 1}, {5, 0, 1}};

void installStopKey() {
    onKey(KEY_STOP, showEnding);
    keyOn(KEY_STOP);
}

void drawPlayScreenOnBothPages() {
    for (int p = 0; p <= 1; ++p) {
        setPages(p, 1 - p);
        drawPlayScreen();
        // Decorations: the daifuku outline right of the well and the logo in the top right corner.
        state.noFill = 1;
        state.drawColour = 6;
        setWindow(-700, -100, 450, 700);
        drawDaifuku();
        setWindow(-2000, 0, 670, 2000);
        state.logoOnly = 1;
        drawTitleLettering();
    }
}

}  // namespace

void runProgram() {
    clearVariables();    // 1
    installStopKey();    // 2
    showTitle();         // 3
    clearScreen();       // 4
    clearVariables();    // 5
    installStopKey();    // 6
    loadSpeedSetting();  // 7
    selectLevel();       // 8
    setUpGame();         // 9 to 19
    runGameLoop();       // 20
}

void setUpGame() {
    const struct {
        int key;
        Handler handler;
    } moveKeys[] = {{KEY_LEFT, onLeftKey}, {KEY_RIGHT, onRightKey}, {KEY_DOWN, onDownKey}};
    for (const auto& move : moveKeys) {  // 9
        onKey(move.key, move.handler);
        keyStop(move.key);
    }
    onTimer(1, playTuneStep);  // 10
    timerOn();
    onKey(KEY_F5, onTurnKey);  // 11
    keyStop(KEY_F5);
    setColourMode(3);       // 12
    setPalette(14, 0xD61);  // 13
    setPalette(5, 0xC1F);
    setPalette(9, 0x002);
    captureEmptyCell();           // 14
    drawPlayScreenOnBothPages();  // 15
    setPages(1, 1);               // 16
    setPages(1, 0);
    captureSprites();  // 17
    setPages(0, 0);    // 18
    setPlayWindow();
    state.nextKind = 1;
    for (const LevelStart& start : LEVEL_STARTS) {  // 19
        if (state.level == start.level) {
            state.fallDelay = start.fallDelay;
            state.toneLength = start.toneLength;
        }
    }
}

void runProgramForever() {
    for (;;) {
        try {
            runProgram();
        } catch (const RestartProgram&) {
            // Play again: everything starts over from the first step.
        }
    }
}

}  // namespace game
