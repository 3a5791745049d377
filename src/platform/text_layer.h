// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 80 x 25 text grid: cursor, text colour, Shift-JIS half- and full-width
// characters, wrapping, scrolling and printing numbers in their forms. In bitmap-text
// mode the text is drawn into the active page as dots. Above the display and
// the text grids it writes.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/events.h"
#include "platform/number_forms.h"
#include "platform/text_grid.h"

namespace platform {

void resetText();         // layer emptied, cursor home, colour 7
void clearOverlayText();  // the overlay layer emptied

inline void locate(int row, int column);
inline void setTextColour(int colour);
inline void printText(const std::string& text);
inline void printTextNoNewline(const std::string& text);
inline void printNumber(float value);
void printFormatted(const std::string& format, float value);

// The rows of the text the player sees (overlay layer, or the shown page's
// bitmap text in MODE_BITMAP_TEXT) as UTF-8, trailing spaces removed.
std::string textDumpUtf8();

// --- the inline part of the text operations ----------------------------------
// The menus rewrite the same words at the same places on every pass of their
// key loops: a rewrite that leaves the cells as they were is decided here, in
// a few comparisons, and everything else is done out of line.
namespace detail {

// The rewrites last found to leave their overlay cells as they were, one per
// place. Only texts that stay on their row are remembered.
struct SameRewrite {
    uint64_t edits = ~uint64_t{0};
    uint32_t place = 0;  // row, column, colour and size, a byte each
    char bytes[22] = {};
};
constexpr int SAME_REWRITES = 64;  // by cell index: only places 64 cells apart share one
extern SameRewrite sameRewrites[SAME_REWRITES];

inline uint32_t placeKey(size_t size) {
    return static_cast<uint32_t>(text.row) | static_cast<uint32_t>(text.column) << 8 |
           static_cast<uint32_t>(text.colour & 0xFF) << 16 | static_cast<uint32_t>(size) << 24;
}

inline SameRewrite& rewriteMemo() {
    return sameRewrites[((text.row - 1) * TEXT_COLUMNS + text.column - 1) & (SAME_REWRITES - 1)];
}

template <typename T>
T loadBytes(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Equal bytes, compared a word at a time (the last word overlapping) for the
// short texts the menus rewrite.
inline bool sameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (loadBytes<uint64_t>(a + i) != loadBytes<uint64_t>(b + i)) return false;
        return loadBytes<uint64_t>(a + n - 8) == loadBytes<uint64_t>(b + n - 8);
    }
    if (n >= 4)
        return loadBytes<uint32_t>(a) == loadBytes<uint32_t>(b) &&
               loadBytes<uint32_t>(a + n - 4) == loadBytes<uint32_t>(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The text of 1 to 22 bytes was last written here, in this colour, and no
// cell has changed since.
inline bool rewritesTheSameCells(const std::string& s) {
    const size_t n = s.size();
    if (n - 1 >= sizeof SameRewrite::bytes) return false;
    const SameRewrite& memo = rewriteMemo();
    return memo.edits == gridEdits && memo.place == placeKey(n) && sameBytes(memo.bytes, s.data(), n);
}

// Compares with the cells (remembering a rewrite found unchanged), else writes.
void writeNewText(const std::string& s);
void nextRowScrolling();
[[noreturn]] void badPlace(int row, int column);
void setTextColourChecked(int colour);
void formNumber(float value);
extern uint32_t shownNumberBits;
extern std::string shownNumberForm;

inline void writeText(const std::string& s) {
    if (s.empty()) return;  // writes nothing, in either mode
    if (__builtin_expect(rewritesTheSameCells(s), 1))
        text.column += static_cast<int>(s.size());
    else
        writeNewText(s);
}

inline void nextRow() {
    text.column = 1;
    if (text.row >= TEXT_ROWS)
        nextRowScrolling();
    else
        ++text.row;
}

}  // namespace detail

inline void locate(int row, int column) {
    if (row < 1 || row > TEXT_ROWS || column < 1 || column > TEXT_COLUMNS) detail::badPlace(row, column);
    detail::text.row = row;
    detail::text.column = column;
    ++detail::events.plainPolls;
    pollEvents();
}

inline void setTextColour(int colour) {
    // 0 to 15 are text colours in either mode; the rest depend on it.
    if (colour >= 0 && colour <= 15)
        detail::text.colour = colour;
    else
        detail::setTextColourChecked(colour);
    ++detail::events.plainPolls;
    pollEvents();
}

inline void printText(const std::string& s) {
    detail::writeText(s);
    detail::nextRow();
    ++detail::events.plainPolls;
    pollEvents();
}

inline void printTextNoNewline(const std::string& s) {
    detail::writeText(s);
    ++detail::events.plainPolls;
    pollEvents();
}

inline void printNumber(float value) {
    // A menu shows the same number on every pass: its form is made when it changes.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits != detail::shownNumberBits) detail::formNumber(value);
    detail::writeText(detail::shownNumberForm);
    ++detail::events.plainPolls;
    pollEvents();
}

}  // namespace platform
