// SPDX-License-Identifier: GPL-3.0-or-later
// The window's kept place as the settings file writes it.
#include "platform/hosts/window_place.h"

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Far beyond any desktop, yet small enough that no sum of them overflows.
constexpr int MOST_DOTS = 65535;
// Displays count from 0, so 63 is accepted and 64 is refused.
constexpr int MOST_DISPLAYS = 63;

}  // namespace

std::string formatWindowPlace(const WindowPlace& place) {
    if (!place.known) return "";
    char text[96];
    // Five ints of at most 11 characters and 21 characters of fixed text make 76, so the buffer
    // has room for any values.
    std::snprintf(text, sizeof text, "%d x %d at %d, %d on display %d", place.width, place.height, place.x, place.y,
                  place.display);
    return text;
}

bool parseWindowPlace(const std::string& text, WindowPlace& place) {
    std::size_t at = 0;
    auto blanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    auto word = [&](const char* expected) {
        blanks();
        const std::size_t length = std::strlen(expected);
        // At the end of the text this compares an empty rest and fails without throwing, as `at`
        // never passes the size. Blanks are optional: "1280x800at320,112ondisplay0" parses too.
        if (text.compare(at, length, expected) != 0) return false;
        at += length;
        return true;
    };
    // A whole number of at most six digits, so that no value can overflow.
    auto number = [&](int& out) {
        blanks();
        const bool negative = at < text.size() && text[at] == '-';
        if (negative || (at < text.size() && text[at] == '+')) ++at;
        int value = 0, digits = 0;
        // Runs on to a seventh digit so that the check below can refuse it: 999999 passes, 1000000
        // does not.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 7; ++digits, ++at)
            value = value * 10 + (text[at] - '0');
        if (digits == 0 || digits > 6) return false;
        out = negative ? -value : value;
        return true;
    };
    blanks();
    if (at == text.size()) {
        // Blank text counts as success and clears whatever `place` held.
        place = WindowPlace{};
        return true;
    }
    // Filled apart from `place`, which is written only after the last check has passed.
    WindowPlace read;
    if (!number(read.width) || !word("x") || !number(read.height) || !word("at") || !number(read.x) || !word(",") ||
        !number(read.y) || !word("on") || !word("display") || !number(read.display))
        return false;
    blanks();
    if (at != text.size()) return false;
    if (read.width < 1 || read.height < 1 || read.width > MOST_DOTS || read.height > MOST_DOTS) return false;
    // Unlike a size, a corner may be negative, as on a display left of the main one.
    if (read.x < -MOST_DOTS || read.x > MOST_DOTS || read.y < -MOST_DOTS || read.y > MOST_DOTS) return false;
    if (read.display < 0 || read.display > MOST_DISPLAYS) return false;
    read.known = true;
    place = read;
    return true;
}

}  // namespace platform
