// SPDX-License-Identifier: GPL-3.0-or-later
// Shift-JIS text: the codec table and the glyph table are generated at build
// time; this file looks them up.
#include "platform/sjis.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/program_exit.h"

namespace platform {

namespace glyphs {
extern const uint8_t singleHave[256];
extern const uint8_t singleRows[256][16];
extern const uint8_t doubleHave[94 * 94];
extern const uint8_t doubleRows[94 * 94][32];
}  // namespace glyphs

namespace sjis_table {
extern const uint16_t decodeSjis[];
extern const uint32_t decodeUnicode[];
extern const std::size_t decodeCount;
extern const uint32_t encodeUnicode[];
extern const uint16_t encodeSjis[];
extern const std::size_t encodeCount;
}  // namespace sjis_table

namespace {

std::string hexCode(uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// The next code point of a UTF-8 string, or fail on a malformed sequence.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b = byte(i);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) fail("sj: the text is not valid UTF-8 (byte " + std::to_string(i) + ")");
    uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80)
            fail("sj: the text is not valid UTF-8 (byte " + std::to_string(i) + ")");
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

}  // namespace

void appendUtf8(std::string& out, int32_t cp) {
    if (cp < 0) cp = 0xFFFD;  // undecodable bytes show as the replacement character
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int32_t sjisCharToUnicode(uint16_t code) {
    const uint16_t* begin = sjis_table::decodeSjis;
    const uint16_t* end = begin + sjis_table::decodeCount;
    const uint16_t* it = std::lower_bound(begin, end, code);
    if (it == end || *it != code) return -1;
    return static_cast<int32_t>(sjis_table::decodeUnicode[it - begin]);
}

namespace {

std::string encodeSjis(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        auto b = static_cast<uint8_t>(utf8[i]);
        if (b < 0x80) {  // ASCII is the same in both
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        uint32_t cp = nextCodePoint(utf8, i);
        const uint32_t* begin = sjis_table::encodeUnicode;
        const uint32_t* end = begin + sjis_table::encodeCount;
        const uint32_t* it = std::lower_bound(begin, end, cp);
        if (it == end || *it != cp) fail("sj: the character " + hexCode(cp) + " has no Shift-JIS form");
        uint16_t code = sjis_table::encodeSjis[it - begin];
        if (code > 0xFF) out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return out;
}

// The last few texts converted: key loops convert the same marks on every pass.
struct SjCache {
    static constexpr int SIZE = 4;
    std::string in[SIZE], out[SIZE];
    bool used[SIZE] = {};
    int next = 0;
};
thread_local SjCache sjCache;

}  // namespace

std::string sj(const std::string& utf8) {
    SjCache& cache = sjCache;
    for (int k = 0; k < SjCache::SIZE; ++k)
        if (cache.used[k] && cache.in[k] == utf8) return cache.out[k];
    std::string out = encodeSjis(utf8);  // fails before anything is kept
    const int k = cache.next;
    cache.next = (k + 1) % SjCache::SIZE;
    cache.in[k] = utf8;
    cache.out[k] = out;
    cache.used[k] = true;
    return out;
}

std::string sjisToUtf8(const std::string& sjis) {
    std::string out;
    out.reserve(sjis.size() * 2);
    for (size_t i = 0; i < sjis.size(); ++i) {
        auto b = static_cast<uint8_t>(sjis[i]);
        int32_t cp;
        if (isSjisLeadByte(b) && i + 1 < sjis.size()) {
            cp = sjisCharToUnicode(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[i + 1])));
            ++i;
        } else {
            cp = sjisCharToUnicode(b);
        }
        appendUtf8(out, cp);
    }
    return out;
}

const uint8_t* glyphSingle(uint8_t code) { return glyphs::singleHave[code] ? glyphs::singleRows[code] : nullptr; }

// A Shift-JIS pair to its JIS X 0208 row and cell (1..94 each), by the
// standard arithmetic: each lead byte covers two rows, the trail byte's range
// 0x40-0x9E (skipping 0x7F) the odd row and 0x9F-0xFC the even one.
const uint8_t* glyphDouble(uint16_t sjisCode) {
    int lead = sjisCode >> 8, trail = sjisCode & 0xFF;
    if (!isSjisLeadByte(static_cast<uint8_t>(lead)) || trail < 0x40 || trail == 0x7F || trail > 0xFC) return nullptr;
    int row = ((lead >= 0xE0 ? lead - 0x40 : lead) - 0x81) * 2 + 1;
    int cell;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x9F + 1;
    } else {
        cell = trail - 0x40 + 1 - (trail > 0x7F ? 1 : 0);
    }
    if (row < 1 || row > 94) return nullptr;
    int index = (row - 1) * 94 + (cell - 1);
    return glyphs::doubleHave[index] ? glyphs::doubleRows[index] : nullptr;
}

}  // namespace platform
