// SPDX-License-Identifier: GPL-3.0-or-later
// The error screen the window host draws itself when the program stops with an error.
#include "platform/hosts/error_screen.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/sjis.h"

namespace platform {

// Splits a message into lines of at most `width` columns, at spaces where it
// can, never inside a two-byte character.
std::vector<std::string> wrapLines(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t lineEnd = text.find('\n', from);
        std::string paragraph = text.substr(from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from);
        while (paragraph.size() > width) {
            std::size_t fits = 0, space = 0;
            for (std::size_t i = 0; i < paragraph.size();) {
                const std::size_t next = i + (isSjisLeadByte(static_cast<uint8_t>(paragraph[i])) ? 2 : 1);
                if (next > width) break;
                if (paragraph[i] == ' ' && i > 0) space = i;
                fits = i = next;
            }
            if (fits < paragraph.size() && paragraph[fits] == ' ') space = fits;  // a space just past the end
            std::size_t cut = space > 0 ? space : std::max<std::size_t>(fits, 1);
            lines.push_back(paragraph.substr(0, cut));
            paragraph.erase(0, cut);
            while (!paragraph.empty() && paragraph.front() == ' ') paragraph.erase(0, 1);
        }
        lines.push_back(paragraph);
        if (lineEnd == std::string::npos || lineEnd + 1 == text.size()) return lines;
        from = lineEnd + 1;
    }
}

namespace {

constexpr int ERROR_BOX_COLUMNS = 72;
constexpr int ERROR_TEXT_WIDTH = 70;
constexpr int ERROR_BOX_PADDING = 16;
// As many text rows as fit on the screen inside the box's padding.
constexpr std::size_t ERROR_BOX_ROWS = (SCREEN_HEIGHT - 2 * ERROR_BOX_PADDING) / 16;

}  // namespace

std::vector<std::string> errorBoxLines(const std::string& message) {
    std::vector<std::string> body = wrapLines(message, ERROR_TEXT_WIDTH);
    // A message too long for the screen is cut, so the way out is always shown.
    const std::size_t room = ERROR_BOX_ROWS - 4;
    if (body.size() > room) {
        body.resize(room - 1);
        body.push_back("...");
    }
    std::vector<std::string> lines = {"The program stopped with an error:", ""};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("");
    lines.push_back("Press any key or close the window.");
    return lines;
}

// The error report drawn by the host itself over the last picture: the
// machine is no longer running, so nothing of it is used but the font.
void drawErrorBox(std::vector<uint32_t>& frame, const std::string& message) {
    const std::vector<std::string> lines = errorBoxLines(message);

    for (uint32_t& dot : frame) dot = (dot >> 2) & 0x3F3F3F;  // dim what was shown behind the box
    const int width = 8 * ERROR_BOX_COLUMNS + 16;
    const int height = 16 * static_cast<int>(lines.size()) + 2 * ERROR_BOX_PADDING;
    const int left = (SCREEN_WIDTH - width) / 2;
    const int top = std::max(0, (SCREEN_HEIGHT - height) / 2);
    for (int y = top; y < std::min(SCREEN_HEIGHT, top + height); ++y)
        for (int x = left; x < left + width; ++x) {
            const bool edge = y < top + 2 || y >= top + height - 2 || x < left + 2 || x >= left + width - 2;
            frame[y * SCREEN_WIDTH + x] = edge ? 0xFFFFFF : 0xAA0000;
        }
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const std::string& line = lines[row];
        const int y0 = top + ERROR_BOX_PADDING + 16 * static_cast<int>(row);
        for (std::size_t i = 0, column = 0; i < line.size() && column < ERROR_BOX_COLUMNS;) {
            const uint8_t c = static_cast<uint8_t>(line[i]);
            // The font's 0x5C is a yen sign; the report's \xNN needs a backslash: a mirrored slash.
            const bool mirrored = c == '\\';
            const uint8_t* glyph = nullptr;
            int bytesPerRow = 1;
            if (isSjisLeadByte(c) && i + 1 < line.size() && column + 2 <= ERROR_BOX_COLUMNS) {
                glyph = glyphDouble(static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(line[i + 1])));
                bytesPerRow = 2;
            } else {
                glyph = glyphSingle(mirrored ? '/' : c >= 0x20 && c <= 0x7E ? c : '?');
            }
            const int x0 = left + 8 + 8 * static_cast<int>(column);
            for (int gy = 0; gy < 16 && y0 + gy < SCREEN_HEIGHT; ++gy) {
                uint32_t bits = glyphRowBits(glyph, bytesPerRow, gy);
                if (mirrored) {
                    uint32_t flipped = 0;
                    for (int b = 0; b < 8; ++b)
                        if (bits & (1u << b)) flipped |= 0x80u >> b;
                    bits = flipped;
                }
                for (int gx = 0; gx < 8 * bytesPerRow; ++gx)
                    if (bits & (1u << (8 * bytesPerRow - 1 - gx))) frame[(y0 + gy) * SCREEN_WIDTH + x0 + gx] = 0xFFFFFF;
            }
            i += bytesPerRow;
            column += bytesPerRow;
        }
    }
}

}  // namespace platform
