// SPDX-License-Identifier: GPL-3.0-or-later
// The speed select: the bar between LOW and HIGH that sets the frame delay.
#include <string>

#include "platform/display.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "records/records.h"
#include "screens/screens.h"
#include "shared/menu_keys.h"
#include "shared/state.h"

namespace game {

using namespace platform;

namespace {

// The two long rows run past column 80 and go on with spaces on the next row;
// what shows is the marks under the bar and the processor under each mark.
std::string markRow() {
    return std::string(18, ' ') + "▲" + std::string(12, ' ') + "▲" + std::string(12, ' ') + "▲" + std::string(49, ' ');
}
std::string cpuRow() {
    return " CPU･･･" + std::string(11, ' ') + "486" + std::string(11, ' ') + "386" + std::string(11, ' ') + "286" +
           std::string(49, ' ');
}
std::string scaleRow() { return std::string(7, ' ') + "LOW" + std::string(33, ' ') + "HIGH"; }

constexpr int TEXT_COLUMN = 12;
constexpr int BAR_COLOUR = 2;
constexpr int FRAME_COLOUR = 6;
constexpr float BAR_START = 0.5f, BAR_FULL = 100, BAR_TOP = 1, BAR_BOTTOM = 20;
constexpr float BAR_STEP = 5;

void printAt(int row, const std::string& utf8) {
    locate(row, TEXT_COLUMN);
    printText(sj(utf8));
}

// A left step from 100 lands on 95, 90 ... 5; 5 snaps to the shortest bar.
void shortenBar() {
    if (state.speedBar > 1) {
        state.speedBar -= BAR_STEP;
        state.delayCount += 1;
    }
    if (state.speedBar == 5) state.speedBar = BAR_START;
    fillBox(state.speedBar, BAR_TOP, BAR_FULL, BAR_BOTTOM, 0);
}

// A right step from 0.5 lands on 5.5, 10.5 ... 95.5; 95.5 snaps to the full bar.
void lengthenBar() {
    if (state.speedBar < BAR_FULL) {
        state.speedBar += BAR_STEP;
        state.delayCount -= 1;
    }
    if (state.speedBar == 95.5f) state.speedBar = BAR_FULL;
    fillBox(BAR_START, BAR_TOP, state.speedBar, BAR_BOTTOM, BAR_COLOUR);
}

}  // namespace

void selectSpeed() {
    clearScreen();
    setScreenMode(MODE_OVERLAY_TEXT);
    setTextColour(7);
    printAt(15, scaleRow());
    printAt(18, markRow());
    printAt(19, cpuRow());
    setTextColour(3);
    printAt(10, "   [ANYKEY]･･･ GAME START      [←] , [→]･･･SELECT");
    setTextColour(7);

    setWindow(-45, -250, 155, 150);
    drawBox(0, -1, 100.1f, 22, FRAME_COLOUR);
    loadSpeedSetting();
    fillBox(BAR_START, BAR_TOP, state.speedBar, BAR_BOTTOM, BAR_COLOUR);

    // Only RETURN leaves, whatever the hint row says; ESC and other keys do nothing here.
    for (;;) {
        std::string key = inkey();
        if (key == KEY_TEXT_RETURN) {
            saveSpeedSetting();
            return;
        }
        if (key == KEY_TEXT_LEFT)
            shortenBar();
        else if (key == KEY_TEXT_RIGHT)
            lengthenBar();
    }
}

}  // namespace game
