// SPDX-License-Identifier: GPL-3.0-or-later
// Replay files, their data files, and the outputs written at the end of a run.
#include "platform/hosts/replay_run.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/data_files_hash.h"
#include "platform/hosts/screen_files.h"
#include "platform/os/os.h"
#include "platform/quoted_input.h"
#include "platform/replay.h"
#include "platform/shown_screen.h"
#include "platform/text_layer.h"

namespace platform {

namespace {

const char* const DATA_FILES[] = {"PUFFY_S.DAT", "PUFFY_W.DAT"};

void writeFile(const std::string& path, const std::string& bytes, const char* what) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail(std::string("cannot write ") + what + " " + shownInput(path) + ": " + std::strerror(errno));
}

// A carried data file into the folder as a save writes one: whole or not at all.
void saveDataFile(const ReplayFile& file) {
    std::string why;
    os::SafeSave save;
    const os::SafeSave::Opened opened = save.open(file.name, why);
    if (opened != os::SafeSave::Open || !save.write(file.bytes, why) || !save.commit(why))
        fail("cannot write the replay's " + file.name + " into the data folder: " + why);
}

// The final screen (as shown, RGB), the text layer and the data files, as one SHA-256.
std::string runDigest() {
    sha256_ctx ctx;
    sha256_init(&ctx);
    auto add = [&ctx](const std::string& bytes) {
        sha256_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    };
    std::vector<uint32_t> frame;
    composeFrame(frame);
    std::string rgb;
    rgb.reserve(frame.size() * 3);
    for (uint32_t c : frame) {
        rgb += static_cast<char>(c >> 16);
        rgb += static_cast<char>(c >> 8);
        rgb += static_cast<char>(c);
    }
    add("screen 640x400 rgb\n");
    add(rgb);
    add("text\n");
    add(textDumpUtf8());
    for (const char* name : DATA_FILES) {
        std::string bytes, why;
        if (readWhole(name, LONGEST_CARRIED_FILE, "data file", bytes, why)) {
            add(std::string("file ") + name + " " + std::to_string(bytes.size()) + "\n");
            add(bytes);
        } else {
            add(std::string("file ") + name + " absent\n");
        }
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    std::string hex;
    for (uint8_t b : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

}  // namespace

ReplayRun::~ReplayRun() {
    stopReplaySession();
    removedOnSignal_.reset();
    if (tempDir_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(os::pathOf(options_.baseDir.empty() ? "/" : options_.baseDir), ec);
    std::filesystem::remove_all(os::pathOf(tempDir_), ec);
}

bool ReplayRun::load() {
    if (!playing()) return true;
    std::string error;
    if (!readInputFile(options_, options_.replay, "replay", LONGEST_REPLAY, text_)) return false;
    if (!checkReplay(text_, replay_, error)) {
        std::fprintf(stderr, "puffy_world: %s: %s\n", shownInput(options_.replay).c_str(), error.c_str());
        return false;
    }
    // Played on the player's folder, it would run on a file it does not carry: refused before anything is touched.
    for (const char* name : DATA_FILES) {
        bool carried = false;
        for (const ReplayFile& f : replay_.files) carried = carried || f.name == name;
        if (!carried && !options_.dataDir.empty()) {
            std::fprintf(stderr,
                         "puffy_world: %s carries no %s (its run had none): it cannot be played on the data "
                         "folder of --data-dir, whose own file it would use; play it without --data-dir\n",
                         shownInput(options_.replay).c_str(), name);
            return false;
        }
    }
    return true;
}

std::string ReplayRun::date(const std::string& otherwise) const { return playing() ? replay_.date : otherwise; }

void ReplayRun::begin() {
    started_ = os::steadyMicros();
    if (playing()) {
        if (options_.dataDir.empty()) {
            // The player's own files are never touched: the copies go to a folder of their own.
            std::string why;
            tempDir_ = os::makeTemporaryFolder("puffy_replay_", why);
            if (tempDir_.empty()) fail("cannot make a temporary folder: " + why);
            // Gone however the run ends, an interrupt or a hang-up too.
            removedOnSignal_ = std::make_unique<os::RemovedOnSignal>(tempDir_);
            std::error_code ec;
            std::filesystem::current_path(os::pathOf(tempDir_), ec);
            if (ec) fail("cannot use the temporary folder " + tempDir_ + ": " + ec.message());
        }
        // A file it does not carry is one it was refused for (--data-dir) or the fresh folder lacks.
        for (const ReplayFile& f : replay_.files) {
            if (tempDir_.empty()) {
                saveDataFile(f);
                continue;
            }
            // A fresh folder of its own, gone at the end: nothing there to follow or to keep safe across a crash.
            std::string why;
            if (os::writeNewFile(f.name, f.bytes, why) != os::NewFile::Written)
                fail("cannot write the replay's " + f.name +
                     " into its temporary folder: " + (why.empty() ? "it is already there" : why));
        }
        startPlayback(replay_, text_, !realClock_);
        begun_ = true;
        return;
    }
    // A replay file that cannot be written is found out now, not after the run.
    if (!options_.record.empty()) writeFile(fromBase(options_, options_.record), "", "replay");
    begun_ = true;  // the final shot and text, for any run
    if (options_.record.empty()) return;
    replay_ = Replay{};
    replay_.host = hostName_;
    replay_.date = host().today();
    for (const char* name : DATA_FILES) {
        std::string bytes, why;
        // Carried as far as a replay can, so a playback meets what the run met, even a file too big to read.
        if (readWhole(name, LONGEST_CARRIED_FILE, "data file", bytes, why))
            replay_.files.push_back(ReplayFile{name, bytes});
    }
    startRecording(realClock_);
}

int ReplayRun::finish(const std::string& how, int status) {
    if (!begun_) return status;
    begun_ = false;
    const double wall = static_cast<double>(os::steadyMicros() - started_) / 1e6;
    const int64_t virtualMicros = playing() ? host().now() : 0;
    // The end of the run is one point, whatever is written after it.
    std::string problem;
    if (playing()) {
        problem = finishPlayback(how, dataFilesHash());
    } else if (!options_.record.empty()) {
        Replay recorded = finishRecording(how);
        recorded.host = replay_.host;
        recorded.date = replay_.date;
        recorded.files = replay_.files;
        recorded.end.hasFiles = true;
        recorded.end.files = dataFilesHash();
        writeFile(fromBase(options_, options_.record), formatReplay(recorded), "replay");
    }
    if (!options_.finalShot.empty()) writeScreenshotPng(fromBase(options_, options_.finalShot));
    if (!options_.finalText.empty()) writeTextDump(fromBase(options_, options_.finalText));
    if (!problem.empty()) {
        // Reported as a mismatch found during the run is.
        std::fprintf(stderr, "puffy_world: error: %s\n", problem.c_str());
        return 1;
    }
    if (options_.timedemo && status == 0) {
        const double seconds = static_cast<double>(virtualMicros) / 1e6;
        std::printf("timedemo: %.1f s of play in %.3f s (%.0f times real time), %llu frames, sha256 %s\n", seconds,
                    wall, wall > 0 ? seconds / wall : 0.0, static_cast<unsigned long long>(pageFlips()),
                    runDigest().c_str());
    }
    return status;
}

}  // namespace platform
