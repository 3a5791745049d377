// SPDX-License-Identifier: GPL-3.0-or-later
// The messages over the window's picture, and the window host's part in them.
#include "platform/hosts/overlay.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/hosts/host_screen.h"

namespace platform {

namespace {

// The widest box is 8 * 76 + 12 = 620 dots; drawn from column 4, it ends at 624, inside the 640 of
// the frame.
constexpr int MESSAGE_COLUMNS = 76;
constexpr int MESSAGE_INK = 6;  // yellow, on black

}  // namespace

void ScreenMessages::post(const std::string& text, int64_t now) {
    shown_.push_back({fitColumns(text, MESSAGE_COLUMNS), now + SHOWN_FOR});
    while (shown_.size() > MOST_SHOWN) shown_.pop_front();
}

bool ScreenMessages::expire(int64_t now) {
    const std::size_t before = shown_.size();
    // A message goes at the very microsecond it runs out: posted at 1000000, it is removed by a
    // call with 4000000.
    shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [now](const Message& m) { return m.until <= now; }),
                 shown_.end());
    return shown_.size() != before;
}

int64_t ScreenMessages::nextExpiry() const {
    int64_t next = INT64_MAX;
    for (const Message& m : shown_) next = std::min(next, m.until);
    return next;
}

std::vector<std::string> ScreenMessages::texts() const {
    std::vector<std::string> texts;
    for (const Message& m : shown_) texts.push_back(m.text);
    return texts;
}

void ScreenMessages::drawOver(std::vector<uint32_t>& frame) const {
    int y = 4;
    for (const Message& m : shown_) {
        // Eight dots for each byte of the text and six of margin on either side. Boxes are 20 rows
        // high and 22 apart, so three of them start at rows 4, 26 and 48.
        const int width = 8 * static_cast<int>(m.text.size()) + 12;
        fillBox(frame, 4, y, width, 20, 0x000000);
        drawHostText(frame, 10, y + 2, m.text, textColour(MESSAGE_INK));
        y += 22;
    }
}

}  // namespace platform
