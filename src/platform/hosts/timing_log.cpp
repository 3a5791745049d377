// SPDX-License-Identifier: GPL-3.0-or-later
// The timing log's file and its lines.
#include "platform/hosts/timing_log.h"


namespace platform {

// Turns timing events into text lines on one stdio stream, whose null pointer doubles as the
// closed state that each event writer checks first. Opening sets up the stream, its first line and
// the thread's clock; closing releases them. Lines gather in the stream's buffer until a flushing
// event carries them out in order.
TimingLog::~TimingLog() { close(); }

bool TimingLog::open(const std::string& path, int64_t hostStart) {
    // Ends any earlier log first, so a failed open leaves the log off rather than still writing to
    // the old file.
    close();
    // Written as it happens, a line at a time, so a measurement can follow the run.
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return false;
    // Waits come by the hundred a second: they are written out with the next present, key or tone.
    setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    // Wall time now less the host time elapsed: wall 1000500, steady 700 and hostStart 200 give
    // 1000000.
    const int64_t epoch = os::wallMicros() - (os::steadyMicros() - hostStart);
    std::fprintf(file_, "clock_zero_epoch_us %lld\n", static_cast<long long>(epoch));
    std::fflush(file_);
    thread_ = std::make_unique<os::ThreadClock>();
    return true;
}

void TimingLog::close() {
    // fclose writes out what is still buffered, such as wakes after the last present.
    if (file_) std::fclose(file_);
    // Null makes a second close harmless, as when the destructor follows an explicit one.
    file_ = nullptr;
    thread_.reset();
}

TimingLog::SchedTimes TimingLog::schedTimes() const { return thread_ ? thread_->read() : SchedTimes{}; }

void TimingLog::refreshInterval(int64_t micros) {
    if (!file_) return;
    std::fprintf(file_, "refresh_interval %lld\n", static_cast<long long>(micros));
}

void TimingLog::picture(int64_t seen, int64_t schedule, int64_t composing, int64_t composed, SchedTimes before,
                        SchedTimes after, const char* held) {
    if (!file_) return;
    // `held` goes through %s, so it must be a terminated string, never null.
    std::fprintf(file_, "picture %lld %lld %lld %lld %lld %lld %lld %lld %s\n", static_cast<long long>(seen),
                 static_cast<long long>(schedule), static_cast<long long>(composing), static_cast<long long>(composed),
                 static_cast<long long>(before.ran), static_cast<long long>(before.queued),
                 static_cast<long long>(after.ran), static_cast<long long>(after.queued), held);
}

void TimingLog::present(int64_t started, int64_t due, SchedTimes times) {
    if (!file_) return;
    std::fprintf(file_, "present %lld %lld %lld %lld\n", static_cast<long long>(started), static_cast<long long>(due),
                 static_cast<long long>(times.ran), static_cast<long long>(times.queued));
    std::fflush(file_);
}

void TimingLog::wake(int64_t target, int64_t returned) {
    if (!file_) return;
    std::fprintf(file_, "wake %lld %lld\n", static_cast<long long>(target), static_cast<long long>(returned));
}

void TimingLog::key(int64_t at) {
    if (!file_) return;
    std::fprintf(file_, "key %lld\n", static_cast<long long>(at));
    std::fflush(file_);
}

void TimingLog::tone(int64_t start, int64_t end, int frequency) {
    if (!file_) return;
    // Any frequency is written as given: leaving out silences falls to the caller.
    std::fprintf(file_, "tone %lld %lld %d\n", static_cast<long long>(start), static_cast<long long>(end), frequency);
    std::fflush(file_);
}

}  // namespace platform
