// The play keys: move left and right, drop, turn. At most one action a frame
// (moveLock); every refusal reads the screen, where 9 is an empty cell.
#include "game/routines.h"
#include "game/state.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/sound.h"

namespace game {

using namespace platform;

namespace {

constexpr int EMPTY = 9;
constexpr int PLAY_KEYS[] = {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_F5};

bool taken(float x, float y) { return pointColour(x, y) != EMPTY; }

void click() { sound(200, 0.1f); }

// Piece A's offsets and the column bounds for each orientation.
struct OrientationShape {
    float offsetX, offsetY, minCol, maxCol;
};
constexpr OrientationShape SHAPES[] = {
    {200, 0, 0, 4},       // A left of B
    {256, 33.5f, -1, 4},  // A below B
    {312, 0, -1, 3},      // A right of B
    {256, -33.5f, -1, 4}, // A above B
};

bool turnRefused() {
    auto& s = state;
    if (s.orientation == 1 && s.pairCol == 4) return true;
    if (s.orientation == 3 && s.pairCol == -1) return true;
    if (s.orientation == 3 && taken(s.pieceBX - 25, s.pieceBY + 20)) return true;
    if (s.orientation == 1 && taken(s.pieceBX + 75, s.pieceBY + 40)) return true;
    if (s.orientation == 0 && taken(s.pieceBX + 25, s.pieceBY + 70)) return true;
    if (s.orientation == 0 && s.pairRow > 10.5f) return true;
    if (s.orientation == 2 && s.pairRow < 1.5f) return true;
    return false;
}

// Piece A where it was last drawn on each page, with the offsets it was drawn with.
void erasePieceAOnBothPages() {
    auto& s = state;
    setPages(0, 1);
    putSprite(s.cellWidth * s.drawnCol0 + s.pieceAOffsetX, s.cellHeight * s.drawnRow0 + s.pieceAOffsetY,
              s.emptyCellSprite);
    setPages(1, 0);
    putSprite(s.cellWidth * s.drawnCol1 + s.pieceAOffsetX, s.cellHeight * s.drawnRow1 + s.pieceAOffsetY,
              s.emptyCellSprite);
}

// A piece's probe two rows below it, on a whole row: the drop would land at once.
bool closeToLanding(float pieceX, float pieceY) {
    return taken(pieceX + 25, pieceY + 50 + state.cellHeight);
}

bool dropLanding(float pieceX, float pieceY) { return taken(pieceX + 25, pieceY + 45); }

}  // namespace

void holdPlayKeys() {
    for (int key : PLAY_KEYS) keyStop(key);
}

void releasePlayKeys() {
    for (int key : PLAY_KEYS) keyOn(key);
}

void onLeftKey() {
    auto& s = state;
    holdPlayKeys();
    if (taken(s.pieceAX - 30, s.pieceAY + 38) && s.orientation != 2) return;
    if (taken(s.pieceBX - 30, s.pieceBY + 38) && s.orientation != 0) return;
    if (s.moveLock == 1) return;
    s.moveLock = 1;
    s.pairCol = s.pairCol - 1;
    if (s.pairCol < s.minPairCol) s.pairCol = s.minPairCol;
    click();
}

void onRightKey() {
    auto& s = state;
    holdPlayKeys();
    if (taken(s.pieceAX + 75, s.pieceAY + 38) && s.orientation != 0) return;
    if (taken(s.pieceBX + 75, s.pieceBY + 38) && s.orientation != 2) return;
    if (s.moveLock == 1) return;
    s.moveLock = 1;
    s.pairCol = s.pairCol + 1;
    if (s.pairCol > s.maxPairCol) s.pairCol = s.maxPairCol;
    click();
}

void onDownKey() {
    holdPlayKeys();
    if (state.moveLock == 1) return;
    dropPair();
}

void onTurnKey() {
    auto& s = state;
    holdPlayKeys();
    if (s.moveLock == 1) return;
    if (turnRefused()) return;
    s.moveLock = 1;
    erasePieceAOnBothPages();
    s.orientation = s.orientation + 1;
    if (s.orientation == 4) s.orientation = 0;
    const OrientationShape& shape = SHAPES[static_cast<int>(s.orientation)];
    s.pieceAOffsetX = shape.offsetX;
    s.pieceAOffsetY = shape.offsetY;
    s.minPairCol = shape.minCol;
    s.maxPairCol = shape.maxCol;
    click();
}

void dropPair() {
    auto& s = state;
    s.moveLock = 1;
    if (closeToLanding(s.pieceAX, s.pieceAY) && s.orientation != 3) return;
    if (closeToLanding(s.pieceBX, s.pieceBY) && s.orientation != 1) return;
    for (;;) {
        computePiecePositions();
        drawPairFrame();
        showDrawnPairFrame();
        if (s.landed == 1) return;
        const bool aLands = dropLanding(s.pieceAX, s.pieceAY) && s.orientation != 3;
        const bool bLands = !aLands && dropLanding(s.pieceBX, s.pieceBY) && s.orientation != 1;
        if (aLands || bLands) {
            s.landed = 1;
            s.landedMark = s.pageFlag == 0 ? 1 : 2;
            continue;
        }
        s.landedMark = 0;
        if (s.pairRow != static_cast<float>(static_cast<int>(s.pairRow))) s.pairRow = s.pairRow - 0.5f;
        s.pairRow = s.pairRow + 1;
        releasePlayKeys();
        holdPlayKeys();
    }
}

}  // namespace game
