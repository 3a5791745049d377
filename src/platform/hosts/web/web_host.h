#pragma once
// The browser host: the machine's screen in a canvas, keys from the page,
// square-wave tones through WebAudio, the data files in the page's storage
// and the page's clock. Blocking waits unwind to the browser (ASYNCIFY), so
// the page keeps drawing, sounding and taking keys while the game waits.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/hosts/script_player.h"

namespace platform {

class WebHost : public Host {
public:
    explicit WebHost(std::string date);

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
    // The last picture, shown whatever the frame pacing says.
    void showFinalPicture();

private:
    // Gives the browser its turn for `micros` (0: only as long as it needs).
    void sleepFor(int64_t micros);
    void takeKeys();
    void runDueScript(int64_t t);
    int64_t nextScriptDue() const;
    void presentIfDue(bool force);

    std::string date_;
    double start_ = 0;  // page clock (ms) at the start
    int64_t paceDeadline_ = 0;
    int32_t seenFrameTick_ = -1;
    uint64_t presentedVersion_ = 0;
    int visiblePage_ = 0;
    std::vector<uint32_t> frame_;
    std::vector<uint32_t> shown_;  // the picture last sent
    std::vector<uint32_t> rgba_;

    ScriptPlayer script_;
};

// The page's view of the host, in the module's memory: bumped by the page on
// every animation frame and every key it queues, read at poll points for free.
struct WebShared {
    int32_t frameTick = 0;
    int32_t keysQueued = 0;
};
WebShared& webShared();

}  // namespace platform
