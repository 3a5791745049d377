// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Short messages over the window's picture: what the player did (the volume,
// a screenshot saved), what happened (a controller came or went, a settings
// line that could not be used). Each shows for a few seconds of real time; the
// window host draws them over the picture it sends to the window only, never
// into the machine's screen, a screenshot or a replay's picture checks.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

class ScreenMessages {
public:
    static constexpr int64_t SHOWN_FOR = 3000000;
    // The most shown at once: a newer one pushes the oldest out.
    static constexpr std::size_t MOST_SHOWN = 3;

    // `now` on the steady clock.
    void post(const std::string& text, int64_t now);
    // Forgets those that have been shown long enough by `now`; true when any went.
    bool expire(int64_t now);
    void clear() { shown_.clear(); }
    bool empty() const { return shown_.empty(); }
    // When the next one goes (INT64_MAX while none shows).
    int64_t nextExpiry() const;
    // Oldest first.
    std::vector<std::string> texts() const;
    // Drawn at the top left of a 640 x 400 frame, one line each, on black.
    void drawOver(std::vector<uint32_t>& frame) const;

private:
    struct Message {
        std::string text;
        int64_t until;
    };
    std::deque<Message> shown_;
};

}  // namespace platform
