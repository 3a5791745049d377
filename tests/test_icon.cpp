// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon, drawn by the game's own daifuku routine: a closed red
// face with white eyes on a transparent square, at every size asked for; and
// --version.
#include <png.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "executable_run.h"
#include "pictures/icon_picture.h"
#include "platform/display.h"
#include "platform/hosts/icon.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<png_byte> rgba;
    const png_byte* at(unsigned x, unsigned y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool readRgba(const fs::path& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    picture.width = image.width;
    picture.height = image.height;
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

class Icon : public ExecutableRun {};

TEST_F(Icon, IsAClosedRedFaceWithWhiteEyesOnATransparentSquare) {
    ASSERT_EQ(runCommand("--make-icon icon.png"), 0) << read("out.txt");
    Picture icon;
    ASSERT_TRUE(readRgba(dir / "icon.png", icon));
    ASSERT_EQ(icon.width, 256u);
    ASSERT_EQ(icon.height, 256u);
    long opaque = 0, red = 0, white = 0, partial = 0;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            const png_byte* p = icon.at(x, y);
            if (p[3] == 0) continue;
            ++opaque;
            partial += p[3] != 255;
            red += p[0] == 255 && p[1] == 0 && p[2] == 0;
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    // The body's fill stayed inside the outline: the face covers about half the
    // square, not all of it, and the corners are clear.
    EXPECT_GT(opaque, 256 * 256 * 4 / 10);
    EXPECT_LT(opaque, 256 * 256 * 6 / 10);
    for (unsigned corner : {0u, 255u}) {
        EXPECT_EQ(icon.at(corner, 0)[3], 0);
        EXPECT_EQ(icon.at(corner, 255)[3], 0);
    }
    // Drawn larger and scaled down: the edge dots are partly covered, and only edge dots are.
    EXPECT_GT(partial, 0) << "the full-size icon's edges are not smooth";
    int inside = 0;
    for (unsigned y = 1; y < 255; ++y)
        for (unsigned x = 1; x < 255; ++x) {
            const int a = icon.at(x, y)[3];
            if (a == 0 || a == 255) continue;
            bool clear = false, full = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int n = icon.at(x + dx, y + dy)[3];
                    clear = clear || n < a;
                    full = full || n > a;
                }
            inside += !(clear && full);
        }
    EXPECT_EQ(inside, 0) << "partly covered dots that are no edge";
    EXPECT_GT(red, opaque * 7 / 10);
    EXPECT_GT(white, 1500) << "no whites of the eyes";
    // The middle of the face, below the eyes, is its red body.
    const png_byte* middle = icon.at(128, 170);
    EXPECT_EQ(std::vector<int>(middle, middle + 4), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(Icon, SmallerSizesAreTheSamePictureScaledDown) {
    ASSERT_EQ(runCommand("--make-icon big.png"), 0) << read("out.txt");
    Picture big;
    ASSERT_TRUE(readRgba(dir / "big.png", big));
    for (unsigned size : {16u, 22u, 48u, 128u}) {
        ASSERT_EQ(runCommand("--make-icon small.png --icon-size " + std::to_string(size)), 0) << read("out.txt");
        Picture small;
        ASSERT_TRUE(readRgba(dir / "small.png", small));
        ASSERT_EQ(small.width, size);
        ASSERT_EQ(small.height, size);
        // Each small dot's opacity is the share of its patch of the big picture that is opaque.
        int worst = 0;
        for (unsigned y = 0; y < size; ++y)
            for (unsigned x = 0; x < size; ++x) {
                const unsigned x0 = x * 256 / size, x1 = (x + 1) * 256 / size, y0 = y * 256 / size,
                               y1 = (y + 1) * 256 / size;
                long covered = 0, all = 0;
                for (unsigned by = y0; by < y1; ++by)
                    for (unsigned bx = x0; bx < x1; ++bx) covered += big.at(bx, by)[3], ++all;
                worst = std::max(worst, std::abs(static_cast<int>(covered / all) - small.at(x, y)[3]));
            }
        EXPECT_LE(worst, 40) << size << " x " << size << " is not the big picture scaled down";
    }
}

TEST_F(Icon, BadSizesAndPlacesAreRefused) {
    const struct {
        std::string options;
        int status;
    } cases[] = {
        {"--make-icon i.png --icon-size 15", 2},
        {"--make-icon i.png --icon-size 257", 2},
        {"--make-icon i.png --icon-size 4x", 2},
        {"--icon-size 32", 2},
        {"--make-icon", 2},
        {"--make-icon no/such/folder/i.png", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runCommand(c.options), c.status) << c.options << ": " << read("out.txt");
        EXPECT_FALSE(fs::exists(dir / "i.png")) << c.options;
    }
}

TEST_F(Icon, VersionIsPrintedAlone) {
    ASSERT_EQ(runCommand("--version"), 0);
    const std::string out = read("out.txt");
    ASSERT_EQ(out.rfind("puffy_world ", 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_NE(out.find_first_of("0123456789"), std::string::npos) << out;
}

}  // namespace

namespace {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Three times 256 is taller than the page: the face comes in two bands that
// overlap, each holding every fill's seed; four times is wider than the page.
TEST(IconBands, TheLargeFaceIsDrawnInOverlappingBandsThatMustAgree) {
    const std::vector<int> two = game::iconBands(256, 3);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0], two[1]);
    EXPECT_LT(two[1] - two[0], platform::SCREEN_HEIGHT) << "the bands leave rows between them";
    EXPECT_EQ(game::iconBands(256, 2).size(), 1u);
    EXPECT_TRUE(game::iconBands(256, 4).empty());

    // Bands that disagree where they overlap are refused, and no file is left.
    fs::path dir;
    ASSERT_TRUE(makeRunFolder(dir));
    const std::string path = (dir / "icon.png").string();
    // A box at square rows 320 to 380, where the bands overlap; the second band's is one row lower.
    platform::IconArt skewed{[](int, int) {
                                 return std::vector<int>{0, 300};
                             },
                             [](int, int, int firstRow) {
                                 const float top = firstRow == 0 ? 320 : 21;
                                 platform::fillBox(100, top, 200, top + 60, 4);
                             }};
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::writeIcon(path, 64, skewed), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bands differ"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
    platform::IconArt none{[](int, int) { return std::vector<int>{}; }, [](int, int, int) {}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::writeIcon(path, 64, none), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not fit"), std::string::npos);
    // The real picture, in its bands, writes a picture.
    EXPECT_EQ(platform::writeIcon(path, 64, {game::iconBands, game::drawIconPicture}), 0);
    EXPECT_FALSE(slurp(path).empty());
    fs::remove_all(dir);
}
