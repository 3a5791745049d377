// SPDX-License-Identifier: GPL-3.0-or-later
// The icon: drawn larger than it is shown, taken off the page through the
// palette, colour 0 made transparent, reduced by averaging the area each icon
// dot covers (colours weighted by their opacity, so the edge does not darken;
// the opacity is how much of the dot the picture covers), and written as an RGBA PNG.
#include "platform/hosts/icon.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/run_sequence.h"
#include "platform/hosts/screen_files.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace platform {

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // 0-255: straight colour into shrink, premultiplied by opacity out of it
};

// The square of `side` dots the bands of `art` draw, each band's page rows
// at its rows and the page's columns at the square's middle ones; what no band
// reaches is clear.
std::vector<Rgba> drawSquare(const IconArt& art, int side) {
    const std::vector<int> bands = art.bands(ICON_DRAW_SIZE, ICON_SUPERSAMPLE);
    if (bands.empty())
        fail("the icon does not fit the page at " + std::to_string(ICON_SUPERSAMPLE) + " times its size");
    std::vector<Rgba> square(static_cast<size_t>(side) * side);
    std::vector<int> drawnBy(static_cast<size_t>(side), -1);  // the band that drew each row
    const int left = (side - SCREEN_WIDTH) / 2;
    for (std::size_t band = 0; band < bands.size(); ++band) {
        resetMachine();
        art.draw(ICON_DRAW_SIZE, ICON_SUPERSAMPLE, bands[band]);
        const Display& d = display();
        const uint8_t* page = d.pages[d.activePage];
        for (int py = 0; py < SCREEN_HEIGHT; ++py) {
            const int y = bands[band] + py;
            if (y < 0 || y >= side) continue;
            for (int x = std::max(0, left); x < std::min(side, left + SCREEN_WIDTH); ++x) {
                const int code = page[py * SCREEN_WIDTH + x - left] & 15;
                Rgba dot;
                if (code != 0) {
                    const uint16_t c = d.palette[code];
                    dot = {((c >> 8) & 15) * 17.0f, ((c >> 4) & 15) * 17.0f, (c & 15) * 17.0f, 255.0f};
                }
                Rgba& at = square[static_cast<size_t>(y) * side + x];
                // Two bands that show a row differently filled a region in one and not the other.
                if (drawnBy[y] >= 0 && (at.a != dot.a || at.r != dot.r || at.g != dot.g || at.b != dot.b))
                    fail("the icon's bands differ at row " + std::to_string(y));
                at = dot;
            }
            drawnBy[y] = static_cast<int>(band);
        }
    }
    return square;
}

// Output dot i of `to` covers source dots [i * from / to, (i + 1) * from / to).
std::vector<Rgba> shrink(const std::vector<Rgba>& src, int from, int to) {
    const float step = static_cast<float>(from) / to;
    std::vector<Rgba> out(static_cast<size_t>(to) * to);
    for (int oy = 0; oy < to; ++oy)
        for (int ox = 0; ox < to; ++ox) {
            Rgba sum;
            const float y0 = oy * step, y1 = y0 + step, x0 = ox * step, x1 = x0 + step;
            for (int sy = static_cast<int>(y0); sy < std::min(from, static_cast<int>(y1) + 1); ++sy) {
                const float wy = std::min(y1, sy + 1.0f) - std::max(y0, static_cast<float>(sy));
                if (wy <= 0) continue;
                for (int sx = static_cast<int>(x0); sx < std::min(from, static_cast<int>(x1) + 1); ++sx) {
                    const float w = wy * (std::min(x1, sx + 1.0f) - std::max(x0, static_cast<float>(sx)));
                    if (w <= 0) continue;
                    const Rgba& s = src[static_cast<size_t>(sy) * from + sx];
                    const float opacity = s.a / 255.0f;
                    sum.r += w * s.r * opacity;
                    sum.g += w * s.g * opacity;
                    sum.b += w * s.b * opacity;
                    sum.a += w * s.a;
                }
            }
            const float area = step * step;
            out[static_cast<size_t>(oy) * to + ox] = {sum.r / area, sum.g / area, sum.b / area, sum.a / area};
        }
    return out;
}

uint8_t level(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

void writeIconPng(const std::string& path, const std::vector<Rgba>& dots, int size) {
    std::vector<uint8_t> rows(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < dots.size(); ++i) {
        const Rgba& d = dots[i];
        // Back from premultiplied to straight colour, as PNG stores it.
        const float unmultiply = d.a > 0 ? 255.0f / d.a : 0;
        rows[i * 4] = level(d.r * unmultiply);
        rows[i * 4 + 1] = level(d.g * unmultiply);
        rows[i * 4 + 2] = level(d.b * unmultiply);
        rows[i * 4 + 3] = level(d.a);
    }
    writePng(path, rows, size, size, true, "icon");
}

}  // namespace

int writeIcon(const std::string& path, int size, const IconArt& art) {
    HeadlessHost host;
    InstalledHost installed(host);
    int status = 0;
    try {
        const int side = ICON_DRAW_SIZE * ICON_SUPERSAMPLE;
        writeIconPng(path, shrink(drawSquare(art, side), side, size), size);
    } catch (const ProgramError& e) {
        std::fprintf(stderr, "puffy_world: error: %s\n", e.message.c_str());
        status = 1;
    }
    return status;
}

}  // namespace platform
