// SPDX-License-Identifier: GPL-3.0-or-later
// Outside input as an error report shows it.
#include "platform/quoted_input.h"

#include <cstdint>
#include <cstdio>

#include "platform/sjis.h"

namespace platform {

namespace {

// Enough to recognise the input, short enough for one line of a report.
constexpr std::size_t QUOTE_COLUMNS = 60;
// A path shows its start and, after "...", its end, where the file's own name is.
constexpr std::size_t PATH_HEAD_COLUMNS = 20;
constexpr std::size_t PATH_TAIL_COLUMNS = QUOTE_COLUMNS - PATH_HEAD_COLUMNS - 3;

// The piece of the report for the character at `i`: the byte or the two-byte
// character itself, or \xNN. Sets `bytes` to the input bytes it stands for.
std::string pieceAt(const std::string& text, std::size_t i, std::size_t& bytes) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    bytes = 1;
    if (b >= 0x20 && b <= 0x7E) return std::string(1, text[i]);
    if (isSjisLeadByte(b) && i + 1 < text.size() &&
        sjisCharToUnicode(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i + 1]))) >= 0) {
        bytes = 2;  // a full-width character: two columns
        return text.substr(i, 2);
    }
    if (b >= 0x80 && !isSjisLeadByte(b) && sjisCharToUnicode(b) >= 0)
        return std::string(1, text[i]);  // half-width kana
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", b);
    return escape;
}

// The pieces of text[from, to) that fit in `columns`; `end` is where they stopped.
std::string piecesFrom(const std::string& text, std::size_t from, std::size_t columns, std::size_t& end) {
    std::string out;
    std::size_t bytes = 0;
    for (end = from; end < text.size(); end += bytes) {
        std::string piece = pieceAt(text, end, bytes);
        if (out.size() + piece.size() > columns) break;
        out += piece;
    }
    return out;
}

std::size_t shownColumns(const std::string& text) {
    std::size_t columns = 0, bytes = 0;
    for (std::size_t i = 0; i < text.size(); i += bytes) columns += pieceAt(text, i, bytes).size();
    return columns;
}

}  // namespace

std::string quotedInput(const std::string& text) {
    std::size_t end = 0;
    std::string shown = piecesFrom(text, 0, QUOTE_COLUMNS, end);
    return '"' + shown + '"' + (end < text.size() ? "..." : "");
}

std::string shownInput(const std::string& text) {
    const std::size_t total = shownColumns(text);
    std::size_t end = 0;
    if (total <= QUOTE_COLUMNS) return piecesFrom(text, 0, QUOTE_COLUMNS, end);
    std::string shown = piecesFrom(text, 0, PATH_HEAD_COLUMNS, end) + "...";
    // The tail: from the first character after which no more than its columns remain.
    std::size_t columns = 0, bytes = 0, i = 0;
    for (; i < text.size() && total - columns > PATH_TAIL_COLUMNS; i += bytes)
        columns += pieceAt(text, i, bytes).size();
    return shown + piecesFrom(text, i, PATH_TAIL_COLUMNS, end);
}

}  // namespace platform
