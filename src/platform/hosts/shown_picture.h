// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the picture in the window is made of, as it was last taken.
#include <cstdint>
#include <vector>

#include "platform/text_layer.h"

namespace platform {

// What the picture in the window is made of: the shown page, the palette, the
// mode and the overlay text. `differs` says whether the machine's current
// state differs from the one taken last; `take` takes it.
class ShownPicture {
public:
    bool differs() const;
    void take();

private:
    bool valid_ = false;
    int screenMode_ = 0;
    uint16_t palette_[16] = {};
    std::vector<uint8_t> page_;
    TextGrid overlay_;
};

}  // namespace platform
