#pragma once
// Scripted input, shared by both hosts: one command a line (wait S, press K...,
// shot PATH, text PATH), each run at the first poll point at which the host
// clock has reached the sum of the waits before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/events.h"

namespace platform {

struct ScriptCommand {
    enum Kind { Wait, Press, Shot, Text } kind = Wait;
    int64_t micros = 0;          // Wait: its length
    std::vector<KeyPress> keys;  // Press
    std::string path;            // Shot, Text
    int line = 0;
};

// Parses a script. On an unknown command or key returns false and sets `error`
// to a message naming the line.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

// When each command falls due on a host clock whose script starts at `start`:
// the sum of the waits up to and including it.
std::vector<int64_t> scriptDueTimes(const std::vector<ScriptCommand>& commands, int64_t start);
// Carries out the commands from `next` on that are due at `t` (`due` as made by
// scriptDueTimes): presses go to the machine, shots and text dumps to `output`.
// true once the last command has run.
bool runDueCommands(const std::vector<ScriptCommand>& commands, const std::vector<int64_t>& due, std::size_t& next,
                    int64_t t, void (*output)(const ScriptCommand&));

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
