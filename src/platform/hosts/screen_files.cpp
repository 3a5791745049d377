// SPDX-License-Identifier: GPL-3.0-or-later
// The screen and the text layer as files: PNG and UTF-8 text.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/hosts/screen_files.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"
#include "platform/shown_screen.h"
#include "platform/text_layer.h"

namespace platform {

namespace {

// Writes the composed screen as an RGB PNG and the text layer as UTF-8 text. A shot goes from
// 32-bit dots through a packing step to three bytes a dot and then row by row to libpng; a text
// dump goes out in one write. Both open their file through openOutput, which truncates a file
// already there, and a failure to open, write or close ends in fail() with the path in the
// message.
std::FILE* openOutput(const std::string& path, const char* what) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail(std::string("cannot write ") + what + " " + shownInput(path) + ": " + std::strerror(errno));
    return f;
}

}  // namespace

void writeScriptOutput(const ScriptCommand& command) {
    if (command.kind == ScriptCommand::Shot) writeScreenshotPng(command.path);
    if (command.kind == ScriptCommand::Text) writeTextDump(command.path);
}

void writeScreenshotPng(const std::string& path) {
    std::vector<uint32_t> frame;
    composeFrame(frame);
    // The next call reads through a bare pointer, so the length is fixed first: a longer frame
    // loses its tail, a shorter one is filled up with zeros.
    frame.resize(PAGE_DOTS);
    writeRgbPng(path, frame.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
}

void writeRgbPng(const std::string& path, const uint32_t* pixels, int width, int height) {
    // The cast comes first so that the whole product is worked out in size_t, not in int.
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const uint32_t c = pixels[i];
        // Each cast keeps the low byte of the shifted value: 0x00FF8040 becomes the bytes FF, 80,
        // 40, and the top byte is dropped.
        rows[i * 3] = static_cast<uint8_t>(c >> 16);
        rows[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
        rows[i * 3 + 2] = static_cast<uint8_t>(c);
    }
    writePng(path, rows, width, height, false, "screenshot");
}

void writePng(const std::string& path, const std::vector<uint8_t>& dots, int width, int height, bool alpha,
              const char* what) {
    const size_t rowBytes = static_cast<size_t>(width) * (alpha ? 4 : 3);
    std::FILE* f = openOutput(path, what);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so one
    // branch cleans up after a failed set-up and after a failure in the png calls below. png is
    // tested first because png_jmpbuf needs a struct to look into.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        fail(std::string("cannot write ") + what + " " + shownInput(path));
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &dots[y * rowBytes]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk as late as the close, so a full disk can show up here
    // first.
    if (std::fclose(f) != 0) fail(std::string("cannot write ") + what + " " + shownInput(path));
}

void writeTextDump(const std::string& path) {
    std::string text = textDumpUtf8();
    std::FILE* f = openOutput(path, "text dump");
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands before && so that the file is closed after a short write too.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write text dump " + shownInput(path));
}

}  // namespace platform
