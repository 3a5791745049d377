// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file rewritten line by line as the player changes settings in the game.
#include "platform/hosts/settings_writer.h"

#include <strings.h>

#include <cstdio>

#include "platform/hosts/run.h"
#include "platform/os/os.h"

namespace platform {

namespace {

// Saves settings changed during play into the settings file while leaving the rest of its text as
// it was. save() hands a snapshot to a background thread, whose write() compares it with the last
// settings known to be on file, reads the file again and swaps in only the lines that differ. The
// text work is done by free functions that touch no disk: changedLines turns two Settings into
// lines, and rewriteSettingsText merges these into the text. The mutex guards the waiting
// snapshot, the busy and stopping flags and the last problem; flush() waits for the thread to be
// idle, and takeProblem() collects a failure.
bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    // Needed before the substr below, which throws when its start is npos.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// No inputs give an empty text, which the line builders write as a binding with nothing after its
// "=".
template <class Input, class Name>
std::string listOf(const std::vector<Input>& inputs, Name name) {
    std::string text;
    for (const Input& input : inputs) text += (text.empty() ? "" : ", ") + name(input);
    return text;
}

bool isBindings(const SettingInfo& setting) {
    return setting.kind == SettingKind::HostKeys || setting.kind == SettingKind::PadInputs;
}

// A line of the file, split as the parser reads it.
struct FileLine {
    std::string raw;      // as it stands, without its line ending
    std::string ending;   // "\n", "\r\n" or "" for a last line without one
    std::string section;  // for a section line, its name
    std::string name;     // for a setting line, its name
    bool isSection = false;
};

// Joining raw and ending of every line gives back the input exactly, so lines nobody changes
// survive byte for byte. Comments, blanks and lines without a separator are kept with an empty
// name.
std::vector<FileLine> splitLines(const std::string& text) {
    std::vector<FileLine> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        FileLine line;
        line.raw = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end != std::string::npos) line.ending = "\n";
        if (!line.raw.empty() && line.raw.back() == '\r') {
            line.raw.pop_back();
            line.ending = "\r" + line.ending;
        }
        std::string content = trim(line.raw);
        // A UTF-8 byte order mark can stand only at the start of the text. It is skipped for
        // recognising the line but stays in raw, so it is written back.
        if (lines.empty() && content.rfind("\xEF\xBB\xBF", 0) == 0) content = trim(content.substr(3));
        if (!content.empty() && content[0] == '[' && content.find(']') != std::string::npos) {
            line.isSection = true;
            line.section = content.substr(1, content.find(']') - 1);
        } else if (!content.empty() && content[0] != ';' && content[0] != '#') {
            const std::size_t separator = content.find_first_of("=:");
            if (separator != std::string::npos) line.name = trim(content.substr(0, separator));
        }
        lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// `raw` with the value after its separator replaced, its spacing and inline comment kept.
std::string withValue(const std::string& raw, const std::string& value) {
    // The line must have a separator, as every line with a name from splitLines does. For "volume
    // = 50  ; loud" and the value 70, start is 9, the prefix is "volume = " and the comment is "
    // ; loud", giving "volume = 70  ; loud".
    std::size_t start = raw.find_first_of("=:") + 1;
    while (start < raw.size() && (raw[start] == ' ' || raw[start] == '\t')) ++start;
    std::string prefix = raw.substr(0, start);
    // An inline comment starts at a ';' after a blank, and keeps the blanks before it.
    std::string comment;
    for (std::size_t i = start; i < raw.size(); ++i)
        if (raw[i] == ';' && i > start && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
            std::size_t from = i;
            while (from > start && (raw[from - 1] == ' ' || raw[from - 1] == '\t')) --from;
            comment = raw.substr(from);
            break;
        }
    const bool hadValue = trim(raw.substr(start, raw.size() - start - comment.size())) != "";
    if (value.empty()) {
        while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.pop_back();
        return prefix + comment;
    }
    // "NAME=VALUE" stays close; "NAME =" gets the blank the game writes.
    if (!hadValue && prefix.back() != ' ' && prefix.back() != '\t') prefix += ' ';
    return prefix + value + comment;
}

std::string lineFor(const SettingLine& line) { return line.name + (line.value.empty() ? " =" : " = " + line.value); }

}  // namespace

// `binding` indexes the key and button lists, so it must be below BINDING_COUNT for those two
// kinds; the others ignore it.
std::string settingText(const Settings& settings, const SettingInfo& setting, int binding) {
    switch (setting.kind) {
    case SettingKind::Number:
        return std::to_string(settings.*setting.number);
    case SettingKind::YesNo:
        return settings.*setting.flag ? "yes" : "no";
    case SettingKind::Place:
        return formatWindowPlace(settings.*setting.place);
    case SettingKind::HostKeys:
        return listOf(settings.keys[binding], keyName);
    case SettingKind::PadInputs:
        return listOf(settings.buttons[binding], padInputName);
    }
    return "";
}

// A key that moves from LEFT to F5 changes both lists and so gives two lines. Both are needed:
// with only F5 written, the file would bind one key twice, which the parser refuses.
std::vector<SettingLine> changedLines(const Settings& before, const Settings& after) {
    std::vector<SettingLine> lines;
    for (const SettingInfo& setting : settingTable()) {
        if (!isBindings(setting)) {
            const std::string now = settingText(after, setting);
            if (now != settingText(before, setting)) lines.push_back({setting.section, setting.name, now});
            continue;
        }
        for (int b = 0; b < BINDING_COUNT; ++b) {
            const bool keys = setting.kind == SettingKind::HostKeys;
            // The lists compare in order, so the same keys in another order count as a change.
            if (keys ? before.keys[b] == after.keys[b] : before.buttons[b] == after.buttons[b]) continue;
            lines.push_back({setting.section, bindingName(static_cast<Binding>(b)), settingText(after, setting, b)});
        }
    }
    return lines;
}

std::string rewriteSettingsText(const std::string& text, const std::vector<SettingLine>& changes) {
    std::vector<FileLine> lines = splitLines(text);
    // A single CRLF anywhere makes the added lines end in CRLF; existing endings stay.
    const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<SettingLine> missing;
    for (const SettingLine& change : changes) {
        std::string section;
        bool done = false;
        for (FileLine& line : lines) {
            if (line.isSection) section = line.section;
            if (!line.isSection && !line.name.empty() && same(section, change.section) &&
                same(line.name, change.name)) {
                line.raw = withValue(line.raw, change.value);
                done = true;
                // Only the first match is changed, as the file may not name one setting twice.
                break;
            }
        }
        if (!done) missing.push_back(change);
    }
    for (const SettingLine& change : missing) {
        // After the last setting of the section's first block: blank lines and
        // comments after it go with whatever follows.
        std::size_t insertAt = lines.size();
        bool inSection = false, found = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].isSection) {
                // The next header ends the first block, so a later block of the same name is never
                // chosen.
                if (found && inSection) break;
                inSection = same(lines[i].section, change.section);
                if (inSection) found = true, insertAt = i + 1;
            } else if (inSection && !lines[i].name.empty()) {
                insertAt = i + 1;
            }
        }
        // Without this, a line added at the end would run on from an unterminated last line.
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
        FileLine added;
        added.raw = lineFor(change);
        // The name lets the next missing change of this section find this line and go after it,
        // which keeps the order of `changes`.
        added.name = change.name;
        added.ending = newline;
        if (!found) {
            if (!lines.empty()) lines.push_back(FileLine{"", newline, "", "", false});
            FileLine header;
            header.raw = "[" + change.section + "]";
            header.section = change.section;
            header.isSection = true;
            header.ending = newline;
            lines.push_back(header);
            insertAt = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added);
    }
    std::string out;
    for (const FileLine& line : lines) out += line.raw + line.ending;
    return out;
}

// `asRead` is the baseline for the first comparison. The thread may enter run() before the
// constructor ends, so the members it uses must be initialised before thread_.
SettingsWriter::SettingsWriter(std::string path, const Settings& asRead)
    : path_(std::move(path)), written_(asRead), thread_([this] { run(); }) {}

// A snapshot still waiting is written before join() returns, because run() leaves only once
// nothing is pending.
SettingsWriter::~SettingsWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SettingsWriter::save(const Settings& settings) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces a snapshot not yet taken, so quick changes in a row may cost one write. Nothing
        // is lost, since each snapshot holds all the settings.
        pending_ = settings;
    }
    wake_.notify_all();
}

void SettingsWriter::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Both tests are needed: pending_ is already empty while its snapshot is being written. A
    // failed write ends the wait too.
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

// Hands over the last failure and clears it, so each is reported once; empty when there is none. A
// later successful save does not clear it.
std::string SettingsWriter::takeProblem() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string problem;
    problem.swap(problem_);
    return problem;
}

void SettingsWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) return;  // stopping, with nothing left to save
        const Settings next = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        // The disk work runs unlocked so that save() need not wait for it. A snapshot arriving
        // meanwhile is found by the next wait.
        lock.unlock();
        std::string why;
        const bool ok = write(next, why);
        if (!ok) std::fprintf(stderr, "puffy_world: cannot save the settings in %s: %s\n", path_.c_str(), why.c_str());
        lock.lock();
        busy_ = false;
        if (!ok) problem_ = why;
        idle_.notify_all();
    }
}

bool SettingsWriter::write(const Settings& settings, std::string& why) {
    std::vector<SettingLine> lines = changedLines(written_, settings);
    // With nothing changed, the file is neither read nor created.
    if (lines.empty()) return true;
    std::string text;
    // The reader's bound: a file too big to be read for settings is not written into either.
    const os::FileRead read = os::readFile(path_, LONGEST_SETTINGS, text);
    // A file removed meanwhile is written afresh as the first run would have,
    // with every setting that is not at its default.
    if (read.outcome == os::FileRead::Missing) {
        text = defaultSettingsText();
        // The fresh text holds only defaults, so comparing with written_ would drop changes saved
        // before the file vanished.
        lines = changedLines(Settings(), settings);
    } else if (!read.ok()) {
        why = read.outcome == os::FileRead::TooBig ? "the file is too big" : read.why;
        return false;
    } else if (std::string notText; !looksLikeSettingsText(text, notText)) {
        // The reader took it for something else than settings: the player's own file, left as it is.
        why = "not a settings file: " + notText;
        return false;
    }
    os::SafeSave save;
    if (save.open(path_, why) != os::SafeSave::Open || !save.write(rewriteSettingsText(text, lines), why) ||
        !save.commit(why))
        return false;
    // Moves on only after the commit. After a failure the old baseline stays, so the next save
    // tries the same changes again.
    written_ = settings;
    return true;
}

}  // namespace platform
