// SPDX-License-Identifier: GPL-3.0-or-later
// The program in the browser: runs one after another as the page asks for
// them (a game on the data files of the folder the page names, or a replay on
// its own copies), each recorded or checked as on the desktop, and its end
// reported to the page. The page's tables are read and merged by a second
// instance of the module (web_tables.cpp).
#include <emscripten.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/hosts/data_files_hash.h"
#include "platform/hosts/run_sequence.h"
#include "platform/hosts/script.h"
#include "platform/hosts/web/web_host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/replay.h"
#include "platform/replay_format.h"
#include "program/program.h"
#include "shared/state.h"

namespace {

EM_JS(void, webAttach, (platform::WebShared * shared), { Module.page.attach(shared); });
// Sleeps until the page asks for the next run.
EM_JS(void, webNextRun, (), { Asyncify.handleSleep(function(wakeUp) { Module.page.nextRun(wakeUp); }); });
EM_JS(int, webOptionLength, (const char* name), { return lengthBytesUTF8(Module.page.option(UTF8ToString(name))); });
EM_JS(void, webOptionCopy, (const char* name, char* buffer, int size),
      { stringToUTF8(Module.page.option(UTF8ToString(name)), buffer, size); });
EM_JS(void, webEnded, (int status, const char* message), { Module.page.ended(status, UTF8ToString(message)); });
EM_JS(void, webRecorded, (const char* text), { Module.page.recorded(UTF8ToString(text)); });

const char* const DATA_FILES[] = {"PUFFY_S.DAT", "PUFFY_W.DAT"};
// A data file larger than this is not one the game wrote; it is not carried.
constexpr std::uintmax_t DATA_FILE_MOST = 1 << 20;

// "run" (game or replay), "folder" (where its data files are), "script" (its
// text), "script-name" (for messages), "date", "replay" (its text): empty when not given.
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

// A game recorded for the page, in the desktop's replay format, or a replay
// played back from its checked text (its events read as they come due) and
// checked on the copies of the files it carries.
class PageRecord : public platform::RunRecord {
public:
    PageRecord() = default;
    PageRecord(const platform::Replay& header, const std::string& text) : playback_(&header), text_(&text) {}

    void begin() override {
        if (playback_) {
            for (const platform::ReplayFile& f : playback_->files) {
                std::ofstream out(f.name, std::ios::binary | std::ios::trunc);
                out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
                if (!out) platform::fail("cannot write the replay's " + f.name);
            }
            platform::startPlayback(*playback_, *text_, false);
            return;
        }
        // The format knows two hosts; the page's clock is a real one, as the window's.
        recorded_.host = "window";
        recorded_.date = platform::host().today();
        for (const char* name : DATA_FILES) {
            std::error_code ec;
            if (std::filesystem::file_size(name, ec) > DATA_FILE_MOST || ec) continue;
            std::ifstream in(name, std::ios::binary);
            recorded_.files.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
        }
        platform::startRecording(true);
    }

    int finish(const std::string& how, int status) override {
        if (playback_) {
            problem_ = platform::finishPlayback(how, platform::dataFilesHash());
            return problem_.empty() ? status : 1;
        }
        platform::Replay replay = platform::finishRecording(how);
        replay.host = recorded_.host;
        replay.date = recorded_.date;
        replay.files = recorded_.files;
        replay.end.hasFiles = true;
        replay.end.files = platform::dataFilesHash();
        webRecorded(platform::formatReplay(replay).c_str());
        return status;
    }

    const std::string& problem() const { return problem_; }

private:
    const platform::Replay* playback_ = nullptr;
    const std::string* text_ = nullptr;
    platform::Replay recorded_;
    std::string problem_;
};

bool enterFolder() {
    if (std::error_code ec; std::filesystem::current_path(option("folder"), ec), ec) {
        webEnded(1, "no data folder");
        return false;
    }
    return true;
}

void runGame() {
    platform::WebHost host(option("date"), false);
    const std::string scriptText = option("script");
    if (!scriptText.empty()) {
        std::vector<platform::ScriptCommand> commands;
        std::string error;
        if (!platform::parseScript(scriptText, commands, error)) {
            webEnded(2, (option("script-name") + ": " + error).c_str());
            return;
        }
        host.setScript(std::move(commands));
    }
    if (!enterFolder()) return;
    WebEdges edges(host);
    PageRecord record;
    const platform::RunOutcome outcome = platform::runSequence(edges, &record, [] { game::runProgramForever(); });
    webEnded(outcome.status, outcome.failure.c_str());
}

void runReplay() {
    platform::Replay replay;
    std::string error;
    const std::string text = option("replay");
    if (!platform::checkReplay(text, replay, error)) {
        webEnded(2, ("replay: " + error).c_str());
        return;
    }
    platform::WebHost host(replay.date, true);
    if (!enterFolder()) return;
    WebEdges edges(host);
    PageRecord record(replay, text);
    const platform::RunOutcome outcome = platform::runSequence(edges, &record, [] { game::runProgramForever(); });
    webEnded(outcome.status, (outcome.failure.empty() ? record.problem() : outcome.failure).c_str());
}

}  // namespace

// The place of the entry the game has just put into its table (1 to 10), or
// 0 when its score ranked nowhere: what the page merges into the table
// another tab may have stored meanwhile.
extern "C" EMSCRIPTEN_KEEPALIVE int puffy_new_rank() {
    return game::state.rankedIn == 1 ? static_cast<int>(game::state.newRank) : 0;
}

int main() {
    webAttach(&platform::webShared());
    for (;;) {
        webNextRun();
        if (option("run") == "replay")
            runReplay();
        else
            runGame();
    }
}
