// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's icon: one piece drawn by the game's own picture routine.

#include <vector>

namespace game {

// The icon is a square of size x size dots, drawn `scale` times as large,
// which may be taller than the page: it is drawn in bands of page rows, one
// drawing each. The square's rows at which the bands begin, in order; each
// band holds every fill's seed, so every region is filled in each band.
std::vector<int> iconBands(int size, int scale);

// Draws a filled daifuku in a piece colour, centred in that square, on colour
// 0 (the background): the band beginning at square row `firstRow` on the
// active page's rows, and the square's columns from (size x scale - 640) / 2
// on its columns. The host scales it down: at more than 1 its edges come out smooth.
void drawIconPicture(int size, int scale, int firstRow);

}  // namespace game
