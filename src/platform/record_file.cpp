// SPDX-License-Identifier: GPL-3.0-or-later
// File channel 1. Input files are read whole when opened (the data files are
// a few hundred bytes, and bounded far above that); output is a safe save of
// the system layer, which replaces the old file only when the channel closes.
// The channel remembers which file it last read or wrote under each name, so
// that a save can tell when another copy of the program has changed it.
#include "platform/record_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/host.h"
#include "platform/number_forms.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"

namespace platform {

namespace {

constexpr char END_OF_FILE_MARK = 0x1a;  // old editors end text files with it

struct Channel {
    enum Mode { Closed, Input, Output } mode = Closed;
    std::string name;
    // Input
    std::string data;
    size_t pos = 0;
    // Output
    os::SafeSave save;
};

Channel channel;

// The file last read or saved under each name this run, and the lock held
// from a look at whether one changed to the end of the save that follows.
std::vector<std::pair<std::string, os::FileIdentity>> known;
os::FolderLock changeLock;

const os::FileIdentity* knownFile(const std::string& name) {
    for (const auto& [n, identity] : known)
        if (n == name) return &identity;
    return nullptr;
}

void remember(const std::string& name, const os::FileIdentity& identity) {
    for (auto& [n, id] : known)
        if (n == name) {
            id = identity;
            return;
        }
    known.emplace_back(name, identity);
}

bool atEnd() { return channel.pos >= channel.data.size() || channel.data[channel.pos] == END_OF_FILE_MARK; }

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

void requireInput() {
    if (channel.mode != Channel::Input) fail("file not open for input");
}

// Past the spaces, tabs and line ends at the read position.
void passBlanks() {
    while (!atEnd() && (channel.data[channel.pos] == ' ' || channel.data[channel.pos] == '\t' ||
                        isLineEnd(channel.data[channel.pos])))
        ++channel.pos;
}

// Spaces and line ends before a field.
void skipBlanks() {
    passBlanks();
    if (atEnd()) fail("input past end of " + channel.name);
}

// The comma or the line end that closes a field.
void consumeSeparator() {
    while (!atEnd() && channel.data[channel.pos] == ' ') ++channel.pos;
    if (atEnd()) return;
    char c = channel.data[channel.pos];
    if (c == ',') {
        ++channel.pos;
    } else if (c == '\r') {
        ++channel.pos;
        if (!atEnd() && channel.data[channel.pos] == '\n') ++channel.pos;
    } else if (c == '\n') {
        ++channel.pos;
    }
}

// The raw text of an unquoted field: up to the next comma or line end, trailing spaces dropped.
std::string unquotedField() {
    size_t start = channel.pos;
    while (!atEnd() && channel.data[channel.pos] != ',' && !isLineEnd(channel.data[channel.pos])) ++channel.pos;
    size_t end = channel.pos;
    while (end > start && (channel.data[end - 1] == ' ' || channel.data[end - 1] == '\t')) --end;
    std::string field = channel.data.substr(start, end - start);
    consumeSeparator();
    return field;
}

// Sign, digits with at most one point, an optional exponent; at least one digit.
bool isNumber(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        int expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// A string goes between quotes unless it holds a character that would end
// them; then bare, as a bare field read from a file may hold a quote.
bool readsBackQuoted(const std::string& s) { return s.find_first_of("\"\r\n\x1a") == std::string::npos; }

bool readsBackBare(const std::string& s) {
    if (s.empty() || s.find_first_of(",\r\n\x1a") != std::string::npos) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return s.front() != '"' && !blank(s.front()) && !blank(s.back());
}

// The field as written, or false when no form of it would read back the same.
bool fieldForm(const Field& v, std::string& out) {
    if (const float* number = std::get_if<float>(&v)) {
        out = numberExactForm(*number);
        return std::isfinite(*number);
    }
    const std::string& text = std::get<std::string>(v);
    if (readsBackQuoted(text)) {
        out = '"' + text + '"';
        return true;
    }
    out = text;
    return readsBackBare(text);
}

void dropOutput() {
    channel.save.abandon();
    channel = Channel{};
    changeLock.unlock();
}

void commitOutput() {
    Channel c = std::move(channel);
    channel = Channel{};
    std::string why;
    const bool saved = c.save.commit(why);
    changeLock.unlock();
    if (!saved) fail("cannot save " + c.name + ": " + why);
    remember(c.name, c.save.saved());
    host().fileSaved(c.name);
}

[[noreturn]] void refuseOpen(const std::string& name, os::SafeSave::Opened opened, const std::string& why,
                             const std::string& tempPath) {
    switch (opened) {
    case os::SafeSave::InTheWay:
        // A temporary file left by a save cut short goes; anything else by that name is named.
        fail("cannot save " + name + ": " + shownInput(tempPath) + " is in the way: " + why);
    case os::SafeSave::CannotCreate:
        fail("cannot create " + name + ": " + why);
    default:
        fail("cannot save " + name + ": " + why);
    }
}

}  // namespace

void openForOutput(const std::string& name) {
    closeFile();
    std::string why;
    const os::SafeSave::Opened opened = channel.save.open(name, why);
    if (opened != os::SafeSave::Open) {
        const std::string temp = channel.save.tempPath();
        changeLock.unlock();
        refuseOpen(name, opened, why, temp);
    }
    // A link changed since the file was read would have the save land elsewhere.
    const os::FileIdentity* read = knownFile(name);
    if (read && !read->samePlace(channel.save.replacing())) {
        dropOutput();
        fail("cannot save " + name +
             ": it now leads to another file than the one read from it (a link changed?); "
             "nothing was saved");
    }
    channel.mode = Channel::Output;
    channel.name = name;
    pollEvents();
}

void openForInput(const std::string& name) {
    closeFile();
    std::string data;
    const os::FileRead read = os::readFile(name, LONGEST_DATA_FILE, data, os::Links::Trusted);
    switch (read.outcome) {
    case os::FileRead::Read:
        break;
    case os::FileRead::Missing:
        fail("file not found: " + name);
    case os::FileRead::CannotOpen:
        fail("cannot open " + name + ": " + read.why);
    case os::FileRead::TooBig:
        fail("cannot read " + name + ": at " + std::to_string(read.size) +
             " bytes or more it is too big for a data "
             "file (at most " +
             std::to_string(LONGEST_DATA_FILE) + ")");
    case os::FileRead::NotRegular:
        fail("cannot read " + name + ": it is " + read.why + ", not a data file");
    default:
        fail("cannot read " + name + ": " + read.why);
    }
    remember(name, read.identity);
    channel.mode = Channel::Input;
    channel.name = name;
    channel.data = std::move(data);
    pollEvents();
}

bool fileChangedSinceRead(const std::string& name) {
    std::string why;
    if (!changeLock.lock(name, why)) fail("cannot save " + name + ": " + why);
    const os::FileIdentity* read = knownFile(name);
    if (!read) return false;
    // A file removed meanwhile holds nothing to merge: the save makes it again, as it always did.
    os::FileIdentity now;
    if (!os::identifyFile(name, now, why) || !now.exists) return false;
    return !(now == *read);
}

void forgetFiles() {
    abandonOutput();
    closeFile();
    changeLock.unlock();
    known.clear();
}

void writeRecordFields(std::initializer_list<Field> values) {
    if (channel.mode != Channel::Output) fail("file not open for output");
    std::string line;
    bool first = true;
    for (const Field& v : values) {
        std::string form;
        if (!fieldForm(v, form)) {
            // Written, it would be a file that no later read accepts: the old one stays.
            std::string name = channel.name;
            dropOutput();
            fail("cannot save " + name + ": the field " + quotedInput(form) +
                 " cannot be written so that it reads back");
        }
        if (!first) line += ',';
        first = false;
        line += form;
    }
    line += "\r\n";
    if (std::string why; !channel.save.write(line, why)) {
        std::string name = channel.name;
        dropOutput();
        fail("cannot save " + name + ": " + why);
    }
    pollEvents();
}

void readField(float& value) {
    requireInput();
    skipBlanks();
    std::string field = unquotedField();
    if (!isNumber(field)) fail("not a number in " + channel.name + ": " + quotedInput(field));
    value = std::strtof(field.c_str(), nullptr);
    // Beyond single precision: kept, it would be saved as a word that no read takes back.
    if (std::isinf(value))
        fail("not a number in " + channel.name + ": " + quotedInput(field) + " is too big for single precision");
    pollEvents();
}

void readField(std::string& value) {
    requireInput();
    skipBlanks();
    if (channel.data[channel.pos] == '"') {
        size_t start = ++channel.pos;
        while (!atEnd() && channel.data[channel.pos] != '"' && !isLineEnd(channel.data[channel.pos])) ++channel.pos;
        value = channel.data.substr(start, channel.pos - start);
        if (!atEnd() && channel.data[channel.pos] == '"') ++channel.pos;
        consumeSeparator();
    } else {
        value = unquotedField();
    }
    pollEvents();
}

bool atEndOfFile() {
    requireInput();
    // Only blanks left (a hand-edited file's last empty line) holds no more fields:
    // that counts as the end, so a read-until-end loop does not run past it.
    size_t rest = channel.pos;
    passBlanks();
    bool end = atEnd();
    channel.pos = rest;
    pollEvents();
    return end;
}

void closeAll() {
    closeFile();
    pollEvents();
}

void closeFile() {
    if (channel.mode == Channel::Output)
        commitOutput();
    else
        channel = Channel{};
}

void abandonOutput() {
    if (channel.mode == Channel::Output) dropOutput();
    changeLock.unlock();
}

}  // namespace platform
