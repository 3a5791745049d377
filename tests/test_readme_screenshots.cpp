// SPDX-License-Identifier: GPL-3.0-or-later
// The README's screenshots are what docs/screenshots.txt makes today: a change
// that alters one of those screens, or a script that no longer reaches them,
// shows here, and scripts/screenshots.sh makes them again.
#include <png.h>

#include <string>
#include <vector>

#include "executable_run.h"
#include "platform/sjis.h"

namespace {

namespace fs = std::filesystem;

// The picture's dots as RGB; empty when the file is no readable PNG.
std::vector<png_byte> pngDots(const fs::path& path, unsigned& width, unsigned& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> dots(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, dots.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return dots;
}

class ReadmeScreenshots : public ExecutableRun {};

TEST_F(ReadmeScreenshots, AreWhatTheirScriptMakes) {
    const fs::path docs = fs::path(PUFFY_SOURCE_DIR) / "docs";
    fs::copy_file(docs / "screenshots.txt", dir / "screenshots.txt");
    ASSERT_EQ(runCommand("--headless --script screenshots.txt --data-dir data --date 2026-12-21"), 0)
        << read("out.txt");
    for (const char* name : {"title.png", "play.png", "best_players.png"}) {
        unsigned madeWidth = 0, madeHeight = 0, keptWidth = 0, keptHeight = 0;
        const auto made = pngDots(dir / name, madeWidth, madeHeight);
        const auto kept = pngDots(docs / name, keptWidth, keptHeight);
        ASSERT_FALSE(made.empty()) << "the script made no " << name;
        ASSERT_FALSE(kept.empty()) << "docs/" << name << " is missing";
        EXPECT_EQ(madeWidth, 640u);
        EXPECT_EQ(madeHeight, 400u);
        EXPECT_TRUE(made == kept) << "docs/" << name << " is not what the script makes: run scripts/screenshots.sh";
    }
    // The game in the table: the script's game ends with a score, entered under DAIFUKU.
    const std::string table = read(dir / "data" / "PUFFY_W.DAT");
    EXPECT_EQ(platform::sjisToUtf8(table.substr(0, table.find("\r\n"))), "3900,4,\"ＤＡＩＦＵＫＵ\",\"2026-12-21\"");
}

}  // namespace
