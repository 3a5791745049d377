// Script parsing, and the screenshot and text dump that scripts ask for.
#include "platform/hosts/script.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/display.h"
#include "platform/program_exit.h"
#include "platform/text_layer.h"

namespace platform {

namespace {

constexpr int64_t MICROS_PER_SECOND = 1000000;
constexpr int64_t LONGEST_WAIT_SECONDS = 100000000;  // keeps the sum of waits far from overflow

// "12", "0.25", ".5", "3." as whole microseconds, read digit by digit so that
// no binary fraction creeps in. false for anything else or below a microsecond.
bool parseSeconds(const std::string& s, int64_t& micros) {
    int64_t whole = 0, fraction = 0;
    int wholeDigits = 0, fractionDigits = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++wholeDigits) {
        whole = whole * 10 + (s[i] - '0');
        if (whole > LONGEST_WAIT_SECONDS) return false;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++fractionDigits) {
            if (fractionDigits >= 6) {
                if (s[i] != '0') return false;  // finer than a microsecond
                continue;
            }
            fraction = fraction * 10 + (s[i] - '0');
        }
    }
    if (i != s.size() || wholeDigits + fractionDigits == 0) return false;
    for (int d = std::min(fractionDigits, 6); d < 6; ++d) fraction *= 10;
    micros = whole * MICROS_PER_SECOND + fraction;
    return true;
}

std::string lineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

std::FILE* openOutput(const std::string& path, const char* what) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail(std::string("cannot write ") + what + " " + shownInput(path) + ": " + std::strerror(errno));
    return f;
}

}  // namespace

bool parseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error) {
    commands.clear();
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream words(raw);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        ScriptCommand command;
        command.line = number;
        std::string rest;
        std::getline(words >> std::ws, rest);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
        if (word == "wait") {
            command.kind = ScriptCommand::Wait;
            if (rest.empty() || !parseSeconds(rest, command.micros)) {
                error = lineError(number, "wait needs seconds such as 1 or 0.25, not " + quotedInput(rest));
                return false;
            }
        } else if (word == "press") {
            command.kind = ScriptCommand::Press;
            std::istringstream keys(rest);
            std::string name;
            while (keys >> name) {
                KeyPress press;
                if (!keyPressForName(name, press)) {
                    error = lineError(number, "unknown key " + quotedInput(name));
                    return false;
                }
                command.keys.push_back(press);
            }
            if (command.keys.empty()) {
                error = lineError(number, "press needs at least one key");
                return false;
            }
        } else if (word == "shot" || word == "text") {
            command.kind = word == "shot" ? ScriptCommand::Shot : ScriptCommand::Text;
            command.path = rest;
            if (rest.empty()) {
                error = lineError(number, word + " needs a file name");
                return false;
            }
        } else {
            error = lineError(number, "unknown command " + quotedInput(word));
            return false;
        }
        commands.push_back(std::move(command));
    }
    return true;
}

void writeScriptOutput(const ScriptCommand& command) {
    if (command.kind == ScriptCommand::Shot) writeScreenshotPng(command.path);
    if (command.kind == ScriptCommand::Text) writeTextDump(command.path);
}

void writeScreenshotPng(const std::string& path) {
    std::vector<uint32_t> frame;
    composeFrame(frame);
    std::vector<png_byte> rows(static_cast<size_t>(PAGE_DOTS) * 3);
    for (int i = 0; i < PAGE_DOTS; ++i) {
        uint32_t c = i < static_cast<int>(frame.size()) ? frame[i] : 0;
        rows[i * 3] = static_cast<png_byte>(c >> 16);
        rows[i * 3 + 1] = static_cast<png_byte>(c >> 8);
        rows[i * 3 + 2] = static_cast<png_byte>(c);
    }
    std::FILE* f = openOutput(path, "screenshot");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        fail("cannot write screenshot " + shownInput(path));
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) png_write_row(png, &rows[static_cast<size_t>(y) * SCREEN_WIDTH * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) fail("cannot write screenshot " + shownInput(path));
}

void writeTextDump(const std::string& path) {
    std::string text = textDumpUtf8();
    std::FILE* f = openOutput(path, "text dump");
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write text dump " + shownInput(path));
}

}  // namespace platform
