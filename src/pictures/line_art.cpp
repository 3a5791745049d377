#include "pictures/line_art.h"

#include "platform/display.h"

namespace game {

void drawArt(const ArtOp* ops, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const ArtOp& op = ops[i];
        if (op.kind == ArtOp::Line)
            platform::drawLine(op.x1, op.y1, op.x2, op.y2, op.colour);
        else
            platform::paint(op.x1, op.y1, op.colour, op.border);
    }
}

}  // namespace game
