// SPDX-License-Identifier: GPL-3.0-or-later
// The field reader behind both data files, on arbitrary file contents read as
// records of a layout chosen by the first two bytes (the best-players table
// is number, number, string, string; the speed file three numbers). Whatever
// the reader accepts must save and read back as the same values: strings
// byte for byte, numbers exactly.
#include <unistd.h>

#include <filesystem>
#include <variant>
#include <vector>

#include "fuzz_machine.h"
#include "platform/record_file.h"
#include "platform/text_layer.h"

namespace {

using platform::Field;
using Record = std::vector<Field>;

constexpr size_t MOST_RECORDS = 64;

// A fresh temporary folder for one input, removed with everything in it when
// the input is done (libFuzzer ends without running exit handlers, so a folder
// kept for the whole run would be left behind).
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "puffy_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data())) fuzz::broken("no temporary folder");
        path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fuzz::broken("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Records of the layout (true = a string field) up to the end of the file.
std::vector<Record> readRecords(const std::string& path, const std::vector<bool>& layout) {
    std::vector<Record> records;
    platform::openForInput(path);
    while (!platform::atEndOfFile() && records.size() < MOST_RECORDS) {
        Record record;
        for (bool isString : layout) {
            if (isString) {
                std::string s;
                platform::readField(s);
                record.emplace_back(s);
            } else {
                float v = 0;
                platform::readField(v);
                record.emplace_back(v);
            }
        }
        records.push_back(std::move(record));
    }
    platform::closeAll();
    return records;
}

// One line, written as the game writes its records: all fields in one call.
void writeRecord(const Record& r) {
    switch (r.size()) {
    case 1:
        return platform::writeRecordFields({r[0]});
    case 2:
        return platform::writeRecordFields({r[0], r[1]});
    case 3:
        return platform::writeRecordFields({r[0], r[1], r[2]});
    case 4:
        return platform::writeRecordFields({r[0], r[1], r[2], r[3]});
    case 5:
        return platform::writeRecordFields({r[0], r[1], r[2], r[3], r[4]});
    default:
        fuzz::broken("no layout of " + std::to_string(r.size()) + " fields");
    }
}

bool same(const Field& a, const Field& b) {
    if (a.index() != b.index()) return false;
    if (const float* v = std::get_if<float>(&a)) return *v == std::get<float>(b);
    return std::get<std::string>(a) == std::get<std::string>(b);
}

std::string shown(const Field& f) {
    if (const float* v = std::get_if<float>(&f)) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(*v));
        return std::string("number ") + digits;
    }
    return "string \"" + std::get<std::string>(f) + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<bool> layout;
    for (int i = 0, n = data[0] % 5 + 1; i < n; ++i) layout.push_back(data[1] >> i & 1);
    const Folder folder;
    const std::string path = (folder.path / "RECORDS.DAT").string();
    writeFile(path, fuzz::bytes(data + 2, size - 2));

    fuzz::freshMachine();
    std::vector<Record> first;
    try {
        first = readRecords(path, layout);
    } catch (const platform::ProgramError&) {
        return 0;  // refused on load: nothing is written
    }
    if (first.empty()) return 0;

    std::vector<Record> second;
    try {
        platform::openForOutput(path);
        for (const Record& r : first) writeRecord(r);
        platform::closeAll();
        second = readRecords(path, layout);
    } catch (const platform::ProgramError& e) {
        fuzz::broken("a file the reader accepted, once saved, is refused: " + e.message);
    }
    fuzz::require(second.size() == first.size(), "the saved file holds as many records as were read");
    for (size_t r = 0; r < first.size(); ++r)
        for (size_t f = 0; f < layout.size(); ++f)
            if (!same(first[r][f], second[r][f]))
                fuzz::broken("record " + std::to_string(r + 1) + " field " + std::to_string(f + 1) + ": read " +
                             shown(first[r][f]) + ", saved and read back " + shown(second[r][f]));
    return 0;
}
