// The program in the browser: the page's options and script, the data files
// in /data, the program, and its end reported to the page. A second instance
// of the same module, which never runs `main`, reads best-players tables for
// the page with the game's own reader (`puffy_read_table`).
#include <emscripten.h>

#include <filesystem>
#include <system_error>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/hosts/run_sequence.h"
#include "platform/hosts/script.h"
#include "platform/hosts/web/web_host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/record_file.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "program/program.h"
#include "records/records.h"
#include "shared/state.h"

namespace {

EM_JS(void, webAttach, (platform::WebShared * shared), { Module.page.attach(shared); });
EM_JS(int, webOptionLength, (const char* name), { return lengthBytesUTF8(Module.page.option(UTF8ToString(name))); });
EM_JS(void, webOptionCopy, (const char* name, char* buffer, int size),
      { stringToUTF8(Module.page.option(UTF8ToString(name)), buffer, size); });
EM_JS(void, webEnded, (int status, const char* message), { Module.page.ended(status, UTF8ToString(message)); });

// "script" (its text), "script-name" (for messages), "date": empty when not given.
std::string option(const char* name) {
    std::string value(static_cast<std::size_t>(webOptionLength(name)), '\0');
    webOptionCopy(name, value.data(), static_cast<int>(value.size()) + 1);
    return value;
}

// The browser's part in a run: the end goes to the page, which shows it.
class WebEdges : public platform::RunEdges {
public:
    explicit WebEdges(platform::WebHost& host) : host_(host) {}

    platform::Host& host() override { return host_; }
    void programEnded() override { host_.finishScript(); }
    void finish(const platform::ProgramEnd&) override { host_.showFinalPicture(); }
    // The page reports the error itself, from webEnded.
    void report(const std::string&) override {}
    void showError(const std::string&) override { host_.showFinalPicture(); }

private:
    platform::WebHost& host_;
};

// The reader's host: nothing waits, sounds or shows while a table is read.
class TableReadHost : public platform::Host {
public:
    int64_t now() override { return clock_; }
    void pace(int64_t micros) override { clock_ += micros; }
    void sleepUntil(int64_t when) override { clock_ = std::max(clock_, when); }
    void scheduleTone(int, int64_t, int64_t) override {}
    void poll() override {}
    std::string today() override { return "2000-01-01"; }

private:
    int64_t clock_ = 0;
};

}  // namespace

// The table in /check/PUFFY_W.DAT as the game reads it: "ok" and one line of
// score, level, name and date (tab-separated, UTF-8) for each entry, or
// "error" and the game's own report.
extern "C" EMSCRIPTEN_KEEPALIVE const char* puffy_read_table() {
    static std::string result;
    TableReadHost host;
    platform::InstalledHost installed(host);
    platform::resetMachine();
    try {
        if (std::error_code ec; std::filesystem::current_path("/check", ec), ec)
            platform::fail("no folder for the table to check");
        game::loadBestPlayers();
        result = "ok\n";
        for (int i = 1; i <= 10; ++i)
            result += platform::numberPlainForm(game::state.bestScore[i]) + "\t" +
                      platform::numberPlainForm(game::state.bestLevel[i]) + "\t" +
                      platform::sjisToUtf8(game::state.bestName[i]) + "\t" +
                      platform::sjisToUtf8(game::state.bestDate[i]) + "\n";
    } catch (const platform::ProgramError& error) {
        platform::closeFile();
        result = "error\n" + error.message;
    }
    return result.c_str();
}

int main() {
    platform::WebHost host(option("date"));
    webAttach(&platform::webShared());

    const std::string scriptText = option("script");
    if (!scriptText.empty()) {
        std::vector<platform::ScriptCommand> commands;
        std::string error;
        if (!platform::parseScript(scriptText, commands, error)) {
            webEnded(2, (option("script-name") + ": " + error).c_str());
            return 2;
        }
        host.setScript(std::move(commands));
    }
    // The page put the data files here before the start.
    if (std::error_code ec; std::filesystem::current_path("/data", ec), ec) {
        webEnded(1, "no data folder");
        return 1;
    }
    WebEdges edges(host);
    const platform::RunOutcome outcome = platform::runSequence(edges, nullptr, [] { game::runProgramForever(); });
    webEnded(outcome.status, outcome.failure.c_str());
    return outcome.status;
}
