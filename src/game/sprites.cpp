// SPDX-License-Identifier: GPL-3.0-or-later
// The sprites built at set-up, the empty cell, the five pieces and the fire
// block, all captured from one build rectangle; and the fifteen pair kinds.
#include "game/game.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "platform/program_exit.h"
#include "shared/state.h"

namespace game {

using namespace platform;

namespace {

// The pieces in the order they are built: colour and the sprite that keeps it.
struct PieceBuild {
    float colour;
    Sprite GameState::*sprite;
};
constexpr PieceBuild PIECE_BUILDS[] = {
    {6, &GameState::pieceSprite6}, {2, &GameState::pieceSprite2}, {4, &GameState::pieceSprite4},
    {1, &GameState::pieceSprite1}, {5, &GameState::pieceSprite5},
};

// Pair kinds 1..15: piece A (the one that turns) and piece B (the axis).
struct PairKind {
    Sprite GameState::*a;
    Sprite GameState::*b;
};
constexpr PairKind PAIR_KINDS[] = {
    {&GameState::pieceSprite6, &GameState::pieceSprite6},  // 1
    {&GameState::pieceSprite6, &GameState::pieceSprite2},  // 2
    {&GameState::pieceSprite6, &GameState::pieceSprite4},  // 3
    {&GameState::pieceSprite6, &GameState::pieceSprite1},  // 4
    {&GameState::pieceSprite2, &GameState::pieceSprite2},  // 5
    {&GameState::pieceSprite2, &GameState::pieceSprite4},  // 6
    {&GameState::pieceSprite2, &GameState::pieceSprite1},  // 7
    {&GameState::pieceSprite4, &GameState::pieceSprite4},  // 8
    {&GameState::pieceSprite4, &GameState::pieceSprite1},  // 9
    {&GameState::pieceSprite1, &GameState::pieceSprite1},  // 10
    {&GameState::pieceSprite5, &GameState::pieceSprite6},  // 11
    {&GameState::pieceSprite5, &GameState::pieceSprite2},  // 12
    {&GameState::pieceSprite5, &GameState::pieceSprite4},  // 13
    {&GameState::pieceSprite5, &GameState::pieceSprite1},  // 14
    {&GameState::pieceSprite5, &GameState::pieceSprite5},  // 15
};

const PairKind& pairKind(int kind) {
    if (kind < 1 || kind > 15) fail("pair kind out of range");
    return PAIR_KINDS[kind - 1];
}

// The rectangle every sprite is built in and captured from.
void emptyBuildRectangle() { fillBox(200, 100, 400, 300, 9); }
Sprite captureBuildRectangle() { return getSprite(200, 100, 400, 300); }

}  // namespace

void captureEmptyCell() {
    // Its own window, not the pictures' shifted one.
    setWindow(-1500, -1200, 2500, 1400);
    emptyBuildRectangle();
    state.emptyCellSprite = captureBuildRectangle();
}

void captureSprites() {
    for (const PieceBuild& build : PIECE_BUILDS) {
        state.drawColour = build.colour;
        drawPieceImage();
        state.*build.sprite = captureBuildRectangle();
        emptyBuildRectangle();
    }
    drawFireBlock();
    state.fireSprite = captureBuildRectangle();
    emptyBuildRectangle();
}

const Sprite& kindSpriteA(int kind) { return state.*pairKind(kind).a; }
const Sprite& kindSpriteB(int kind) { return state.*pairKind(kind).b; }

const Sprite& pieceImage(const Sprite& pairImage) { return state.usePairImages == 1 ? pairImage : state.pieceSprite6; }

}  // namespace game
