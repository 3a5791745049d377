// SPDX-License-Identifier: GPL-3.0-or-later
// A data file saved and read back under any name and with any contents: the
// save either refuses with a reason or the file reads back byte for byte,
// a second save replaces the first whole, and nothing but the file is left
// beside it (no temporary file of the save, however it ended).
#include <unistd.h>

#include <filesystem>

#include "fuzz_machine.h"
#include "platform/os/os.h"

namespace {

// A fresh folder for one input, removed with what is in it.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "puffy_fuzz_files_XXXXXX").string();
        if (!mkdtemp(pattern.data())) fuzz::broken("no temporary folder");
        path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

// One name in the folder, of the bytes a name may hold there.
std::string nameFrom(const uint8_t* data, size_t size) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
    std::string name;
    for (size_t i = 0; i < size; ++i) name += letters[data[i] % (sizeof letters - 1)];
    if (name.empty() || name == "." || name == "..") name = "PUFFY_W.DAT";
    return name;
}

bool save(const std::string& path, const std::string& bytes, std::string& why) {
    platform::os::SafeSave s;
    if (s.open(path, why) != platform::os::SafeSave::Open) return false;
    return s.write(bytes, why) && s.commit(why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t nameLength = data[0] % 16;
    if (size < 1 + nameLength) return 0;
    const std::string name = nameFrom(data + 1, nameLength);
    const std::string rest = fuzz::bytes(data + 1 + nameLength, size - 1 - nameLength);
    const std::string first = rest.substr(0, rest.size() / 2), second = rest.substr(rest.size() / 2);
    const Folder folder;
    const std::string path = (folder.path / name).string();
    for (const std::string* bytes : {&first, &second}) {
        std::string why;
        fuzz::require(save(path, *bytes, why), "a save into a folder of its own succeeds: " + why);
        std::string back;
        const platform::os::FileRead read = platform::os::readFile(path, 1 << 20, back);
        fuzz::require(read.ok(), "a saved file reads back: " + read.why);
        fuzz::require(back == *bytes, "the file reads back byte for byte, the second save replacing the first");
        size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            fuzz::require(entry.path().filename() == name, "nothing but the file beside it");
            ++entries;
        }
        fuzz::require(entries == 1, "the file is there");
    }
    return 0;
}
