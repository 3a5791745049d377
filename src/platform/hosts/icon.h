#pragma once
// The program's icon as a PNG, drawn on the machine's page by the caller.
#include <functional>
#include <string>

namespace platform {

// The size the picture is drawn at; smaller icons are scaled down from it.
constexpr int ICON_DRAW_SIZE = 256;
constexpr int ICON_SMALLEST = 16;

// Resets the machine on a headless host, lets `draw` paint the top-left
// ICON_DRAW_SIZE square of the active page on colour 0, and writes that square
// as an RGBA PNG of size x size dots (colour 0 transparent; smaller sizes
// averaged down). Returns the exit status: 0, or 1 after saying why on stderr.
int writeIcon(const std::string& path, int size, const std::function<void(int drawSize)>& draw);

}  // namespace platform
