#pragma once
// The program's icon as a PNG, drawn on the machine's page by the caller.
#include <functional>
#include <string>

namespace platform {

// The size the picture is drawn at; smaller icons are scaled down from it.
constexpr int ICON_DRAW_SIZE = 256;
constexpr int ICON_SMALLEST = 16;

// The picture is drawn this many times larger than the largest icon and
// scaled down, so each dot's opacity is how much of it the picture covers. (As
// large as the page allows: the face must fit its 400 rows.)
constexpr int ICON_SUPERSAMPLE = 2;

// Resets the machine on a headless host, lets `draw` paint an icon of
// ICON_DRAW_SIZE at ICON_SUPERSAMPLE times that size, centred on the active
// page, on colour 0, and writes the square it stands in (rows beyond the page
// clear) as an RGBA PNG of size x size dots (colour 0 transparent, averaged
// down). Returns the exit status: 0, or 1 after saying why on stderr.
int writeIcon(const std::string& path, int size, const std::function<void(int drawSize, int scale)>& draw);

}  // namespace platform
