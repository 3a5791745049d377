#include "pictures/line_art.h"

#include "platform/display.h"
#include "shared/state.h"

namespace game {

void drawArt(const ArtOp* ops, std::size_t count, int callerColour) {
    auto resolve = [callerColour](int colour) { return colour == CALLER_COLOUR ? callerColour : colour; };
    for (std::size_t i = 0; i < count; ++i) {
        const ArtOp& op = ops[i];
        if (op.kind == ArtOp::Line)
            platform::drawLine(op.x1, op.y1, op.x2, op.y2, resolve(op.colour));
        else
            platform::paint(op.x1, op.y1, resolve(op.colour), resolve(op.border));
    }
}

void setSpriteWindow() { platform::setWindow(-1500 + state.pieceShift, -1200, 2500 + state.pieceShift, 1400); }

}  // namespace game
