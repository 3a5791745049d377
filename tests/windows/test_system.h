// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests ask of the system beyond the system layer, on Windows (CMake
// puts this folder or tests/posix on the tests' include path): the real
// executable run as a child process, its words read as a POSIX shell reads
// them so that a test's command line is the same everywhere, and this
// process's environment.
#include <windows.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/os.h"

namespace test_system {

// `text` split into words as a shell splits them: at spaces, '...' and "..." kept whole.
inline std::vector<std::string> shellWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const size_t end = text.find(c, i + 1);
            word += text.substr(i + 1, (end == std::string::npos ? text.size() : end) - i - 1);
            i = end == std::string::npos ? text.size() : end;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// One word of a command line as the C library's start-up code reads it back.
inline std::wstring quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct Child {
    HANDLE process = nullptr;
};

inline Child startIn(const std::string& folder, const std::vector<std::string>& arguments, const std::string& output) {
    std::wstring line = quoted(platform::os::pathOf(PUFFY_WORLD_EXE).wstring());
    for (const std::string& a : arguments) line += L" " + quoted(platform::os::pathOf(a).wstring());
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE out = ::CreateFileW(platform::os::pathOf(output).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                    0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = startup.hStdError = out;
    PROCESS_INFORMATION started{};
    const std::wstring where = platform::os::pathOf(folder).wstring();
    Child child;
    if (out != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                         where.empty() ? nullptr : where.c_str(), &startup, &started)) {
        ::CloseHandle(started.hThread);
        child.process = started.hProcess;
    }
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    return child;
}

// Starts the program with `arguments`, what it prints and reports into `output`.
inline Child start(const std::vector<std::string>& arguments, const std::string& output) {
    return startIn("", arguments, output);
}

// Whether it started at all.
inline bool started(Child child) { return child.process != nullptr; }

// Its exit status once it ended, or -1 when it could not be started.
inline int statusOf(Child child) {
    if (!child.process) return -1;
    ::WaitForSingleObject(child.process, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(child.process, &status);
    ::CloseHandle(child.process);
    return static_cast<int>(status);
}

// Runs the program with `arguments` (as a shell reads them) in `folder`, what
// it prints and reports into `output`; its exit status, or -1 when it did not start.
inline int runIn(const std::string& folder, const std::string& arguments, const std::string& output) {
    return statusOf(startIn(folder, shellWords(arguments), output));
}

// Sets the environment variable `name` for this process and the programs it starts.
inline void setVariable(const char* name, const char* value) {
    ::_wputenv_s(platform::os::pathOf(name).c_str(), platform::os::pathOf(value).c_str());
}
inline void unsetVariable(const char* name) { ::_wputenv_s(platform::os::pathOf(name).c_str(), L""); }

}  // namespace test_system
