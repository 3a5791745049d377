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

// The size x size square centred on the active page; what lies beyond the page is clear.
std::vector<Rgba> takeSquare(int size) {
    const Display& d = display();
    const uint8_t* page = d.pages[d.activePage];
    std::vector<Rgba> square(static_cast<size_t>(size) * size);
    const int left = (SCREEN_WIDTH - size) / 2, top = (SCREEN_HEIGHT - size) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int px = left + x, py = top + y;
            if (px < 0 || py < 0 || px >= SCREEN_WIDTH || py >= SCREEN_HEIGHT) continue;
            const int code = page[py * SCREEN_WIDTH + px] & 15;
            if (code == 0) continue;
            const uint16_t c = d.palette[code];
            square[static_cast<size_t>(y) * size + x] = {((c >> 8) & 15) * 17.0f, ((c >> 4) & 15) * 17.0f,
                                                         (c & 15) * 17.0f, 255.0f};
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

int writeIcon(const std::string& path, int size, const std::function<void(int drawSize, int scale)>& draw) {
    HeadlessHost host;
    InstalledHost installed(host);
    int status = 0;
    try {
        resetMachine();
        draw(ICON_DRAW_SIZE, ICON_SUPERSAMPLE);
        const int drawn = ICON_DRAW_SIZE * ICON_SUPERSAMPLE;
        writeIconPng(path, shrink(takeSquare(drawn), drawn, size), size);
    } catch (const ProgramError& e) {
        std::fprintf(stderr, "puffy_world: error: %s\n", e.message.c_str());
        status = 1;
    }
    return status;
}

}  // namespace platform
