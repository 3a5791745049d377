// The browser host. The page (web/puffy_page.js) keeps an object `page` on the
// module; the calls below are its whole interface with the machine.
#include "platform/hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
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
// A browser timer fires no sooner than about 4 ms after it is set once timers
// are nested (every wake-up here is one), so shorter sleeps are not asked for:
// the passes sleep once they are this far ahead, and a wait's last stretch
// gives the browser its turn without a timer.
constexpr int64_t TIMER_GRANULARITY = 4000;
// Longest sleep, so that keys and pictures stay prompt.
constexpr int64_t LONGEST_SLEEP = 10000;

}  // namespace

EM_JS(void, webYield, (), { Asyncify.handleSleep(function(wakeUp) { Module.page.yieldNow(wakeUp); }); });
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
EM_JS(void, webToday, (char* buffer, int size), { stringToUTF8(Module.page.today(), buffer, size); });

WebShared& webShared() {
    static WebShared shared;
    return shared;
}

WebHost::WebHost(std::string date) : date_(std::move(date)), start_(emscripten_get_now()) {}

int64_t WebHost::now() { return static_cast<int64_t>((emscripten_get_now() - start_) * 1000.0); }

void WebHost::sleepFor(int64_t micros) {
    if (micros >= TIMER_GRANULARITY)
        emscripten_sleep(static_cast<unsigned>(std::min(micros, LONGEST_SLEEP) / 1000));
    else
        webYield();
}

void WebHost::pace(int64_t micros) {
    const int64_t t = now();
    if (paceDeadline_ < t - PACE_SLACK) paceDeadline_ = t;
    paceDeadline_ += micros;
    if (paceDeadline_ - t > TIMER_GRANULARITY) sleepFor(paceDeadline_ - t);
}

void WebHost::sleepUntil(int64_t when) {
    for (;;) {
        const int64_t t = now();
        const int64_t target = std::min(when, nextScriptDue());
        if (t >= target) return;
        // A key: back to the caller, whose poll lets its handler run.
        if (webShared().keysQueued > 0) return;
        presentIfDue(false);
        // A timer set for the whole rest would fire late; the last
        // stretch only yields, and the caller polls until the deadline.
        const int64_t rest = target - t;
        if (rest > TIMER_GRANULARITY + 1000) {
            sleepFor(rest - 1000);
        } else {
            webYield();
            return;
        }
    }
}

void WebHost::scheduleTone(int frequency, int64_t start, int64_t end) {
    webTone(frequency, static_cast<double>(start), static_cast<double>(end), static_cast<double>(now()));
}

void WebHost::poll() {
    // Each frame of play shows the other page: the page's record of frame pacing.
    const int visible = display().visiblePage;
    if (visible != visiblePage_) {
        visiblePage_ = visible;
        webPageShown(visible, static_cast<double>(now()));
    }
    if (webShared().keysQueued > 0) takeKeys();
    if (script_.playing()) runDueScript(now());
    presentIfDue(false);
}

std::string WebHost::today() {
    if (!date_.empty()) return date_;
    char buffer[16] = {};
    webToday(buffer, sizeof buffer);
    return buffer;
}

// Within the page's audio latency, and larger than a late wake-up of a busy page.
int64_t WebHost::toneCatchUp() { return 8000; }

void WebHost::fileSaved(const std::string& name) { webFileSaved(name.c_str()); }

void WebHost::takeKeys() {
    char name[16];
    while (webTakeKey(name, sizeof name) > 0) {
        KeyPress press;
        if (keyPressForName(name, press)) hostPress(press);
    }
}

void WebHost::setScript(std::vector<ScriptCommand> commands) { script_.start(std::move(commands), now()); }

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

void WebHost::presentIfDue(bool force) {
    const int32_t tick = webShared().frameTick;
    if (!force && tick == seenFrameTick_) return;  // one picture an animation frame at most
    const uint64_t version = display().shownVersion;
    if (!force && version == presentedVersion_) return;
    seenFrameTick_ = tick;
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

void WebHost::showFinalPicture() { presentIfDue(true); }

}  // namespace platform
