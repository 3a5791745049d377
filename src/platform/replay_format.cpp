// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the replay file's text. One reader takes the text line
// by line, each line checked as it comes: a whole file is checked with it
// before a playback, and the playback reads its events again with it.
#include "platform/replay_format.h"

#include <climits>
#include <cstdio>

#include "platform/quoted_input.h"

namespace platform {

namespace {

// Turns a Replay into line-based text and reads that text back, checking each line's form and
// place as it goes. Reader walks the text once: next() cuts off a line, take() sends it to the
// parser for its first word, and a stage that moves forward holds the lines to the order version,
// host, clock, date, files, events, end. parseReplay keeps the events that come out; checkReplay
// runs the same pass and drops them. ReplayEvents later decodes events straight from the text
// without validating, so the text must have passed one of those two first.
constexpr const char* MAGIC = "PUFFY_WORLD replay";
constexpr std::size_t KIND_COUNT = 5;
// Indexed by ReplayEvent::Kind in both directions: the writer looks the word up by kind, and the
// readers cast the matching index back to a kind. The order must stay that of the enum, Check 0 to
// Wait 4.
const char* const KIND_WORDS[KIND_COUNT] = {"check", "key", "tick", "tone", "wait"};
// The length of this list, and of the one below, is passed to oneOf as a plain number (4 and 2),
// so a new entry is not found until its call changes too.
const char* const END_HOWS[] = {"program", "error", "script", "closed"};
const char* const DATA_FILE_NAMES[] = {"PUFFY_S.DAT", "PUFFY_W.DAT"};

// Padded with zeros to a fixed 16 digits, since parseHash refuses other lengths: 255 becomes
// 00000000000000ff. The buffer's 17th byte holds the terminating null.
std::string hex16(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string escapeBytes(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative, and the shift below would
        // index before the digit table.
        const unsigned char c = static_cast<unsigned char>(ch);
        // The space is escaped as well, because the reader refuses a bare one in data, and so is
        // %, which starts an escape. A newline, 0x0A, becomes %0A: high half 0, low half 10.
        if (c > 0x20 && c < 0x7f && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Takes both cases, which suits the escapes in data lines; parseHash turns the capitals away
// itself. -1 marks anything that is not a hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits a line at single spaces; empty words (two spaces) are kept, so they fail as values.
std::vector<std::string_view> words(std::string_view line) {
    // The result has at least one word, even for an empty line, so w[0] can be read without a
    // check. The words are views into the line and last no longer than the text.
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (std::size_t at; (at = line.find(' ', from)) != std::string_view::npos; from = at + 1)
        out.push_back(line.substr(from, at - from));
    out.push_back(line.substr(from));
    return out;
}

// At most 19 digits: every such number fits 64 bits, so none wraps.
bool parseNumber(std::string_view s, uint64_t& value) {
    // Leading zeros count towards the 19 digits, and a sign fails as a non-digit. When a later
    // character is bad, `value` has already been overwritten with the digits before it.
    if (s.empty() || s.size() > 19) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool parseInt(std::string_view s, int& value) {
    uint64_t v = 0;
    // The range is tested on the 64-bit value before the cast, so the number cannot change in
    // narrowing. On failure `value` keeps what it had.
    if (!parseNumber(s, v) || v > static_cast<uint64_t>(INT_MAX)) return false;
    value = static_cast<int>(v);
    return true;
}

// Sixteen lower-case hex digits, as they are written.
bool parseHash(std::string_view s, uint64_t& value) {
    if (s.size() != 16) return false;
    value = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        // hexDigit accepts capitals, so they are refused here; that leaves each hash one spelling,
        // the one hex16 writes.
        if (d < 0 || (c >= 'A' && c <= 'F')) return false;
        // Sixteen digits of four bits fill the 64 bits exactly, which is why the length is checked
        // before the loop.
        value = value << 4 | static_cast<uint64_t>(d);
    }
    return true;
}

bool oneOf(std::string_view word, const char* const* list, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (word == list[i]) return true;
    return false;
}

std::string quoted(std::string_view word) { return quotedInput(std::string(word)); }

// A single forward pass over the text, filling the caller's Replay on the way. It holds a view and
// a reference, so both the text and the Replay must outlive it. An error ends the pass; fields
// read before the bad line stay in the Replay.
class Reader {
public:
    // header() reaches the next stage by adding one, so Host, Clock, Date and Files must stay next
    // to each other in this order.
    enum class Stage { Version, Host, Clock, Date, Files, Events, Done };

    Reader(std::string_view text, Replay& replay) : text_(text), replay_(replay) {}

    // The whole file; each event goes to `take`.
    template <class Take>
    bool run(std::string& error, Take&& take) {
        // Clears whatever the caller's object held, so files or an end from an earlier read cannot
        // mix with this one.
        replay_ = Replay{};
        if (text_.empty()) return fail(error, 1, "the file is empty, not a PUFFY_WORLD replay");
        ReplayEvent event;
        for (;;) {
            const Got got = next(event, error);
            if (got == Got::Failed) return false;
            if (got == Got::Over) break;
            // `take` is the caller's function here, hiding the member of that name. The same event
            // object is used for each line, so a caller that wants to keep an event must copy it.
            if (got == Got::Event) take(event);
        }
        if (stage_ != Stage::Done) return fail(error, lastLine_ + 1, "the file ends before its end line (cut short?)");
        return true;
    }

    enum class Got { Event, Header, Over, Failed };
    // The next line: an event, a line of the header (or the end), the text's end, or an error.
    Got next(ReplayEvent& event, std::string& error) {
        // A final newline leaves at_ equal to the size, and a last line without one leaves it one
        // past; both stop here, so neither form yields an extra empty line.
        if (at_ >= text_.size()) return Got::Over;
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        // Drops the carriage return of a CRLF line ending before the byte check, which would
        // otherwise refuse it as 0x0D.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number_;
        // Runs before the line is interpreted, so comments are held to printable ASCII too, and a
        // tab fails. Error messages can then quote the line's words.
        for (char c : line) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u > 0x7e) {
                char what[48];
                std::snprintf(what, sizeof what, "binary byte 0x%02X (a replay is plain text)", u);
                fail(error, number_, what);
                return Got::Failed;
            }
        }
        bool isEvent = false;
        if (!take(line, event, isEvent, error)) return Got::Failed;
        return isEvent ? Got::Event : Got::Header;
    }

private:
    std::string_view text_;
    Replay& replay_;
    std::size_t at_ = 0;
    int number_ = 0;
    Stage stage_ = Stage::Version;
    int lastLine_ = 0;
    bool inFile_ = false;
    bool anyEvent_ = false;
    uint64_t lastPoll_ = 0;
    int lastKind_ = 0;
    uint64_t lastMillis_ = 0;

    static bool fail(std::string& error, int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool take(std::string_view line, ReplayEvent& event, bool& isEvent, std::string& error) {
        const int number = number_;
        lastLine_ = number;
        // Comes before the comment test, so the first line has to be the version line and cannot
        // be a comment.
        if (stage_ == Stage::Version) return version(line, number, error);
        // Tested before the Done stage, so comments may still follow the end line, while an empty
        // line there is an error.
        if (!line.empty() && line[0] == '#') return true;
        if (stage_ == Stage::Done) return fail(error, number, "nothing may follow the end line");
        if (line.empty()) return fail(error, number, "an empty line");
        const std::vector<std::string_view> w = words(line);
        const std::string_view word = w[0];
        if (word == "host" || word == "clock" || word == "date") return header(w, number, error);
        if (word == "file") return file(w, number, error);
        // Gets the raw line rather than the words, so that data() itself can report a bare space
        // among the bytes.
        if (word == "data") return data(line, number, error);
        if (word == "end") return finish(w, number, error);
        for (std::size_t k = 0; k < KIND_COUNT; ++k)
            if (word == KIND_WORDS[k] && (k != ReplayEvent::Tone || replay_.version >= 2)) {
                isEvent = true;
                // `this->` is needed because the parameter `event` hides the method.
                return this->event(static_cast<ReplayEvent::Kind>(k), w, number, event, error);
            }
        return fail(error, number, "unknown line " + quoted(word));
    }

    bool version(std::string_view line, int number, std::string& error) {
        const std::string magic = MAGIC;
        // Asking for a prefix longer than the line just gives a shorter one, which fails the
        // comparison. Past this test the line is long enough for the substr below.
        if (line.substr(0, magic.size() + 1) != magic + " ")
            return fail(error, number,
                        "not a PUFFY_WORLD replay (its first line must be \"" + magic + " " +
                            std::to_string(REPLAY_VERSION) + "\")");
        uint64_t v = 0;
        if (!parseNumber(line.substr(magic.size() + 1), v) || v == 0)
            return fail(error, number, "the version must be a whole number");
        // Compared in 64 bits before the cast to int, so a huge version is refused as newer and
        // not cut down to a small number.
        if (v > static_cast<uint64_t>(REPLAY_VERSION))
            return fail(error, number,
                        "replay version " + std::to_string(v) + " is newer than this program reads (" +
                            std::to_string(REPLAY_VERSION) + ")");
        replay_.version = static_cast<int>(v);
        stage_ = Stage::Host;
        return true;
    }

    bool header(const std::vector<std::string_view>& w, int number, std::string& error) {
        const std::string name(w[0]);
        // take() lets only host, clock and date through to here, so what is neither of the first
        // two is the date.
        const Stage at = name == "host" ? Stage::Host : name == "clock" ? Stage::Clock : Stage::Date;
        // The stage must match exactly and moves on after each line, so this one test catches a
        // wrong order, a missing line and a repeated one.
        if (stage_ != at) return fail(error, number, "\"" + name + "\" is out of place");
        if (w.size() != 2) return fail(error, number, name + " needs one value");
        const std::string value(w[1]);
        if (at == Stage::Host) {
            if (value != "headless" && value != "window") return fail(error, number, "host must be headless or window");
            replay_.host = value;
        } else if (at == Stage::Clock) {
            if (value != "virtual" && value != "real") return fail(error, number, "clock must be virtual or real");
            replay_.realClock = value == "real";
        } else {
            if (!isCalendarDate(value)) return fail(error, number, "date must be a real day as YYYY-MM-DD");
            replay_.date = value;
        }
        stage_ = static_cast<Stage>(static_cast<int>(at) + 1);
        return true;
    }

    bool file(const std::vector<std::string_view>& w, int number, std::string& error) {
        if (stage_ != Stage::Files) return fail(error, number, "\"file\" is out of place");
        if (w.size() != 2) return fail(error, number, "file needs one data file name");
        if (!oneOf(w[1], DATA_FILE_NAMES, 2))
            return fail(error, number, quoted(w[1]) + " is not a data file of the game (PUFFY_S.DAT or PUFFY_W.DAT)");
        // Each name may appear once, so a later lookup by name finds one set of bytes. A file line
        // with no data after it stands for an empty file.
        for (const ReplayFile& f : replay_.files)
            if (f.name == w[1]) return fail(error, number, std::string(w[1]) + " is carried twice");
        replay_.files.push_back(ReplayFile{std::string(w[1]), ""});
        inFile_ = true;
        return true;
    }

    bool data(std::string_view line, int number, std::string& error) {
        if (stage_ != Stage::Files || !inFile_) return fail(error, number, "\"data\" must follow a file line");
        if (line.size() < 6 || line[4] != ' ') return fail(error, number, "data needs the bytes after one space");
        const std::string_view escaped = line.substr(5);
        // Its length as decoded is known before anything is decoded.
        std::size_t escapes = 0;
        // Each complete escape spends three characters on one byte, so the decoded length is the
        // text's length less two for each %: A%20B has 5 characters and one %, and gives 3 bytes.
        for (char c : escaped) escapes += c == '%';
        // Successive data lines append to the file named last, so the size limit counts what
        // earlier lines have already added.
        std::string& bytes = replay_.files.back().bytes;
        if (escapes * 3 > escaped.size() + 2 * escapes ||
            bytes.size() + escaped.size() - 2 * escapes > LONGEST_CARRIED_FILE)
            return fail(error, number,
                        escapes * 3 > escaped.size() + 2 * escapes ? "% in data must be followed by two hex digits"
                                                                   : "the data file is too long for one of the game");
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == ' ') return fail(error, number, "a space in data must be written %20");
            if (escaped[i] != '%') {
                bytes += escaped[i];
                continue;
            }
            // Both digits must lie inside the line before either is read. In A%20 the % is at 1
            // and 1 + 2 is below 4, so it passes; in %2 the sum 2 is not below 2, and the line
            // fails.
            const int hi = i + 2 < escaped.size() ? hexDigit(escaped[i + 1]) : -1;
            const int lo = hi >= 0 ? hexDigit(escaped[i + 2]) : -1;
            if (lo < 0) return fail(error, number, "% in data must be followed by two hex digits");
            bytes += static_cast<char>(hi << 4 | lo);
            // Passes over the two digits; the loop's own step passes over the %.
            i += 2;
        }
        return true;
    }

    // Events come by poll point, and in their kind's order within one; none far from the one before.
    bool inOrder(uint64_t poll, int kind, int number, std::string& error) {
        // The first event closes the file section, and a file or data line after it is out of
        // place. Files are optional, so this may happen right after the date.
        if (stage_ == Stage::Files) stage_ = Stage::Events;
        if (stage_ != Stage::Events) return fail(error, number, "an event before the header is complete");
        // Kinds compare by their enum value: at poll point 7 a key (1) then a tick (2) passes, and
        // the reverse fails. Equal kinds pass, so several keys may share a poll point; waits are
        // held to one by the next test.
        if (poll < lastPoll_ || (poll == lastPoll_ && kind < lastKind_))
            return fail(error, number,
                        "event out of order (poll point " + std::to_string(poll) + " after " +
                            std::to_string(lastPoll_) + ")");
        if (poll == lastPoll_ && kind == ReplayEvent::Wait && lastKind_ == ReplayEvent::Wait && anyEvent_)
            return fail(error, number, "two tone waits at one poll point");
        // The order test above ensures poll is not below lastPoll_, so this unsigned subtraction
        // cannot wrap. Before the first event lastPoll_ is 0, which bounds that event's poll point
        // as well.
        if (poll - lastPoll_ > MOST_POLLS_BETWEEN_EVENTS)
            return fail(error, number,
                        "poll point " + std::to_string(poll) + " is more than " +
                            std::to_string(MOST_POLLS_BETWEEN_EVENTS) + " after the event before it (" +
                            std::to_string(lastPoll_) + "), which no recorded run leaves between two");
        lastPoll_ = poll;
        lastKind_ = kind;
        anyEvent_ = true;
        return true;
    }

    bool event(ReplayEvent::Kind kind, const std::vector<std::string_view>& w, int number, ReplayEvent& e,
               std::string& error) {
        // Word counts by kind, the leading word included: a check line is the word, poll point,
        // milliseconds and hash, so 4. Both tables follow the order of ReplayEvent::Kind.
        static const std::size_t fields[KIND_COUNT] = {4, 3, 2, 5, 3};
        static const char* const shapes[KIND_COUNT] = {"check needs a poll point, milliseconds and a 16-digit hash",
                                                       "key needs a poll point and a key name",
                                                       "tick needs a poll point",
                                                       "tone needs a poll point, a frequency and two lengths",
                                                       "wait needs a poll point and a count"};
        // The caller reuses the event, so without this reset a tick could carry the key or hash of
        // the event before it.
        e = ReplayEvent{};
        e.kind = kind;
        // The exact count is settled first, which is what lets the code below read w[2] to w[4]
        // without checking the length again.
        if (w.size() != fields[kind] || !parseNumber(w[1], e.poll)) return fail(error, number, shapes[kind]);
        if (kind == ReplayEvent::Check) {
            if (!parseNumber(w[2], e.millis) || !parseHash(w[3], e.hash)) return fail(error, number, shapes[kind]);
            // Equal times are allowed, as two checks may fall in the same millisecond. Only check
            // lines carry a time, so other events between them do not matter.
            if (e.millis < lastMillis_) return fail(error, number, "check times must not go back");
            lastMillis_ = e.millis;
        }
        if (kind == ReplayEvent::Key && !keyPressForName(std::string(w[2]), e.key))
            return fail(error, number, "unknown key " + quoted(w[2]));
        if (kind == ReplayEvent::Tone &&
            (!parseInt(w[2], e.frequency) || !parseInt(w[3], e.units) || !parseInt(w[4], e.silentUnits)))
            return fail(error, number, shapes[kind]);
        if (kind == ReplayEvent::Wait) {
            if (!parseNumber(w[2], e.count)) return fail(error, number, shapes[kind]);
            if (e.count > MOST_POLLS_BETWEEN_EVENTS)
                return fail(error, number,
                            "a wait of " + std::to_string(e.count) + " polls is longer than any recorded run's (" +
                                std::to_string(MOST_POLLS_BETWEEN_EVENTS) + " at most)");
        }
        // Order is judged last, so lastPoll_ and lastKind_ only take on the values of an event
        // whose fields were all valid.
        return inOrder(e.poll, kind, number, error);
    }

    bool finish(const std::vector<std::string_view>& w, int number, std::string& error) {
        // A replay without events is valid: the end line may come straight after the date or the
        // files.
        if (stage_ == Stage::Files) stage_ = Stage::Events;
        if (stage_ != Stage::Events) return fail(error, number, "the end line before the header is complete");
        ReplayEnd& end = replay_.end;
        // The seventh word is the files' hash. Version 1 never has it, so seven words there fail
        // the count below; in version 2 the word count alone decides whether the hash is present.
        const bool withFiles = replay_.version >= 2 && w.size() == 7;
        if ((w.size() != 6 && !withFiles) || !parseNumber(w[1], end.poll) || !oneOf(w[2], END_HOWS, 4) ||
            !parseHash(w[3], end.picture) || !parseNumber(w[4], end.toneCount) || !parseHash(w[5], end.tones) ||
            (withFiles && !parseHash(w[6], end.files)))
            return fail(error, number,
                        std::string("end needs a poll point, how the run ended (program, error, script or closed), "
                                    "a picture hash, a tone count and a tone hash") +
                            (replay_.version >= 2 ? " (and the data files' hash)" : ""));
        end.hasFiles = withFiles;
        end.how = std::string(w[2]);
        stage_ = Stage::Done;
        // Must come before the distance test, whose unsigned subtraction would wrap for an end
        // before the last event. An end at the last event's own poll point is fine.
        if (end.poll < lastPoll_) return fail(error, number, "the end comes before the last event");
        if (end.poll - lastPoll_ > MOST_POLLS_BETWEEN_EVENTS)
            return fail(error, number,
                        "the end at poll point " + std::to_string(end.poll) + " is more than " +
                            std::to_string(MOST_POLLS_BETWEEN_EVENTS) + " after the last event (" +
                            std::to_string(lastPoll_) + "), which no recorded run leaves");
        return true;
    }
};

}  // namespace

bool isCalendarDate(const std::string& d) {
    // The length is tested first, so the fixed positions read here and below exist.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    // With these eight places known to be digits, the std::stoi calls below cannot throw.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    const int year = std::stoi(d.substr(0, 4)), month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
    // February is given 29 days here, and the leap-year test then refuses the 29th in other years:
    // 2000-02-29 passes because 400 divides 2000, while 1900-02-29 fails.
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// Nothing is validated on the way out. The host, date, file names, event order and end must
// already meet the Reader's rules, or the text will not read back.
std::string formatReplay(const Replay& replay) {
    std::string out = std::string(MAGIC) + " " + std::to_string(REPLAY_VERSION) + "\n";
    out += "host " + replay.host + "\n";
    out += std::string("clock ") + (replay.realClock ? "real" : "virtual") + "\n";
    out += "date " + replay.date + "\n";
    for (const ReplayFile& f : replay.files) {
        // An empty file gets this line and no data line, and reads back as empty.
        out += "file " + f.name + "\n";
        // One data line for each line of the file, so a changed entry shows as one changed line.
        for (std::size_t pos = 0; pos < f.bytes.size();) {
            std::size_t next = f.bytes.find('\n', pos);
            // The newline stays with the line it ends and is written as %0A, so joining the data
            // lines restores the exact bytes: AB, newline, C gives AB%0A and then C.
            next = next == std::string::npos ? f.bytes.size() : next + 1;
            out += "data " + escapeBytes(std::string_view(f.bytes).substr(pos, next - pos)) + "\n";
            pos = next;
        }
    }
    for (const ReplayEvent& e : replay.events) {
        out += KIND_WORDS[e.kind];
        out += " " + std::to_string(e.poll);
        if (e.kind == ReplayEvent::Check) out += " " + std::to_string(e.millis) + " " + hex16(e.hash);
        if (e.kind == ReplayEvent::Key) out += " " + keyNameOf(e.key);
        if (e.kind == ReplayEvent::Tone)
            out += " " + std::to_string(e.frequency) + " " + std::to_string(e.units) + " " +
                   std::to_string(e.silentUnits);
        if (e.kind == ReplayEvent::Wait) out += " " + std::to_string(e.count);
        out += "\n";
    }
    const ReplayEnd& end = replay.end;
    // The files' hash is left out when it is not known, for instance after reading a version 1
    // replay; finish() sees the shorter line and sets hasFiles to false again.
    out += "end " + std::to_string(end.poll) + " " + end.how + " " + hex16(end.picture) + " " +
           std::to_string(end.toneCount) + " " + hex16(end.tones) + (end.hasFiles ? " " + hex16(end.files) : "") + "\n";
    return out;
}

bool parseReplay(const std::string& text, Replay& replay, std::string& error) {
    // Events gather here and move over only on success, so after a failure replay.events is empty
    // even though header fields may be filled.
    std::vector<ReplayEvent> events;
    if (!Reader(text, replay).run(error, [&](const ReplayEvent& e) { events.push_back(e); })) return false;
    replay.events = std::move(events);
    return true;
}

bool checkReplay(const std::string& text, Replay& replay, std::string& error) {
    // Each event is decoded and checked in full and then dropped, so success means that
    // ReplayEvents can read this same text without checks of its own.
    return Reader(text, replay).run(error, [](const ReplayEvent&) {});
}

namespace {

// The fields of a line of a checked text, split at its spaces.
std::size_t fieldsOf(std::string_view line, std::string_view* fields, std::size_t most) {
    std::size_t n = 0, from = 0;
    // One slot is held back for the rest of the line, so no more than `most` fields are written,
    // and the last would keep any spaces left in it. Slots past the returned count are not
    // touched.
    for (std::size_t at; n + 1 < most && (at = line.find(' ', from)) != std::string_view::npos; from = at + 1)
        fields[n++] = line.substr(from, at - from);
    fields[n++] = line.substr(from);
    return n;
}

// Relies on parseNumber having accepted these characters: it tests neither digits nor length, and
// an empty view gives 0.
uint64_t numberOf(std::string_view s) {
    uint64_t v = 0;
    for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
    return v;
}

}  // namespace

// Reads ahead to the first wanted event, so peek() is valid at once. Only a view of the text is
// kept.
ReplayEvents::ReplayEvents(const std::string& text, unsigned kinds) : text_(text), kinds_(kinds) { advance(); }

// The text was checked whole: each event line is decoded here without a second check, and a line
// of another kind is passed over by its first word alone.
void ReplayEvents::advance() {
    // Cleared first, so running out of lines leaves peek() returning nullptr. The event lives in
    // next_, so a pointer from an earlier peek() shows the new event after take().
    has_ = false;
    while (at_ < text_.size()) {
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view word = line.substr(0, line.find(' '));
        if (word == "end") {
            // Moves to the end of the text, so further calls find nothing and return at once.
            at_ = text_.size();
            return;
        }
        std::size_t kind = 0;
        while (kind < KIND_COUNT && word != KIND_WORDS[kind]) ++kind;
        // Each kind has its own bit: kinds of 6, binary 110, selects Key (1) and Tick (2). An
        // unknown word is ruled out before the shift.
        if (kind == KIND_COUNT || !(kinds_ >> kind & 1)) continue;  // the header, a comment, another kind
        // Five slots fit the longest event line, a tone: the word, the poll point and three
        // numbers.
        std::string_view f[5];
        fieldsOf(line, f, 5);
        next_ = ReplayEvent{};
        next_.kind = static_cast<ReplayEvent::Kind>(kind);
        next_.poll = numberOf(f[1]);
        switch (next_.kind) {
        case ReplayEvent::Check:
            next_.millis = numberOf(f[2]);
            // The result is ignored because the check pass already accepted this hash; the same
            // goes for the key name below.
            parseHash(f[3], next_.hash);
            break;
        case ReplayEvent::Key:
            keyPressForName(std::string(f[2]), next_.key);
            break;
        case ReplayEvent::Tone:
            // The casts to int lose nothing, since parseInt held all three numbers to INT_MAX
            // during the check.
            next_.frequency = static_cast<int>(numberOf(f[2]));
            next_.units = static_cast<int>(numberOf(f[3]));
            next_.silentUnits = static_cast<int>(numberOf(f[4]));
            break;
        case ReplayEvent::Wait:
            next_.count = numberOf(f[2]);
            break;
        case ReplayEvent::Tick:
            break;
        }
        has_ = true;
        return;
    }
}

}  // namespace platform
