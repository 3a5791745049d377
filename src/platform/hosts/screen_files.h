// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine's screen and text layer as files, for the native hosts: the
// shots and text dumps of scripts, --final-shot and --final-text, the
// window's screenshots and the icon. (The browser hands them to its page.)
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hosts/script.h"

namespace platform {

// Carries out a shot or text command (the others write nothing).
void writeScriptOutput(const ScriptCommand& command);

// The visible screen as a 640 x 400 RGB PNG (palette levels 0-15 scaled to 0-255).
void writeScreenshotPng(const std::string& path);
// `width` x `height` dots of 0xRRGGBB as an RGB PNG; a failure stops the program with an error report.
void writeRgbPng(const std::string& path, const uint32_t* pixels, int width, int height);
// Rows of 8-bit RGB dots (RGBA with `alpha`) as a PNG; `what` names the file in the error report.
void writePng(const std::string& path, const std::vector<uint8_t>& dots, int width, int height, bool alpha,
              const char* what);
// The text layer as 25 UTF-8 lines.
void writeTextDump(const std::string& path);

}  // namespace platform
