// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small readers of what a screen shows, shared by the menu tests: dots of a
// page, the bytes and colours of a text row, and the tones that sounded.
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/hosts/headless_host.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"

namespace probe {

inline int dot(int page, int x, int y) { return platform::display().pages[page][y * platform::SCREEN_WIDTH + x]; }

inline int countDots(int page, int colour) {
    int n = 0;
    for (int i = 0; i < platform::PAGE_DOTS; ++i) n += platform::display().pages[page][i] == colour;
    return n;
}

// The 80 bytes of a text row (1-based), a space for an empty cell.
inline std::string rowBytes(const platform::TextGrid& grid, int row) {
    std::string out;
    for (const platform::TextCell& cell : grid.cells[row - 1])
        out += cell.part == platform::TextCell::EMPTY ? ' ' : static_cast<char>(cell.byte);
    return out;
}

// The 1-based column at which a UTF-8 text starts on a row, or 0.
inline int columnOf(const platform::TextGrid& grid, int row, const std::string& utf8) {
    auto at = rowBytes(grid, row).find(platform::sj(utf8));
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

inline int colourAt(const platform::TextGrid& grid, int row, int column) {
    return grid.cells[row - 1][column - 1].colour;
}

// The 25 lines of the text dump.
inline std::vector<std::string> dumpLines() {
    std::vector<std::string> lines;
    std::string dump = platform::textDumpUtf8(), line;
    for (char c : dump) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    lines.resize(platform::TEXT_ROWS);
    return lines;
}

// What sounded, silences left out.
inline std::vector<platform::ToneRecord> sounded(const platform::HeadlessHost& host) {
    std::vector<platform::ToneRecord> out;
    for (const auto& t : host.tones())
        if (t.frequency > 0) out.push_back(t);
    return out;
}

constexpr int64_t MS = 1000;
constexpr int64_t SECOND = 1000 * MS;

}  // namespace probe
