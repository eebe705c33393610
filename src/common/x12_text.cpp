#include "common/x12_text.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/text/latin_fold.h"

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
        // From 0xC0 the bytes are the code points U+00C0 to U+00FF.
        for (unsigned c = 0xC0; c <= 0xFF; ++c)
            if (const char* letters = text::latinLetterFold(c)) set(static_cast<unsigned char>(c), letters);
        return t;
    }();
    return table;
}

// Punctuation of Windows-1252's row 0x80 to 0x9F, by code point.
const char* punctuationFold(char32_t c) {
    switch (c) {
    case 0x201A: case 0x2018: case 0x2019: case 0x2039: case 0x203A: return "'";
    case 0x201E: case 0x201C: case 0x201D: return "\"";
    case 0x2026: return "...";
    case 0x2013: case 0x2014: return "-";
    default: return nullptr;
    }
}

// The next code point of well-formed UTF-8 at `i` (moving `i` on), or
// nullopt for a malformed sequence (moving `i` one byte on).
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int length = b < 0x80 ? 1 : b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return std::nullopt;
    }
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // The shortest form only (an overlong one could hide a separator).
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += static_cast<std::size_t>(length);
    return c;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Appends the folded form of one character; false when it has none.
bool appendFolded(std::string& out, char32_t c) {
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
    } else if (c == '\r' || c == '\n' || c == '\t') {
        out += ' ';
    } else if (c >= 0xA0 && c <= 0xFF) {
        const char* text = upperHalf()[c - 0x80];
        if (c == 0xDF && !out.empty() && out.back() >= 'A' && out.back() <= 'Z') text = "SS";
        if (*text == '\0') return false;
        out += text;
    } else if (const char* letters = text::latinLetterFold(c)) {
        out += letters;
    } else if (const char* mark = punctuationFold(c)) {
        out += mark;
    } else if (text::isCombiningMark(c) && !out.empty() && isAsciiLetter(out.back())) {
        // Decomposed text: the mark after its letter falls away.
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string toX12CharsetFromUtf8(std::string_view utf8, bool* lost) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::optional<char32_t> c = nextCodePoint(utf8, i);
        // Control characters other than line breaks and tabs go unmarked, as
        // from Windows-1252 text.
        if (c && *c != '\r' && *c != '\n' && *c != '\t' && (*c < 0x20 || *c == 0x7F || (*c >= 0x80 && *c < 0xA0)))
            continue;
        if ((!c || !appendFolded(out, *c)) && lost) *lost = true;
    }
    return out;
}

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

namespace {

bool isWellFormedUtf8WithLetters(std::string_view text) {
    bool high = false;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) high = true;
        if (!nextCodePoint(text, i)) return false;
    }
    return high;
}

void noteUnfoldable(FoldedValue& f, std::string_view character) {
    for (const std::string& known : f.unfoldable)
        if (known == character) return;
    f.unfoldable.emplace_back(character);
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

}  // namespace

FoldedValue foldX12Value(std::string_view value, bool utf8Allowed) {
    FoldedValue f;
    f.text.reserve(value.size());
    f.utf8 = utf8Allowed && isWellFormedUtf8WithLetters(value);
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t start = i;
        char32_t c;
        if (f.utf8) {
            c = *nextCodePoint(value, i);
        } else {
            c = static_cast<unsigned char>(value[i]);
            ++i;
        }
        if (c >= 0x20 && c < 0x7F) {
            f.text += static_cast<char>(c);
            continue;
        }
        const std::string_view character = value.substr(start, i - start);
        const std::size_t before = f.text.size();
        bool folded;
        if (c == '\r' || c == '\n' || c == '\t') {
            f.text += ' ';
            folded = true;
        } else if (f.utf8 ? isControl(c) : c < 0x80) {
            folded = false;
        } else if (!f.utf8) {
            // Windows-1252: the byte's own fold (0x80 to 0x9F are punctuation and letters there).
            const char* text = upperHalf()[c - 0x80];
            if (c == 0xDF && !f.text.empty() && f.text.back() >= 'A' && f.text.back() <= 'Z') text = "SS";
            folded = *text != '\0';
            f.text += text;
        } else {
            folded = appendFolded(f.text, c);
        }
        if (!folded) noteUnfoldable(f, character);
        else f.added.append(f.text, before, std::string::npos);
    }
    return f;
}

std::string describeX12Character(std::string_view character, bool utf8) {
    if (utf8 && character.size() > 1) {
        std::size_t at = 0;
        const std::optional<char32_t> c = nextCodePoint(character, at);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.value_or(0xFFFD)));
        return std::string("character ") + code;
    }
    const auto c = static_cast<unsigned char>(character.empty() ? '\0' : character.front());
    // Messages are Windows-1252 text like the values they name.
    if (c >= 0x80 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D && c != 0xA0 && c != 0xAD)
        return "\"" + std::string(1, static_cast<char>(c)) + "\" (character code " + std::to_string(c) + ")";
    return "character code " + std::to_string(c);
}

std::string describeX12Characters(const std::vector<std::string>& characters, bool utf8) {
    std::string out;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i > 0) out += i + 1 == characters.size() ? " and " : ", ";
        out += describeX12Character(characters[i], utf8);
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
