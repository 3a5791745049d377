// SPDX-License-Identifier: GPL-3.0-or-later
// The browser host. The page (web/puffy_page.js) keeps an object `page` on the
// module; the calls below are its whole interface with the machine.
#include "platform/hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/program_exit.h"
#include "platform/shown_screen.h"
#include "platform/text_layer.h"

namespace platform {

namespace {

// As in the window host: after a real pause longer than this the passes of a
// delay loop start again from now instead of racing to catch up.
constexpr int64_t PACE_SLACK = 20000;
// The passes of a delay loop run this far ahead of the clock before they
// sleep: the frames of play keep the timing they had.
constexpr int64_t PACE_AHEAD = 4000;
// As fast as it goes still gives the browser its turn this often (ms), to draw and take the viewer's clicks.
constexpr double TURN_EVERY_MS = 30;
// A step of the viewer stops at the next frame, or after this much of a screen that shows no frames.
constexpr int64_t STEP_LONGEST = 100000;
// How many calls of now() one reading of the page's clock serves.
constexpr uint32_t CLOCK_SERVES = 16;
// While frames of play are shown (a page flip this recently) the passes of
// the frame delay keep close to the clock; on the menus and the table, whose
// key loops only wait, they sleep less often.
constexpr int64_t PACE_AHEAD_MENU = 12000;
constexpr int64_t FRAMES_RECENT = 250000;
// Asleep until the page wakes the machine (ms): a pause has no end of its own.
constexpr double UNTIL_WOKEN_MS = 3600000;

}  // namespace

// Sleeps `ms` on the browser's timers, or less when the page wakes it for an input.
EM_JS(void, webSleep, (double ms), { Asyncify.handleSleep(function(wakeUp) { Module.page.sleep(ms, wakeUp); }); });
EM_JS(void, webPresent, (const uint8_t* rgba, int bytes),
      { Module.page.present(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, webTone, (int frequency, double start, double end, double now),
      { Module.page.tone(frequency, start, end, now); });
EM_JS(void, webFileSaved, (const char* name), { Module.page.saved(UTF8ToString(name)); });
EM_JS(void, webShot, (const char* path, const uint8_t* rgb, int bytes),
      { Module.page.shot(UTF8ToString(path), HEAPU8.slice(rgb, rgb + bytes)); });
EM_JS(void, webText, (const char* path, const char* utf8),
      { Module.page.text(UTF8ToString(path), UTF8ToString(utf8)); });
// The next queued key name into `buffer`; its length, or 0 when none is left.
EM_JS(int, webTakeKey, (char* buffer, int size), {
    var name = Module.page.takeKey();
    if (!name) return 0;
    stringToUTF8(name, buffer, size);
    return lengthBytesUTF8(name);
});
EM_JS(void, webPageShown, (int page, double when), { Module.page.pageShown(page, when); });
EM_JS(void, webClock, (double when, int paused), { Module.page.clock(when, paused); });
EM_JS(void, webToday, (char* buffer, int size), { stringToUTF8(Module.page.today(), buffer, size); });

// The page reads and writes these at fixed places (puffy_page.js).
static_assert(offsetof(WebShared, leave) == 16 && offsetof(WebShared, jumpTo) == 24);

WebShared& webShared() {
    static WebShared shared;
    return shared;
}

WebHost::WebHost(std::string date, bool replay) : date_(std::move(date)), replay_(replay) {
    realBase_ = realMs();
    lastTurn_ = realBase_;
    flips_ = pageFlips();
    // The host's poll waits until something waits for it: keys typed before the start do.
    if (webShared().keysQueued == 0) quietBefore = INT64_MAX;
}

double WebHost::realMs() const { return emscripten_get_now(); }

int64_t WebHost::now() {
    if (virtual_) return virtualNow_;
    // The page's clock costs more than a whole pass of a key loop: between
    // two turns of the browser the machine runs in bursts far shorter than a
    // pass, so a reading serves a few calls.
    if (clockReads_++ % CLOCK_SERVES == 0)
        clock_ = base_ + static_cast<int64_t>((realMs() - realBase_) * 1000.0 * rate_);
    return clock_;
}

// As fast as it goes: the browser's turn now and then, and at the moment a jump was to.
bool WebHost::turnDue() const {
    return (jumpTarget_ >= 0 && virtualNow_ >= jumpTarget_) || realMs() - lastTurn_ >= TURN_EVERY_MS;
}

int64_t WebHost::freshNow() {
    clockReads_ = 0;
    return now();
}

void WebHost::pace(int64_t micros) {
    if (virtual_) {
        virtualNow_ += micros;
        if (turnDue()) rest(virtualNow_);
        return;
    }
    const int64_t t = now();
    if (paceDeadline_ < t - PACE_SLACK) paceDeadline_ = t;
    paceDeadline_ += micros;
    if (paceDeadline_ - t > (t - flippedAt_ < FRAMES_RECENT ? PACE_AHEAD : PACE_AHEAD_MENU)) rest(paceDeadline_);
}

void WebHost::sleepUntil(int64_t when) {
    if (virtual_) {
        virtualNow_ = std::max(virtualNow_, when);
        if (turnDue()) rest(virtualNow_);
        return;
    }
    // A tone wait asks for short slices so that events keep being polled; but
    // nothing can happen before the tone ends but an input (which wakes the
    // sleep), the timer's tick or a script's command.
    const int64_t target = std::min({std::max(when, toneEnd_), timerDue(), nextScriptDue()});
    if (now() >= target) return;
    if (webShared().keysQueued > 0) {
        openPoll();
        return;
    }
    rest(target);
}

void WebHost::rest(int64_t until) {
    WebShared& shared = webShared();
    // Each frame of play shows the other page (a move redraws both at once):
    // the page's record of frame pacing.
    if (const uint64_t flips = pageFlips(); flips != flips_) {
        const int64_t t = freshNow();
        for (; flips_ < flips; ++flips_) webPageShown(static_cast<int>(flips_ % 2), static_cast<double>(t));
        flipped_ = true;
        flippedAt_ = t;
    }
    if (jumpTarget_ < 0) present(false);
    if (stepping_ && (flipped_ || now() >= stepUntil_)) stepping_ = false;
    flipped_ = false;
    if (shared.paused && !stepping_ && jumpTarget_ < 0) pauseHere();
    if (shared.leave) {
        openPoll();
        return;
    }
    followRate();
    double ms = 0;
    if (!virtual_) ms = static_cast<double>(std::max<int64_t>(0, until - freshNow())) / 1000.0 / rate_;
    browserTurn(ms);
    if (shared.keysQueued > 0 || shared.leave || now() >= nextScriptDue()) openPoll();
}

void WebHost::pauseHere() {
    WebShared& shared = webShared();
    const int64_t at = freshNow();
    webClock(static_cast<double>(at), 1);
    while (shared.paused && !shared.stepFrame && !shared.leave && shared.jumpTo < 0) browserTurn(UNTIL_WOKEN_MS);
    if (shared.stepFrame) {
        shared.stepFrame = 0;
        stepping_ = true;
        stepUntil_ = at + STEP_LONGEST;
    }
    // The clock goes on from where it stopped: the paused time never happened to the machine.
    if (virtual_)
        virtualNow_ = at;
    else
        base_ = at;
    realBase_ = realMs();
    webClock(static_cast<double>(at), 0);
}

// A replay's viewer: its speed, and a moment to run on to unseen.
void WebHost::followRate() {
    if (!replay_) return;
    WebShared& shared = webShared();
    if (shared.jumpTo >= 0) {
        jumpTarget_ = static_cast<int64_t>(shared.jumpTo * 1000.0);
        shared.jumpTo = -1;
    }
    const int64_t t = now();
    if (jumpTarget_ >= 0 && t >= jumpTarget_) {
        jumpTarget_ = -1;
        present(true);
    }
    const bool wantVirtual = shared.rate == 0 || jumpTarget_ >= 0;
    const int wantRate = shared.rate == 2 || shared.rate == 4 ? shared.rate : 1;
    if (wantVirtual == virtual_ && (virtual_ || wantRate == rate_)) return;
    if (wantVirtual) {
        virtualNow_ = t;
    } else {
        base_ = t;
        realBase_ = realMs();
        paceDeadline_ = t;
    }
    virtual_ = wantVirtual;
    rate_ = wantRate;
}

void WebHost::browserTurn(double ms) {
    webSleep(ms);
    lastTurn_ = realMs();
    clockReads_ = 0;
    if (replay_) webClock(static_cast<double>(now()), 0);
}

void WebHost::openPoll() {
    if (quietBefore == INT64_MIN) return;
    quietBefore = INT64_MIN;
    detail::refreshPollGate();
}

void WebHost::closePollIfIdle() {
    const WebShared& shared = webShared();
    if (shared.keysQueued > 0 || shared.leave) return;
    if (script_.playing() && (script_.ended() || now() >= script_.nextDue())) return;
    virtualClock = 0;
    quietBefore = INT64_MAX;
    detail::refreshPollGate();
}

void WebHost::scheduleTone(int frequency, int64_t start, int64_t end) {
    toneEnd_ = std::max(toneEnd_, end);
    // Fast, jumping or stepping, a replay is seen and not heard.
    if (virtual_ || rate_ != 1 || jumpTarget_ >= 0) return;
    webTone(frequency, static_cast<double>(start), static_cast<double>(end), static_cast<double>(freshNow()));
}

void WebHost::poll() {
    if (webShared().leave) {
        webShared().leave = 0;
        throw ProgramEnd{0, ProgramEnd::WindowClosed};
    }
    if (webShared().keysQueued > 0) takeKeys();
    if (script_.playing()) runDueScript(now());
    closePollIfIdle();
}

std::string WebHost::today() {
    if (!date_.empty()) return date_;
    char buffer[16] = {};
    webToday(buffer, sizeof buffer);
    return buffer;
}

// Within the page's audio latency (a tone is put 40 ms ahead, and a run of
// tones keeps its mapping until the clocks drift 20 ms apart), and larger than
// a late wake-up of a busy page: a browser timer can fire 10 ms late under load.
int64_t WebHost::toneCatchUp() { return 20000; }

void WebHost::fileSaved(const std::string& name) { webFileSaved(name.c_str()); }

void WebHost::takeKeys() {
    char name[16];
    while (webTakeKey(name, sizeof name) > 0) {
        KeyPress press;
        if (keyPressForName(name, press)) hostPress(press);
    }
}

void WebHost::setScript(std::vector<ScriptCommand> commands) {
    script_.start(std::move(commands), now());
    openPoll();
}

// A script with nothing left sets no deadline: the next poll ends the program.
int64_t WebHost::nextScriptDue() const { return script_.ended() ? INT64_MAX : script_.nextDue(); }

namespace {

void writeOutput(const ScriptCommand& command) {
    if (command.kind == ScriptCommand::Shot) {
        std::vector<uint32_t> frame;
        composeFrame(frame);
        std::vector<uint8_t> rgb(frame.size() * 3);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            rgb[3 * i] = static_cast<uint8_t>(frame[i] >> 16);
            rgb[3 * i + 1] = static_cast<uint8_t>(frame[i] >> 8);
            rgb[3 * i + 2] = static_cast<uint8_t>(frame[i]);
        }
        webShot(command.path.c_str(), rgb.data(), static_cast<int>(rgb.size()));
    } else if (command.kind == ScriptCommand::Text) {
        webText(command.path.c_str(), textDumpUtf8().c_str());
    }
}

}  // namespace

void WebHost::runDueScript(int64_t t) {
    while (const ScriptCommand* command = script_.takeDue(t)) {
        if (command->kind == ScriptCommand::Press)
            for (const KeyPress& key : command->keys) hostPress(key);
        writeOutput(*command);
    }
    if (script_.ended()) {
        script_.stop();
        throw ProgramEnd{0, ProgramEnd::ScriptDone};
    }
}

void WebHost::finishScript() {
    if (!script_.playing()) return;
    script_.stop();
    while (const ScriptCommand* command = script_.takeRest()) writeOutput(*command);
}

void WebHost::present(bool force) {
    const uint64_t version = display().shownVersion;
    if (!force && version == presentedVersion_) return;
    presentedVersion_ = version;
    composeFrame(frame_);
    // Menus rewrite the same words on every pass: an unchanged picture is not
    // sent again. Compared a dot at a time (the library's byte-wise compare is
    // several times slower here).
    bool same = !force && shown_.size() == frame_.size();
    for (std::size_t i = 0; same && i < frame_.size(); ++i) same = shown_[i] == frame_[i];
    if (same) return;
    shown_ = frame_;
    // 0xRRGGBB as the canvas's bytes R, G, B, A: one little-endian word a dot.
    rgba_.resize(frame_.size());
    for (std::size_t i = 0; i < frame_.size(); ++i) {
        const uint32_t c = frame_[i];
        rgba_[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    webPresent(reinterpret_cast<const uint8_t*>(rgba_.data()), static_cast<int>(rgba_.size() * 4));
}

void WebHost::showFinalPicture() { present(true); }

}  // namespace platform
