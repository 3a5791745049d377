// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh machine for in-process tests: a headless host, every platform service
// back at its start state, the game's variables cleared, and the program's
// current folder a new temporary folder holding the shipped data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/machine.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "shared/state.h"

// The message of the error with which `call` stops the program; when it does
// not stop it, a test failure and "(no error)".
inline std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::ProgramError& e) {
        return e.message;
    }
    ADD_FAILURE() << "no error";
    return "(no error)";
}

class MachineFixture : public ::testing::Test {
protected:
    platform::HeadlessHost host{"2026-12-21"};
    std::filesystem::path oldDir;
    std::filesystem::path dir;

    void SetUp() override {
        oldDir = std::filesystem::current_path();
        std::string why;
        dir = platform::os::makeTemporaryFolder("puffy_test_", why);
        ASSERT_FALSE(dir.empty()) << why;
        for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
            std::filesystem::copy_file(std::filesystem::path(PUFFY_SOURCE_DIR) / "data" / name, dir / name);
        std::filesystem::current_path(dir);
        platform::setHost(&host);
        platform::resetMachine();
        game::clearVariables();
    }

    void TearDown() override {
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
        platform::setHost(nullptr);
    }

    // Runs `body` until it returns or the program ends; true when it ended
    // (ProgramEnd), with its status in `status`.
    bool runToEnd(const std::function<void()>& body, int* status = nullptr) {
        try {
            body();
        } catch (const platform::ProgramEnd& end) {
            if (status) *status = end.status;
            return true;
        }
        return false;
    }

    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& bytes) const;
};

inline std::string MachineFixture::readFile(const std::string& name) const {
    std::string out;
    if (FILE* f = std::fopen((dir / name).string().c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

inline void MachineFixture::writeFile(const std::string& name, const std::string& bytes) const {
    FILE* f = std::fopen((dir / name).string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
