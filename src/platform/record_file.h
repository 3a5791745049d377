// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File channel 1: text lines of comma-separated fields, each written in a form
// that reads back as the same value. Output goes to a new
// file beside the target that replaces it only when the channel is closed, so
// an interrupted save never leaves a truncated file. Above the events.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <variant>

namespace platform {

using Field = std::variant<float, std::string>;

// A data file is a few hundred bytes; anything far bigger is refused unread.
constexpr std::size_t LONGEST_DATA_FILE = 256 * 1024;

void openForOutput(const std::string& name);
void openForInput(const std::string& name);
void writeRecordFields(std::initializer_list<Field> values);
void readField(float& value);
void readField(std::string& value);
bool atEndOfFile();
void closeAll();
// Drops an unfinished output file without touching the old one (program end).
void abandonOutput();
// closeAll without a poll point, for the machine's own resets.
void closeFile();

// Whether the file `name` is no longer the one this run last read or saved
// under that name (another copy of the program saved it meanwhile); false for
// a file this run never read, or one no longer there. Takes the
// lock of its folder, held until the next save closes or is dropped, so that
// nothing changes it between the answer and that save. No poll point.
bool fileChangedSinceRead(const std::string& name);
// The machine's reset: no file open, none remembered.
void forgetFiles();

}  // namespace platform
