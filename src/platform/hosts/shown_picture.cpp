// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows, kept to find out whether the machine's picture has really changed.
#include "platform/hosts/shown_picture.h"

#include <cstring>

#include "platform/display.h"

namespace platform {

bool ShownPicture::differs() const {
    const Display& d = display();
    const TextState& text = textState();
    return !valid_ || screenMode_ != d.screenMode || std::memcmp(palette_, d.palette, sizeof palette_) != 0 ||
           std::memcmp(page_.data(), d.pages[d.visiblePage], PAGE_DOTS) != 0 ||
           std::memcmp(&overlay_, &text.overlay, sizeof overlay_) != 0;
}

void ShownPicture::take() {
    const Display& d = display();
    const TextState& text = textState();
    const uint8_t* page = d.pages[d.visiblePage];
    valid_ = true;
    screenMode_ = d.screenMode;
    std::memcpy(palette_, d.palette, sizeof palette_);
    page_.assign(page, page + PAGE_DOTS);
    overlay_ = text.overlay;
}

}  // namespace platform
