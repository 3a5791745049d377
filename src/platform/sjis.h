// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shift-JIS text. Literals are written in UTF-8 in the source and turned into
// Shift-JIS bytes by `sj`, backed by a table generated at build time from a
// standard codec. Above program_exit only (a character with no form fails).
#include <cstdint>
#include <string>

namespace platform {

// UTF-8 to Shift-JIS. A character with no Shift-JIS form stops the program.
std::string sj(const std::string& utf8);
// Shift-JIS to UTF-8 (undecodable bytes become U+FFFD).
std::string sjisToUtf8(const std::string& sjis);
// One Shift-JIS character (1 or 2 bytes, lead byte in the high byte) to its code point, or -1.
int32_t sjisCharToUnicode(uint16_t code);
// Appends a code point as UTF-8; a negative one (no character) as U+FFFD.
void appendUtf8(std::string& out, int32_t cp);

inline bool isSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Glyph rows: 16 rows of one byte (8 dots) for a single-byte character, 16 rows
// of two bytes (16 dots) for a double-byte one; the most significant bit is the
// leftmost dot. Returns nullptr when the font has no glyph.
const uint8_t* glyphSingle(uint8_t code);
const uint8_t* glyphDouble(uint16_t sjisCode);

// Row y (0..15) of such a glyph as bits, the leftmost dot highest: 8 bits for
// one byte a row, 16 for two; 0 when there is no glyph.
inline uint32_t glyphRowBits(const uint8_t* rows, int bytesPerRow, int y) {
    if (!rows) return 0;
    return bytesPerRow == 1 ? rows[y] : static_cast<uint32_t>(rows[2 * y] << 8 | rows[2 * y + 1]);
}

}  // namespace platform
