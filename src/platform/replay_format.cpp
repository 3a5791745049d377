// Reading and writing the replay file's text.
#include "platform/replay_format.h"

#include <cstdio>

#include "platform/quoted_input.h"

namespace platform {

namespace {

constexpr const char* MAGIC = "PUFFY_WORLD replay";
const char* const KIND_WORDS[] = {"check", "key", "tick", "wait"};
const char* const END_HOWS[] = {"program", "error", "script", "closed"};
const char* const DATA_FILE_NAMES[] = {"PUFFY_S.DAT", "PUFFY_W.DAT"};

std::string hex16(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string escapeBytes(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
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

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits a line at single spaces; empty words (two spaces) are kept, so they fail as values.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ' ')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

bool parseNumber(const std::string& s, uint64_t& value) {
    if (s.empty() || s.size() > 19) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool parseHash(const std::string& s, uint64_t& value) {
    if (s.size() != 16) return false;
    value = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0 || (c >= 'A' && c <= 'F')) return false;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    return true;
}

bool oneOf(const std::string& word, const char* const* list, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (word == list[i]) return true;
    return false;
}

class Reader {
public:
    Reader(const std::string& text, Replay& replay) : text_(text), replay_(replay) {}

    bool run(std::string& error) {
        replay_ = Replay{};
        if (text_.empty()) return fail(error, 1, "the file is empty, not a PUFFY_WORLD replay");
        std::size_t pos = 0;
        for (int number = 1; pos < text_.size(); ++number) {
            std::size_t end = text_.find('\n', pos);
            const bool cut = end == std::string::npos;
            std::string line = text_.substr(pos, cut ? std::string::npos : end - pos);
            pos = cut ? text_.size() : end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (char c : line) {
                const unsigned char u = static_cast<unsigned char>(c);
                if (u < 0x20 || u > 0x7e) {
                    char what[48];
                    std::snprintf(what, sizeof what, "binary byte 0x%02X (a replay is plain text)", u);
                    return fail(error, number, what);
                }
            }
            if (!take(line, number, error)) return false;
        }
        if (stage_ != Stage::Done) return fail(error, lastLine_ + 1, "the file ends before its end line (cut short?)");
        return true;
    }

private:
    enum class Stage { Version, Host, Clock, Date, Files, Events, Done };

    const std::string& text_;
    Replay& replay_;
    Stage stage_ = Stage::Version;
    int lastLine_ = 0;
    bool inFile_ = false;
    uint64_t lastPoll_ = 0;
    int lastKind_ = 0;
    uint64_t lastMillis_ = 0;

    static bool fail(std::string& error, int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    bool take(const std::string& line, int number, std::string& error) {
        lastLine_ = number;
        if (stage_ == Stage::Version) return version(line, number, error);
        if (!line.empty() && line[0] == '#') return true;
        if (stage_ == Stage::Done) return fail(error, number, "nothing may follow the end line");
        if (line.empty()) return fail(error, number, "an empty line");
        const std::vector<std::string> w = words(line);
        const std::string& word = w[0];
        auto header = [&](Stage at, const char* name, auto&& value) {
            if (stage_ != at) return fail(error, number, std::string("\"") + name + "\" is out of place");
            if (w.size() != 2) return fail(error, number, std::string(name) + " needs one value");
            if (!value(w[1])) return false;
            stage_ = static_cast<Stage>(static_cast<int>(at) + 1);
            return true;
        };
        if (word == "host")
            return header(Stage::Host, "host", [&](const std::string& v) {
                if (v != "headless" && v != "window") return fail(error, number, "host must be headless or window");
                replay_.host = v;
                return true;
            });
        if (word == "clock")
            return header(Stage::Clock, "clock", [&](const std::string& v) {
                if (v != "virtual" && v != "real") return fail(error, number, "clock must be virtual or real");
                replay_.realClock = v == "real";
                return true;
            });
        if (word == "date")
            return header(Stage::Date, "date", [&](const std::string& v) {
                if (!validDate(v)) return fail(error, number, "date must be YYYY-MM-DD");
                replay_.date = v;
                return true;
            });
        if (word == "file") return file(w, number, error);
        if (word == "data") return data(line, number, error);
        if (word == "end") return finish(w, number, error);
        for (int k = 0; k < 4; ++k)
            if (word == KIND_WORDS[k]) return event(static_cast<ReplayEvent::Kind>(k), w, number, error);
        return fail(error, number, "unknown line " + quotedInput(word));
    }

    bool version(const std::string& line, int number, std::string& error) {
        const std::string magic = MAGIC;
        if (line.compare(0, magic.size() + 1, magic + " ") != 0)
            return fail(error, number,
                        "not a PUFFY_WORLD replay (its first line must be \"" + magic + " " +
                            std::to_string(REPLAY_VERSION) + "\")");
        uint64_t v = 0;
        if (!parseNumber(line.substr(magic.size() + 1), v) || v == 0)
            return fail(error, number, "the version must be a whole number");
        if (v > static_cast<uint64_t>(REPLAY_VERSION))
            return fail(error, number,
                        "replay version " + std::to_string(v) + " is newer than this program reads (" +
                            std::to_string(REPLAY_VERSION) + ")");
        if (v != static_cast<uint64_t>(REPLAY_VERSION))
            return fail(error, number, "replay version " + std::to_string(v) + " is not one this program reads");
        stage_ = Stage::Host;
        return true;
    }

    static bool validDate(const std::string& d) {
        if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (d[i] < '0' || d[i] > '9') return false;
        const int month = (d[5] - '0') * 10 + (d[6] - '0'), day = (d[8] - '0') * 10 + (d[9] - '0');
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    }

    bool file(const std::vector<std::string>& w, int number, std::string& error) {
        if (stage_ != Stage::Files) return fail(error, number, "\"file\" is out of place");
        if (w.size() != 2) return fail(error, number, "file needs one data file name");
        if (!oneOf(w[1], DATA_FILE_NAMES, 2))
            return fail(error, number,
                        quotedInput(w[1]) + " is not a data file of the game (PUFFY_S.DAT or PUFFY_W.DAT)");
        for (const ReplayFile& f : replay_.files)
            if (f.name == w[1]) return fail(error, number, w[1] + " is carried twice");
        replay_.files.push_back(ReplayFile{w[1], ""});
        inFile_ = true;
        return true;
    }

    bool data(const std::string& line, int number, std::string& error) {
        if (stage_ != Stage::Files || !inFile_) return fail(error, number, "\"data\" must follow a file line");
        if (line.size() < 6 || line[4] != ' ') return fail(error, number, "data needs the bytes after one space");
        std::string& bytes = replay_.files.back().bytes;
        for (std::size_t i = 5; i < line.size(); ++i) {
            if (line[i] == ' ') return fail(error, number, "a space in data must be written %20");
            if (line[i] != '%') {
                bytes += line[i];
            } else {
                const int hi = i + 2 < line.size() ? hexDigit(line[i + 1]) : -1;
                const int lo = hi >= 0 ? hexDigit(line[i + 2]) : -1;
                if (lo < 0) return fail(error, number, "% in data must be followed by two hex digits");
                bytes += static_cast<char>(hi << 4 | lo);
                i += 2;
            }
        }
        if (bytes.size() > LONGEST_CARRIED_FILE)
            return fail(error, number, "the data file is too long for one of the game");
        return true;
    }

    // Events come by poll point, and in their kind's order within one.
    bool inOrder(uint64_t poll, int kind, int number, std::string& error) {
        if (stage_ == Stage::Files) stage_ = Stage::Events;
        if (stage_ != Stage::Events) return fail(error, number, "an event before the header is complete");
        if (poll < lastPoll_ || (poll == lastPoll_ && kind < lastKind_))
            return fail(error, number,
                        "event out of order (poll point " + std::to_string(poll) + " after " +
                            std::to_string(lastPoll_) + ")");
        if (poll == lastPoll_ && kind == ReplayEvent::Wait && lastKind_ == ReplayEvent::Wait)
            return fail(error, number, "two tone waits at one poll point");
        lastPoll_ = poll;
        lastKind_ = kind;
        return true;
    }

    bool event(ReplayEvent::Kind kind, const std::vector<std::string>& w, int number, std::string& error) {
        static const std::size_t fields[] = {4, 3, 2, 3};
        static const char* const shapes[] = {"check needs a poll point, milliseconds and a 16-digit hash",
                                             "key needs a poll point and a key name", "tick needs a poll point",
                                             "wait needs a poll point and a count"};
        ReplayEvent e;
        e.kind = kind;
        if (w.size() != fields[kind] || !parseNumber(w[1], e.poll)) return fail(error, number, shapes[kind]);
        if (kind == ReplayEvent::Check) {
            if (!parseNumber(w[2], e.millis) || !parseHash(w[3], e.hash)) return fail(error, number, shapes[kind]);
            if (e.millis < lastMillis_) return fail(error, number, "check times must not go back");
            lastMillis_ = e.millis;
        }
        if (kind == ReplayEvent::Key && !keyPressForName(w[2], e.key))
            return fail(error, number, "unknown key " + quotedInput(w[2]));
        if (kind == ReplayEvent::Wait && !parseNumber(w[2], e.count)) return fail(error, number, shapes[kind]);
        if (!inOrder(e.poll, kind, number, error)) return false;
        replay_.events.push_back(e);
        return true;
    }

    bool finish(const std::vector<std::string>& w, int number, std::string& error) {
        if (stage_ == Stage::Files) stage_ = Stage::Events;
        if (stage_ != Stage::Events) return fail(error, number, "the end line before the header is complete");
        ReplayEnd& end = replay_.end;
        if (w.size() != 6 || !parseNumber(w[1], end.poll) || !oneOf(w[2], END_HOWS, 4) ||
            !parseHash(w[3], end.picture) || !parseNumber(w[4], end.toneCount) || !parseHash(w[5], end.tones))
            return fail(error, number,
                        "end needs a poll point, how the run ended (program, error, script or closed), "
                        "a picture hash, a tone count and a tone hash");
        if (end.poll < lastPoll_) return fail(error, number, "the end comes before the last event");
        end.how = w[2];
        stage_ = Stage::Done;
        return true;
    }
};

}  // namespace

std::string formatReplay(const Replay& replay) {
    std::string out = std::string(MAGIC) + " " + std::to_string(REPLAY_VERSION) + "\n";
    out += "host " + replay.host + "\n";
    out += std::string("clock ") + (replay.realClock ? "real" : "virtual") + "\n";
    out += "date " + replay.date + "\n";
    for (const ReplayFile& f : replay.files) {
        out += "file " + f.name + "\n";
        // One data line for each line of the file, so a changed entry shows as one changed line.
        for (std::size_t pos = 0; pos < f.bytes.size();) {
            std::size_t next = f.bytes.find('\n', pos);
            next = next == std::string::npos ? f.bytes.size() : next + 1;
            out += "data " + escapeBytes(f.bytes.substr(pos, next - pos)) + "\n";
            pos = next;
        }
    }
    for (const ReplayEvent& e : replay.events) {
        out += KIND_WORDS[e.kind];
        out += " " + std::to_string(e.poll);
        if (e.kind == ReplayEvent::Check) out += " " + std::to_string(e.millis) + " " + hex16(e.hash);
        if (e.kind == ReplayEvent::Key) out += " " + keyNameOf(e.key);
        if (e.kind == ReplayEvent::Wait) out += " " + std::to_string(e.count);
        out += "\n";
    }
    const ReplayEnd& end = replay.end;
    out += "end " + std::to_string(end.poll) + " " + end.how + " " + hex16(end.picture) + " " +
           std::to_string(end.toneCount) + " " + hex16(end.tones) + "\n";
    return out;
}

bool parseReplay(const std::string& text, Replay& replay, std::string& error) {
    return Reader(text, replay).run(error);
}

}  // namespace platform
