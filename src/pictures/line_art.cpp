// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/line_art.h"

#include "platform/display.h"
#include "shared/state.h"

namespace game {

// Runs the operations in table order, because a flood fill is held in only by border dots already
// on the page: an outline must come before its fill.
void drawArt(const ArtOp* ops, std::size_t count, int callerColour) {
    auto resolve = [callerColour](int colour) { return colour == CALLER_COLOUR ? callerColour : colour; };
    for (std::size_t i = 0; i < count; ++i) {
        const ArtOp& op = ops[i];
        if (op.kind == ArtOp::Line) {
            // A brush of 0 or 1 gives one pass at offset zero; 3 draws nine copies, 0 to 2 steps
            // right and down.
            const int brush = state.lineBrush > 1 ? static_cast<int>(state.lineBrush) : 1;
            for (int down = 0; down < brush; ++down)
                for (int across = 0; across < brush; ++across) {
                    const float dx = across * state.lineBrushStep, dy = down * state.lineBrushStep;
                    platform::drawLine(op.x1 + dx, op.y1 + dy, op.x2 + dx, op.y2 + dy, resolve(op.colour));
                }
        } else
            platform::paint(op.x1, op.y1, resolve(op.colour), resolve(op.border));
    }
}

// With a shift of 90, x 290 lands where x 200 does unshifted.
void setSpriteWindow() { platform::setWindow(-1500 + state.pieceShift, -1200, 2500 + state.pieceShift, 1400); }

}  // namespace game
