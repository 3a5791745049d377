// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The headless run's sound as a mono 16-bit 48 kHz WAV of square waves, written
// while the run goes: only the tones not yet written are held, so a run of any
// length needs the same small memory. The sizes in the header are filled in at
// the end.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace platform {

class WavFile {
public:
    ~WavFile();

    // Creates the file; stops the program with an error report when it cannot.
    void open(const std::string& path);
    // A tone scheduled on the host clock (microseconds), in the order of their
    // starts; frequency 0 is a silence. Nothing starts before `now`, so what
    // lies before it is written at once.
    void add(int frequency, int64_t start, int64_t end, int64_t now);
    // The run ended at `runEnd`: the sound up to there (what was still queued
    // never sounded), the header completed. An error report when it could not
    // be written or is too long for the format; no file is left then.
    void finish(int64_t runEnd);
    // No file is left (the run stopped with an error).
    void drop();

private:
    struct Tone {
        int frequency;
        int64_t first, end;  // samples
    };
    void writeUpTo(int64_t limit, bool final);
    void putSample(int16_t value);
    void flush();

    std::string path_;
    std::FILE* file_ = nullptr;
    bool ok_ = true;
    std::deque<Tone> sounding_;  // not yet written whole, in order
    int64_t written_ = 0;        // samples
    int64_t lastEnd_ = 0;        // the latest end of any tone or silence, in samples
    std::string buffer_;
};

}  // namespace platform
