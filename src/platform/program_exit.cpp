// Errors of the machine layer stop the program; main reports them.
#include "platform/program_exit.h"

#include <cstdint>
#include <cstdio>

#include "platform/sjis.h"

namespace platform {

void fail(const std::string& message) { throw ProgramError{message}; }

namespace {

// Enough to recognise the input, short enough for one line of a report.
constexpr std::size_t QUOTE_COLUMNS = 60;

// The input cut to QUOTE_COLUMNS columns; `cut` tells whether anything was left out.
std::string clipped(const std::string& text, bool& cut) {
    std::string out;
    std::size_t columns = 0;
    cut = false;
    for (std::size_t i = 0; i < text.size();) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        std::string piece;
        std::size_t bytes = 1;
        if (b >= 0x20 && b <= 0x7E) {
            piece.assign(1, text[i]);
        } else if (isSjisLeadByte(b) && i + 1 < text.size() &&
                   sjisCharToUnicode(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i + 1]))) >= 0) {
            piece = text.substr(i, 2);  // a full-width character: two columns
            bytes = 2;
        } else if (b >= 0x80 && !isSjisLeadByte(b) && sjisCharToUnicode(b) >= 0) {
            piece.assign(1, text[i]);  // half-width katakana
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            piece = escape;
        }
        if (columns + piece.size() > QUOTE_COLUMNS) {
            cut = true;
            break;
        }
        out += piece;
        columns += piece.size();
        i += bytes;
    }
    return out;
}

}  // namespace

std::string shownInput(const std::string& text) {
    bool cut = false;
    std::string shown = clipped(text, cut);
    return cut ? shown + "..." : shown;
}

std::string quotedInput(const std::string& text) {
    bool cut = false;
    std::string shown = clipped(text, cut);
    return '"' + shown + '"' + (cut ? "..." : "");
}

}  // namespace platform
