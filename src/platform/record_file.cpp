// File channel 1. Input files are read whole when opened (the data files are
// a few hundred bytes); output goes to "<name>.tmp" beside the file it
// replaces, is flushed to disk, and is renamed over that file when the channel
// closes.
#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/events.h"
#include "platform/host.h"
#include "platform/number_forms.h"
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
    std::FILE* out = nullptr;
    std::string tempName;
    std::string target;  // the file replaced: `name`, or what it links to
};

Channel channel;

std::string reason() { return std::strerror(errno); }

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
    if (channel.out) {
        std::fclose(channel.out);
        std::remove(channel.tempName.c_str());
    }
    channel = Channel{};
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save replaces. A data file that is a symbolic link is saved
// through it: its target gets the new contents and the link stays.
bool savedPath(const std::string& name, std::string& path) {
    path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0 || n == static_cast<ssize_t>(sizeof buf)) return false;
        std::string link(buf, static_cast<size_t>(n));
        path = link[0] == '/' || path.find('/') == std::string::npos ? link : folderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The rename is on disk only once the folder is: a save that returned must
// survive a power cut. A file system that cannot flush a folder is no error.
bool syncFolder(const std::string& path, std::string& why) {
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return true;
    const bool ok = ::fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS;
    if (!ok) why = reason();
    ::close(folder);
    return ok;
}

void commitOutput() {
    Channel c = channel;
    channel = Channel{};
    bool ok = std::fflush(c.out) == 0 && !std::ferror(c.out);
    std::string why = ok ? "" : reason();
    // On disk before it replaces the old file, so a crash leaves one or the other whole.
    if (ok && ::fsync(::fileno(c.out)) != 0) {
        ok = false;
        why = reason();
    }
    if (std::fclose(c.out) != 0 && ok) {
        ok = false;
        why = reason();
    }
    if (ok && std::rename(c.tempName.c_str(), c.target.c_str()) != 0) {
        ok = false;
        why = reason();
    }
    if (!ok) {
        std::remove(c.tempName.c_str());
        fail("cannot save " + c.name + ": " + why);
    }
    if (!syncFolder(c.target, why)) fail("cannot save " + c.name + ": " + why);
    host().fileSaved(c.name);
}

}  // namespace

void openForOutput(const std::string& name) {
    closeFile();
    std::string target;
    if (!savedPath(name, target)) fail("cannot save " + name + ": " + reason());
    const std::string temp = target + ".tmp";
    // A temporary file left by a save cut short goes; anything else by that name is named.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
        fail("cannot save " + name + ": " + shownInput(temp) + " is in the way: " + reason());
    // The new file keeps the old one's permissions; a first save gets the usual ones.
    struct stat old;
    const bool replaces = ::stat(target.c_str(), &old) == 0;
    const mode_t mode = replaces ? (old.st_mode & 07777) : 0666;
    // Never through a link or into a file that appeared meanwhile.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) fail("cannot create " + name + ": " + reason());
    std::FILE* f = nullptr;
    if ((replaces && ::fchmod(fd, mode) != 0) || !(f = ::fdopen(fd, "wb"))) {
        const std::string why = reason();
        ::close(fd);
        ::unlink(temp.c_str());
        fail("cannot create " + name + ": " + why);
    }
    channel.mode = Channel::Output;
    channel.name = name;
    channel.out = f;
    channel.tempName = temp;
    channel.target = target;
    pollEvents();
}

void openForInput(const std::string& name) {
    closeFile();
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) fail("file not found: " + name);
        fail("cannot open " + name + ": " + reason());
    }
    std::string data;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) fail("cannot read " + name + ": " + reason());
    channel.mode = Channel::Input;
    channel.name = name;
    channel.data = std::move(data);
    pollEvents();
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
            fail("cannot save " + name + ": the field " + quotedInput(form) + " cannot be written so that it reads back");
        }
        if (!first) line += ',';
        first = false;
        line += form;
    }
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), channel.out) != line.size()) {
        std::string name = channel.name, why = reason();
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
}

}  // namespace platform
