#pragma once
// The program's icon: one piece drawn by the game's own picture routine.

namespace game {

// Draws a filled daifuku in a piece colour for an icon of size x size dots,
// `scale` times as large, centred on the active page, on colour 0 (the
// background). The host scales it down: at more than 1 its edges come out smooth.
void drawIconPicture(int size, int scale);

}  // namespace game
