// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The browser host: the machine's screen in a canvas, keys from the page,
// square-wave tones through WebAudio, the data files in the page's storage
// and the page's clock. Blocking waits unwind to the browser (ASYNCIFY) and
// sleep on its timers until the next moment anything can happen, or until the
// page wakes them for an input; the page keeps drawing, sounding and taking
// keys meanwhile.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/hosts/script_player.h"

namespace platform {

// What the page and the host share in the module's memory: the page writes,
// the host reads when it wakes. The page knows the layout (puffy_page.js).
struct WebShared {
    int32_t keysQueued = 0;  // keys waiting in the page's queue
    int32_t paused = 0;      // the tab hidden, the window unfocused or the viewer's pause
    int32_t rate = 1;        // a replay's speed: 1, 2 or 4, 0 as fast as it goes
    int32_t stepFrame = 0;   // while paused: play on to the next frame
    int32_t leave = 0;       // end this run now (a replay left, or jumped back)
    int32_t reserved = 0;
    double jumpTo = -1;  // a replay's moment (ms) to run on to, unseen and unheard
};
WebShared& webShared();

class WebHost : public Host {
public:
    WebHost(std::string date, bool replay);

    int64_t now() override;
    void pace(int64_t micros) override;
    void sleepUntil(int64_t when) override;
    void scheduleTone(int frequency, int64_t start, int64_t end) override;
    void poll() override;
    std::string today() override;
    int64_t toneCatchUp() override;
    void fileSaved(const std::string& name) override;

    // Script commands, run when the clock reaches the sum of the waits before them.
    void setScript(std::vector<ScriptCommand> commands);
    // After the program ended by itself: the remaining shot and text commands,
    // carried out on the final screen.
    void finishScript();
    // The last picture, shown whatever happened before.
    void showFinalPicture();

private:
    double realMs() const;
    // now(), read from the page's clock whatever the calls before.
    int64_t freshNow();
    bool turnDue() const;
    // The one place the browser gets its turn: shows the picture if it
    // changed, keeps the pause and the viewer's requests, and sleeps until
    // `until` on the host clock or an input, whichever comes first.
    void rest(int64_t until);
    void pauseHere();
    void followRate();
    void browserTurn(double ms);
    // The host's poll runs at the next poll point only when something waits for it.
    void openPoll();
    void closePollIfIdle();
    void takeKeys();
    void runDueScript(int64_t t);
    int64_t nextScriptDue() const;
    void present(bool force);

    std::string date_;
    bool replay_ = false;
    // The host clock: base_ at realBase_ on the page's clock, moving at rate_;
    // while virtual_ it moves only by the passes and waits, as fast as they go.
    int64_t base_ = 0;
    double realBase_ = 0;
    int rate_ = 1;
    bool virtual_ = false;
    int64_t virtualNow_ = 0;
    double lastTurn_ = 0;  // when the browser last had its turn (page clock, ms)
    int64_t jumpTarget_ = -1;
    bool stepping_ = false;
    int64_t stepUntil_ = 0;

    int64_t paceDeadline_ = 0;
    int64_t toneEnd_ = INT64_MIN;  // the end of the last tone scheduled
    int64_t clock_ = 0;            // the last reading, served to a few calls
    uint32_t clockReads_ = 0;
    uint64_t flips_ = 0;                 // the page flips already told to the page
    int64_t flippedAt_ = INT64_MIN / 2;  // when the last of them was seen
    bool flipped_ = false;
    uint64_t presentedVersion_ = 0;
    std::vector<uint32_t> frame_;
    std::vector<uint32_t> shown_;  // the picture last sent
    std::vector<uint32_t> rgba_;

    ScriptPlayer script_;
};

}  // namespace platform
