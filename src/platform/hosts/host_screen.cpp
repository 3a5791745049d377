// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's own drawing over the picture, in the game's characters and colours.
#include "platform/hosts/host_screen.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/sjis.h"

namespace platform {

namespace {

// Draws text and boxes straight into a frame of 0xRRGGBB dots, clipping to the screen's size,
// which the frame must have. Text is laid out in columns 8 dots wide, one for each byte, so
// cutting and drawing agree on widths. In the colour table, bits 0, 1 and 2 of the index turn on
// blue, green and red.
constexpr uint32_t TEXT_COLOURS[8] = {
    0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

}  // namespace

// Only the low three bits count, so 9 gives the same blue as 1.
uint32_t textColour(int code) { return TEXT_COLOURS[code & 7]; }

int drawHostText(std::vector<uint32_t>& frame, int x, int y, const std::string& text, uint32_t ink, int size) {
    int column = 0;
    for (std::size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // The font's 0x5C is a yen sign; a key named "\" needs a backslash: a mirrored slash.
        const bool mirrored = c == '\\';
        const uint8_t* glyph = nullptr;
        int bytes = 1;
        // A lead byte at the very end has no partner and is drawn as "?". Taking both bytes
        // together also keeps a second byte of 0x5C from being read as a backslash.
        if (isSjisLeadByte(c) && i + 1 < text.size()) {
            glyph = glyphDouble(static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(text[i + 1])));
            bytes = 2;
        } else {
            glyph = glyphSingle(mirrored ? '/' : c >= 0x20 && c <= 0x7E ? c : '?');
        }
        const int x0 = x + 8 * size * column;
        for (int gy = 0; gy < 16 * size; ++gy) {
            const int py = y + gy;
            if (py < 0 || py >= SCREEN_HEIGHT) continue;
            const uint32_t bits = glyphRowBits(glyph, bytes, gy / size);
            for (int gx = 0; gx < 8 * bytes * size; ++gx) {
                // The leftmost dot is the highest bit; the mirrored slash reads from bit 0 up
                // instead. With size 2, dots 0 and 1 share one bit.
                const int bit = mirrored ? gx / size : 8 * bytes - 1 - gx / size;
                const int px = x0 + gx;
                if ((bits >> bit & 1) && px >= 0 && px < SCREEN_WIDTH) frame[py * SCREEN_WIDTH + px] = ink;
            }
        }
        i += bytes;
        column += bytes;
    }
    return column;
}

void fillBox(std::vector<uint32_t>& frame, int x, int y, int width, int height, uint32_t colour) {
    const int left = std::max(0, x), right = std::min(SCREEN_WIDTH, x + width);
    const int top = std::max(0, y), bottom = std::min(SCREEN_HEIGHT, y + height);
    for (int row = top; row < bottom; ++row)
        std::fill(frame.begin() + row * SCREEN_WIDTH + left, frame.begin() + row * SCREEN_WIDTH + right, colour);
}

void dimFrame(std::vector<uint32_t>& frame) {
    // The shift moves two bits of each colour into the one below it, and the mask removes them:
    // 0xFF0000 becomes 0x3FC000, then 0x3F0000.
    for (uint32_t& dot : frame) dot = (dot >> 2) & 0x3F3F3F;
}

std::string fitColumns(const std::string& text, std::size_t columns) {
    if (text.size() <= columns) return text;
    std::string cut;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = isSjisLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
        // Keeps 3 columns for the dots: "keyboard" in 6 columns becomes "key...". A two-column
        // character is taken whole or not at all, so the result may be a column short.
        if (cut.size() + length + 3 > columns) break;
        cut += text.substr(i, length);
        i += length;
    }
    return cut + "...";
}

}  // namespace platform
