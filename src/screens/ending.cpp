// SPDX-License-Identifier: GPL-3.0-or-later
// The closing text, and the end of the program.
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "screens/screens.h"

namespace game {

using namespace platform;

namespace {

// Centred on the same columns as the name and the version below it (37 and 38).
constexpr const char* CREDIT_LINE = "          （Ｃ）２０２６　ＰＵＦＦＹ＿ＷＯＲＬＤ　ＰＲＯＪＥＣＴ";
constexpr const char* NAME_LINE = "      　　　　　　　　　  ＰＵＦＦＹ＿ＷＯＲＬＤ    ";
constexpr const char* VERSION_LINE = "                               < Ver.1.25 >";
constexpr const char* THANKS_LINE = "                 　ＶＥＲＹ　ＶＥＲＹ　ＴＨＡＮＫ　ＹＯＵ";

}  // namespace

void showEnding() {
    clearScreen();
    setScreenMode(MODE_OVERLAY_TEXT);
    printText("");
    printText("");
    setTextColour(6);
    printText(sj(CREDIT_LINE));
    setTextColour(2);
    printText("");
    printText(sj(NAME_LINE));
    printText("");
    printText(sj(VERSION_LINE));
    printText("");
    setTextColour(3);
    printText(sj(THANKS_LINE));
    endProgram();
}

}  // namespace game
