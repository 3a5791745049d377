// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's icon as a PNG, drawn on the machine's page by the caller.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The size the picture is drawn at; smaller icons are scaled down from it.
constexpr int ICON_DRAW_SIZE = 256;
constexpr int ICON_SMALLEST = 16;

// The picture is drawn this many times larger than the largest icon and
// scaled down, so each dot's opacity is how much of it the picture covers.
constexpr int ICON_SUPERSAMPLE = 3;

// What draws the icon (the game's picture): the first rows of the bands of
// page rows its square is drawn in (none when it cannot be), and the drawing
// of one band.
struct IconArt {
    std::function<std::vector<int>(int size, int scale)> bands;
    std::function<void(int size, int scale, int firstRow)> draw;
};

// On a headless host, lets `art` paint an icon of ICON_DRAW_SIZE at
// ICON_SUPERSAMPLE times that size, band by band on colour 0 (the machine
// reset before each), joins the bands (which must agree where they overlap)
// into its square, and writes the square as an RGBA PNG of size x size dots
// (colour 0 transparent, averaged down). Returns the exit status: 0, or 1
// after saying why on stderr.
int writeIcon(const std::string& path, int size, const IconArt& art);

}  // namespace platform
