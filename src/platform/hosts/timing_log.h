// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window host's --timing-log: when each picture was made and shown, each
// tone and key, and each wait's end, for bench/cpu/ (scripts/measure/cpu.sh), which reads
// the file while the game runs and depends on every line as it is here.
//
// One event a line, its kind first, then whole numbers separated by spaces.
// Times are host microseconds (the host clock, 0 when the window host
// started); "ran" and "queued" are microseconds of this thread's time on a
// processor and waiting for one so far, -1 where not known.
//   clock_zero_epoch_us Z   the wall clock (microseconds since 1970) at host time 0; the first line
//   refresh_interval I      microseconds between two presents at the display's refresh rate
//   picture SEEN SCHEDULE COMPOSING COMPOSED RAN QUEUED RAN QUEUED HELD
//                           a picture composed for the next present: its change first seen at SEEN,
//                           meant by the waits before it for SCHEDULE, composed from COMPOSING to
//                           COMPOSED (the thread's times before, then after); HELD, one word, is what
//                           held it back since it was seen: none, refresh or compare
//   present STARTED DUE RAN QUEUED   a picture sent to the window at STARTED, meant for DUE
//   wake TARGET RETURNED    a wait meant to end at TARGET returned at RETURNED
//   key T                   a key (or a script's press) taken
//   tone START END FREQUENCY   a tone of FREQUENCY Hz scheduled (silences are not written)
// The clock_zero, present, key and tone lines are written out at once; the
// others (wakes come by the hundred a second) go out with the next of those.
// While the log is not open each line is left out.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/os/os.h"

namespace platform {

class TimingLog {
public:
    TimingLog() = default;
    ~TimingLog();
    TimingLog(const TimingLog&) = delete;
    TimingLog& operator=(const TimingLog&) = delete;

    // Creates the log at `path` and writes its first line, for a host clock
    // that reads 0 when the system's steady clock reads `hostStart`; false
    // when it cannot be written.
    bool open(const std::string& path, int64_t hostStart);
    void close();
    // Inline: the host asks on its hottest paths.
    bool on() const { return file_ != nullptr; }

    using SchedTimes = os::ThreadClock::Times;
    // This thread's times so far (a system call: only where a line needs them).
    SchedTimes schedTimes() const;

    void refreshInterval(int64_t micros);
    void picture(int64_t seen, int64_t schedule, int64_t composing, int64_t composed, SchedTimes before,
                 SchedTimes after, const char* held);
    void present(int64_t started, int64_t due, SchedTimes times);
    void wake(int64_t target, int64_t returned);
    void key(int64_t at);
    void tone(int64_t start, int64_t end, int frequency);

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<os::ThreadClock> thread_;  // this thread's scheduler statistics, while open
};

}  // namespace platform
