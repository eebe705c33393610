#include "common/x12_text.h"

#include <array>

namespace qm::common {
namespace {

// What each Windows-1252 byte from 0x80 up becomes: its letter without the
// accent, or nothing.
const std::array<const char*, 128>& upperHalf() {
    static const std::array<const char*, 128> table = [] {
        std::array<const char*, 128> t{};
        t.fill("");
        const auto set = [&t](unsigned char code, const char* text) { t[code - 0x80] = text; };
        set(0x8A, "S"); set(0x8C, "OE"); set(0x8E, "Z");
        set(0x9A, "s"); set(0x9C, "oe"); set(0x9E, "z"); set(0x9F, "Y");
        set(0x82, "'"); set(0x84, "\""); set(0x85, "..."); set(0x8B, "'"); set(0x91, "'"); set(0x92, "'");
        set(0x93, "\""); set(0x94, "\""); set(0x96, "-"); set(0x97, "-"); set(0x9B, "'");
        set(0xA0, " ");
        for (unsigned char c = 0xC0; c <= 0xC5; ++c) set(c, "A");
        set(0xC6, "AE"); set(0xC7, "C");
        for (unsigned char c = 0xC8; c <= 0xCB; ++c) set(c, "E");
        for (unsigned char c = 0xCC; c <= 0xCF; ++c) set(c, "I");
        set(0xD0, "D"); set(0xD1, "N");
        for (unsigned char c = 0xD2; c <= 0xD6; ++c) set(c, "O");
        set(0xD8, "O");
        for (unsigned char c = 0xD9; c <= 0xDC; ++c) set(c, "U");
        set(0xDD, "Y"); set(0xDF, "ss");
        for (unsigned char c = 0xE0; c <= 0xE5; ++c) set(c, "a");
        set(0xE6, "ae"); set(0xE7, "c");
        for (unsigned char c = 0xE8; c <= 0xEB; ++c) set(c, "e");
        for (unsigned char c = 0xEC; c <= 0xEF; ++c) set(c, "i");
        set(0xF0, "d"); set(0xF1, "n");
        for (unsigned char c = 0xF2; c <= 0xF6; ++c) set(c, "o");
        set(0xF8, "o");
        for (unsigned char c = 0xF9; c <= 0xFC; ++c) set(c, "u");
        set(0xFD, "y"); set(0xFF, "y");
        return t;
    }();
    return table;
}

}  // namespace

std::string toX12Charset(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (char ch : cp1252) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            out += ' ';
        } else if (c >= 0x80) {
            const char* text = upperHalf()[c - 0x80];
            // Capitals keep their case: "ß" in a capitalised name is "SS".
            if (c == 0xDF && !out.empty() && out.back() >= 'A' && out.back() <= 'Z') text = "SS";
            out += text;
        }
    }
    return out;
}

bool holdsX12Separator(std::string_view value, std::string_view extra) {
    return !x12SeparatorsIn(value, extra).empty();
}

std::string x12SeparatorsIn(std::string_view value, std::string_view extra) {
    std::string found;
    for (char c : value) {
        const bool separator = kStandardX12Separators.find(c) != std::string_view::npos ||
                               (c != '\0' && extra.find(c) != std::string_view::npos);
        if (separator && found.find(c) == std::string::npos) found += c;
    }
    return found;
}

}  // namespace qm::common
