// SPDX-License-Identifier: GPL-3.0-or-later
// The reward of one line of four: a faster fall, points that grow with the
// number of lines of the same kind in the pass, and a step of its gauge.
#include <cmath>

#include "game/game.h"
#include "platform/display.h"
#include "platform/text_layer.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

constexpr float GAUGE_FULL = 109;

struct GaugeSteps {
    float level, upright, levelLine;
};
// Levels not listed keep the step of the line before.
constexpr GaugeSteps GAUGE_STEPS[] = {
    {0, 10, 30}, {2, 10, 30}, {3, 5, 20}, {4, 5, 20}, {5, 3, 10},
};

struct Gauge {
    float GameState::*value;
    float left, right;
    int colour;
};
// Upright lines fill the fire gauge (right), level lines the thunder gauge (left).
constexpr Gauge FIRE_GAUGE = {&GameState::fireGauge, 96, 134, 2};
constexpr Gauge THUNDER_GAUGE = {&GameState::thunderGauge, 36, 74, 5};

// Below level 5 the lines run a cycle of five delays: the level's own, then 1, then 0 three times.
void speedUp() {
    state.speedStep += 1;
    if (state.speedStep > 0) {
        state.fallDelay = 3 - state.level / 2;
        state.toneLength = 1;
    }
    if (state.speedStep > 1) state.fallDelay = 1;
    if (state.speedStep > 2) state.fallDelay = 0;
    if (state.speedStep > 4) {
        state.fallDelay = 0;
        state.speedStep = 0;
    }
    if (state.level > 4) {
        state.fallDelay = 0;
        state.speedStep = 0;
    }
}

void addPoints(LineKind kind) {
    if (kind == LineKind::Upright) {
        float n = state.verticalLinesThisPass += 1;
        state.score = std::floor(n * n * 100 / 2 + state.score);
    } else {
        float n = state.horizontalLinesThisPass += 1;
        state.score = std::floor(n * n * 200 + state.score);
    }
    showScore();
}

void fillGauge(LineKind kind) {
    for (const GaugeSteps& steps : GAUGE_STEPS)
        if (state.level == steps.level) state.gaugeStep = kind == LineKind::Upright ? steps.upright : steps.levelLine;
    const Gauge& gauge = kind == LineKind::Upright ? FIRE_GAUGE : THUNDER_GAUGE;
    float& value = state.*gauge.value;
    value += state.gaugeStep;
    if (value > GAUGE_FULL) value = GAUGE_FULL;
    for (state.pageFlag = 0; state.pageFlag <= 1; state.pageFlag += 1) {
        int page = static_cast<int>(state.pageFlag);
        setPages(page, 1 - page);
        fillBox(gauge.left, 390 - value, gauge.right, 389, gauge.colour);
    }
}

}  // namespace

void rewardLine(LineKind kind) {
    speedUp();
    addPoints(kind);
    setPanelWindow();
    fillGauge(kind);
    setPlayWindow();
}

}  // namespace game
