// SPDX-License-Identifier: GPL-3.0-or-later
// The data files' hash of a replay's end line.
#include "platform/hosts/data_files_hash.h"

#include <string>

#include "platform/os/os.h"
#include "platform/replay_format.h"

namespace platform {

// FNV-1a over a header line and then the bytes of each file in fixed order, so an absent file also
// counts.
uint64_t dataFilesHash() {
    uint64_t hash = 0xCBF29CE484222325ull;
    auto add = [&hash](const std::string& bytes) {
        // Without the cast, bytes above 0x7F would sign-extend where char is signed and change the
        // hash.
        for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    };
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"}) {
        std::string bytes;
        const bool read = os::readFile(name, LONGEST_CARRIED_FILE, bytes).outcome == os::FileRead::Read;
        add(std::string(name) + (read ? " " + std::to_string(bytes.size()) + "\n" : " absent\n"));
        add(bytes);
    }
    return hash;
}

}  // namespace platform
