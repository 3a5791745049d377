// SPDX-License-Identifier: GPL-3.0-or-later
// The screen as the player sees it: the shown page through the palette with
// the overlay text on top, composed for a host or hashed for a replay.
#include "platform/shown_screen.h"

#include <cstring>

#include "platform/display.h"
#include "platform/sjis.h"
#include "platform/text_grid.h"

namespace platform {

namespace {

// The fixed colours of the overlay text layer (codes 0 to 7, also for the
// reverse and blinking variants).
constexpr uint32_t OVERLAY_COLOURS[8] = {
    0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

uint32_t rgb24(uint16_t rgb12) {
    uint32_t r = (rgb12 >> 8) & 0xF, gr = (rgb12 >> 4) & 0xF, b = rgb12 & 0xF;
    return (r * 17) << 16 | (gr * 17) << 8 | (b * 17);
}

// One overlay cell's glyph over the picture: the glyph's dots in the text
// colour; a reverse-video cell is filled with the colour and its glyph shows dark.
void composeGlyph(std::vector<uint32_t>& rgb, int row, int column, const uint8_t* rows, int bytesPerRow, int colour) {
    uint32_t ink = OVERLAY_COLOURS[colour & 7];
    bool reverse = (colour & 0x0F) >= 8;
    int width = bytesPerRow * 8;
    int x0 = (column - 1) * 8, y0 = (row - 1) * 16;
    for (int y = 0; y < 16; ++y) {
        uint32_t bits = glyphRowBits(rows, bytesPerRow, y);
        if (!reverse) {
            // Only the glyph's own dots change the picture (most cells are blank).
            for (uint32_t rest = bits; rest; rest &= rest - 1) {
                const int px = x0 + width - 1 - __builtin_ctz(rest);
                if (px < SCREEN_WIDTH) rgb[(y0 + y) * SCREEN_WIDTH + px] = ink;
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            int px = x0 + x;
            if (px >= SCREEN_WIDTH) break;
            bool set = (bits >> (width - 1 - x)) & 1;
            rgb[(y0 + y) * SCREEN_WIDTH + px] = set ? 0x000000 : ink;
        }
    }
}

void composeOverlayText(std::vector<uint32_t>& rgb) {
    const TextGrid& grid = textState().overlay;
    for (int r = 0; r < TEXT_ROWS; ++r) {
        for (int c = 0; c < TEXT_COLUMNS; ++c) {
            const TextCell& cell = grid.cells[r][c];
            if (cell.part == TextCell::SINGLE) {
                composeGlyph(rgb, r + 1, c + 1, glyphSingle(cell.byte), 1, cell.colour);
            } else if (uint16_t code = fullWidthCodeAt(grid, r, c)) {
                composeGlyph(rgb, r + 1, c + 1, glyphDouble(code), 2, cell.colour);
                ++c;
            }
        }
    }
}

constexpr uint64_t PRIME = 0x9E3779B97F4A7C15ull;

uint64_t rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }

uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
}

// A quick hash over bytes, four words at a time: a picture is hashed once a
// second of play, so it must cost little next to a second of play.
class PictureHasher {
public:
    using Lanes = uint64_t[4];
    // Carries on from `lanes` after `length` bytes (a whole number of 32-byte words).
    void resume(const Lanes& lanes, uint64_t length) {
        std::memcpy(lanes_, lanes, sizeof lanes_);
        length_ = length;
    }
    void save(Lanes& lanes) const { std::memcpy(lanes, lanes_, sizeof lanes_); }
    void bytes(const uint8_t* p, std::size_t n) {
        // The lanes in locals and the words read one by one: copied to an
        // array first, the words went through memory on the way to the four
        // chains, which took half as long again.
        uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            a = rotl((a ^ word(p + i)) * PRIME, 31);
            b = rotl((b ^ word(p + i + 8)) * PRIME, 31);
            c = rotl((c ^ word(p + i + 16)) * PRIME, 31);
            d = rotl((d ^ word(p + i + 24)) * PRIME, 31);
        }
        for (; i < n; ++i) a = rotl((a ^ p[i]) * PRIME, 31);
        lanes_[0] = a;
        lanes_[1] = b;
        lanes_[2] = c;
        lanes_[3] = d;
        length_ += n;
    }
    uint64_t value() const {
        uint64_t h = length_;
        for (uint64_t lane : lanes_) h = mix(h ^ lane) * PRIME;
        return mix(h);
    }

private:
    static uint64_t word(const uint8_t* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // Words are read in the machine's byte order; every machine this runs on
    // (x86, ARM, WebAssembly) is little-endian, so a replay checks alike on each.
    uint64_t lanes_[4] = {1, 2, 3, 4};
    uint64_t length_ = 0;
};

// A page is hashed in bands of 16 dot rows (a whole number of the hasher's
// words), and the lanes as each band began are kept: a page whose top rows
// are as they were last time is hashed again from the first band that may
// have changed. The hash is the same as of the whole page in one go.
constexpr int BAND_ROWS = 16;
constexpr int BANDS = SCREEN_HEIGHT / BAND_ROWS;
constexpr std::size_t BAND_BYTES = static_cast<std::size_t>(BAND_ROWS) * SCREEN_WIDTH;
static_assert(SCREEN_HEIGHT % BAND_ROWS == 0 && BAND_BYTES % 32 == 0);
uint64_t bandLanes[2][BANDS + 1][4];  // [page][k]: the lanes after its first k bands
bool bandsKept[2] = {false, false};   // bandLanes[page] hold the page as it was last hashed

// Into a fresh hasher: the page's dots.
void hashPage(PictureHasher& h, int page) {
    const uint8_t* dots = display().pages[page];
    int band = bandsKept[page] ? pageRowsKept(page) / BAND_ROWS : 0;
    if (band > 0) h.resume(bandLanes[page][band], band * BAND_BYTES);
    for (; band < BANDS; ++band) {
        h.bytes(dots + band * BAND_BYTES, BAND_BYTES);
        h.save(bandLanes[page][band + 1]);
    }
    keepPageRows(page);
    bandsKept[page] = true;
}

// The last hash and the picture's version it was taken at: a check while the
// picture stands still (a menu waiting, a tone) costs no second pass over it.
struct HashCache {
    bool valid = false;
    uint64_t version = 0;
    uint64_t hash = 0;
};
HashCache hashCache;

uint64_t pictureHash() {
    const Display& d = display();
    PictureHasher h;
    hashPage(h, d.visiblePage);
    uint8_t modes[36];
    for (int i = 0; i < 16; ++i) {
        modes[2 * i] = static_cast<uint8_t>(d.palette[i]);
        modes[2 * i + 1] = static_cast<uint8_t>(d.palette[i] >> 8);
    }
    modes[32] = static_cast<uint8_t>(d.screenMode);
    modes[33] = static_cast<uint8_t>(d.colourMode);
    modes[34] = modes[35] = 0;
    h.bytes(modes, sizeof modes);
    const TextGrid& overlay = textState().overlay;
    uint8_t cells[TEXT_ROWS * TEXT_COLUMNS * 3];
    uint8_t* out = cells;
    for (const auto& row : overlay.cells)
        for (const TextCell& cell : row) {
            *out++ = cell.byte;
            *out++ = cell.colour;
            *out++ = static_cast<uint8_t>(cell.part);
        }
    h.bytes(cells, sizeof cells);
    return h.value();
}

}  // namespace

void composeFrame(std::vector<uint32_t>& rgb) {
    const Display& g = display();
    rgb.resize(PAGE_DOTS);
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = rgb24(g.palette[i]);
    // Two dots a look-up: the picture is composed while a frame waits to be shown.
    uint32_t pairs[256][2];
    for (int i = 0; i < 256; ++i) {
        pairs[i][0] = colours[i & 15];
        pairs[i][1] = colours[i >> 4];
    }
    const uint8_t* page = g.pages[g.visiblePage];
    uint32_t* out = rgb.data();
    static_assert(PAGE_DOTS % 2 == 0);
    for (int i = 0; i < PAGE_DOTS; i += 2)
        std::memcpy(out + i, pairs[(page[i] & 15) | (page[i + 1] & 15) << 4], sizeof pairs[0]);
    if (g.screenMode == MODE_OVERLAY_TEXT) composeOverlayText(rgb);
}

uint64_t shownPictureHash() {
    const uint64_t version = display().shownVersion;
    if (!hashCache.valid || hashCache.version != version) hashCache = HashCache{true, version, pictureHash()};
    return hashCache.hash;
}

void forgetShownPictureHash() {
    hashCache = HashCache{};
    bandsKept[0] = bandsKept[1] = false;
}

}  // namespace platform
