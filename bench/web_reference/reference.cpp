// SPDX-License-Identifier: GPL-3.0-or-later
// The trivial page the browser's figures are measured beside: a module built
// with the game's own flags whose main loop only sleeps 10 ms at a time, while
// its page draws a picture on every animation frame.
#include <emscripten.h>

#include <cstdint>

EM_JS(void, referenceTick, (int32_t count), { Module.ticks = count; });

int main() {
    for (int32_t count = 0;; ++count) {
        referenceTick(count);
        emscripten_sleep(10);
    }
}
