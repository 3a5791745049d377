#pragma once
// File channel 1: text lines of comma-separated fields, each written in a form
// that reads back as the same value. Output goes to a new
// file beside the target that replaces it only when the channel is closed, so
// an interrupted save never leaves a truncated file. Above the events.
#include <initializer_list>
#include <string>
#include <variant>

namespace platform {

using Field = std::variant<float, std::string>;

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

}  // namespace platform
