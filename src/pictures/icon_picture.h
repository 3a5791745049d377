#pragma once
// The program's icon: one piece drawn by the game's own picture routine.

namespace game {

// Draws a filled daifuku in a piece colour, centred in the top-left
// size x size dots of the active page, on colour 0 (the background).
void drawIconPicture(int size);

}  // namespace game
