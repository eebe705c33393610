#include "common/x12_text.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "common/routines.h"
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
        set(0x83, "f");  // the florin, a small f with a hook, as its UTF-8 letter folds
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

// Punctuation of Windows-1252's row 0x80 to 0x9F, by code point, and the
// hyphens and apostrophes names are written with beside them (the
// non-breaking hyphen, the okina of Hawaiian names and addresses).
const char* punctuationFold(char32_t c) {
    switch (c) {
    case 0x201A: case 0x2018: case 0x2019: case 0x2039: case 0x203A: return "'";
    case 0x02BB: case 0x02BC: return "'";
    case 0x201E: case 0x201C: case 0x201D: return "\"";
    case 0x2026: return "...";
    case 0x2013: case 0x2014: return "-";
    case 0x2010: case 0x2011: case 0x2012: return "-";
    default: return nullptr;
    }
}

// Windows-1252's row 0x80 to 0x9F by code point (0 for its five holes).
constexpr char32_t kWindows1252Row8[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a code point, or -1 when it has none.
int windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kWindows1252Row8[i] == c && c != 0) return 0x80 + i;
    return -1;
}

// The Latin ligatures of the alphabetic presentation forms (U+FB00 to U+FB06).
const char* ligatureFold(char32_t c) {
    switch (c) {
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0xFB05: case 0xFB06: return "st";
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

// True when a letter that folds to more than one ("ß", a ligature) is
// written small after the text folded so far: only inside a word written
// small. After a capital, a digit, a blank or at the start it is written in
// capitals, as the values of a claim file are.
bool smallAfter(const std::string& before) { return !before.empty() && before.back() >= 'a' && before.back() <= 'z'; }

// The fold of a Windows-1252 byte of the upper half ("" when it has none),
// after the text folded so far: "ß" is "SS" unless it follows a small letter.
const char* windows1252Fold(const std::string& before, unsigned c) {
    if (c == 0xDF && !smallAfter(before)) return "SS";
    return upperHalf()[c - 0x80];
}

// Appends the folded form of one character; false when it has none.
bool appendFolded(std::string& out, char32_t c) {
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
    } else if (c == '\r' || c == '\n' || c == '\t') {
        out += ' ';
    } else if (c >= 0xA0 && c <= 0xFF) {
        const char* text = windows1252Fold(out, c);
        if (*text == '\0') return false;
        out += text;
    } else if (const char* letters = text::latinLetterFold(c)) {
        out += letters;
    } else if (const char* mark = punctuationFold(c)) {
        out += mark;
    } else if (const char* ligature = ligatureFold(c)) {
        const bool capital = !smallAfter(out);
        for (const char* l = ligature; *l; ++l) out += capital ? static_cast<char>(*l - 'a' + 'A') : *l;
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
            out += windows1252Fold(out, c);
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

std::string describeX12Character(std::string_view character, bool utf8) {
    if (utf8 && character.size() > 1) {
        std::size_t at = 0;
        const std::optional<char32_t> c = nextCodePoint(character, at);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.value_or(0xFFFD)));
        // The letter itself where the message's character set holds it.
        if (c) {
            const int shown = windows1252Byte(*c);
            if (shown >= 0xA1 || (shown >= 0x80 && shown != 0xAD && shown != 0xA0))
                return "\"" + std::string(1, static_cast<char>(shown)) + "\" (" + code + ")";
        }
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

// ---------------------------------------------------------------------------
// The encoding of a file, and each value read as its file reads it
// ---------------------------------------------------------------------------

namespace {

// The length of the well-formed multi-byte UTF-8 sequence at `i`, or 0.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) return 0;
    std::size_t at = i;
    if (!nextCodePoint(text, at)) return 0;
    return at - i;
}

bool isWindows1252Punctuation(unsigned char b) {
    switch (b) {
    case 0x82: case 0x84: case 0x85: case 0x8B: case 0x91: case 0x92: case 0x93: case 0x94:
    case 0x96: case 0x97: case 0x9B: case 0xA0:
        return true;
    default:
        return false;
    }
}

// The letters of Windows-1252's rows 0x80 and 0x90 (Š, Œ, Ž, š, œ, ž, Ÿ).
bool isWindows1252RowLetter(unsigned char b) {
    return b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F;
}

// A sequence that reads as natural Windows-1252 too: a capital other than
// "Â" and "Ã" (whose pairs are what UTF-8 letters look like there), or a
// small letter, followed by dashes, curly quotes, an ellipsis or a no-break
// space only, or (two letters side by side) by one of Š, Œ, Ž, š, œ, ž, Ÿ
// ("PÄŠKA", "MÅžE").
bool readsAsWindows1252Too(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence.front());
    const bool letter = sequence.size() == 2 ? (lead >= 0xC4 && lead <= 0xDE && lead != 0xD7) : lead >= 0xE0;
    if (!letter) return false;
    if (sequence.size() == 2 && isWindows1252RowLetter(static_cast<unsigned char>(sequence[1]))) return true;
    for (std::size_t k = 1; k < sequence.size(); ++k)
        if (!isWindows1252Punctuation(static_cast<unsigned char>(sequence[k]))) return false;
    return true;
}

bool hasHighByte(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (!nextCodePoint(text, i)) return false;
    return true;
}

// How one value's bytes are taken, character by character.
enum class Reading {
    Windows1252,  // every byte a character
    Utf8,         // every sequence a character (the value is well formed)
    Mixed,        // sequences only UTF-8 explains as characters, every other byte a character
};

// The next character of `value` at `i` under `reading`: its bytes' length
// and its code point (a Windows-1252 byte as its code point in that set).
struct Character {
    std::size_t length;
    char32_t code;
    bool utf8;  // a multi-byte UTF-8 sequence
};
Character characterAt(std::string_view value, std::size_t i, Reading reading) {
    const auto b = static_cast<unsigned char>(value[i]);
    if (b >= 0x80 && reading != Reading::Windows1252) {
        const std::size_t n = sequenceAt(value, i);
        // A capital before a letter of the row 0x80 ("ÄŠ") is natural
        // Windows-1252 and a UTF-8 letter ("Ċ") alike: in a value of a
        // Windows-1252 file it is a second reading, as any UTF-8 letter is.
        const bool rowLetter = n == 2 && isWindows1252RowLetter(static_cast<unsigned char>(value[i + 1]));
        if (n > 0 && (reading == Reading::Utf8 || rowLetter || !readsAsWindows1252Too(value.substr(i, n)))) {
            std::size_t at = i;
            return {n, *nextCodePoint(value, at), true};
        }
    }
    return {1, b, false};
}

// Printable ASCII only: a value that every reading leaves as it is (most
// values of every claim file).
bool isPrintableAscii(std::string_view value) {
    for (char c : value)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

std::string asciiUpper(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

FoldedValue foldAs(std::string_view value, Reading reading) {
    FoldedValue f;
    f.utf8 = reading == Reading::Utf8;
    if (isPrintableAscii(value)) {
        f.text.assign(value);
        return f;
    }
    f.text.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const Character ch = characterAt(value, i, reading);
        const std::string_view character = value.substr(i, ch.length);
        i += ch.length;
        const char32_t c = ch.code;
        if (c >= 0x20 && c < 0x7F) {
            f.text += static_cast<char>(c);
            continue;
        }
        const std::size_t before = f.text.size();
        bool folded;
        if (c == '\r' || c == '\n' || c == '\t') {
            f.text += ' ';
            folded = true;
        } else if (ch.utf8 ? isControl(c) : c < 0x80) {
            folded = false;
        } else if (!ch.utf8) {
            const char* text = windows1252Fold(f.text, c);
            folded = *text != '\0';
            f.text += text;
        } else {
            folded = appendFolded(f.text, c);
        }
        if (!folded) {
            noteUnfoldable(f, character);
            if (ch.utf8) f.utf8 = true;  // the message names it by its code point
        } else {
            f.added.append(f.text, before, std::string::npos);
        }
    }
    return f;
}

// How a value of a file of `encoding` is segmented into letters: UTF-8
// sequences stay whole wherever the value may be read as UTF-8.
Reading lettersReading(std::string_view value, TextEncoding encoding) {
    if (!hasHighByte(value)) return Reading::Windows1252;
    if (encoding != TextEncoding::Windows1252 && isWellFormedUtf8(value)) return Reading::Utf8;
    return Reading::Mixed;
}

// The capital of a Latin small letter (the code point itself when it has
// none, or when its capital is not one code point).
char32_t capitalOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    const auto evenCapital = [&](char32_t first, char32_t last) { return c >= first && c <= last && (c & 1u); };
    const auto oddCapital = [&](char32_t first, char32_t last) { return c >= first && c <= last && !(c & 1u); };
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    if (evenCapital(0x100, 0x12F) || evenCapital(0x132, 0x137) || evenCapital(0x14A, 0x177) ||
        evenCapital(0x1DE, 0x1EF) || evenCapital(0x1F8, 0x21F) || evenCapital(0x222, 0x233) ||
        evenCapital(0x246, 0x24F) || evenCapital(0x1E00, 0x1E95) || evenCapital(0x1EA0, 0x1EFF))
        return c - 1;
    if (oddCapital(0x139, 0x148) || oddCapital(0x179, 0x17E) || oddCapital(0x1CD, 0x1DC)) return c - 1;
    if (c == 0x1C5 || c == 0x1C6) return 0x1C4;
    if (c == 0x1C8 || c == 0x1C9) return 0x1C7;
    if (c == 0x1CB || c == 0x1CC) return 0x1CA;
    if (c == 0x1F2 || c == 0x1F3) return 0x1F1;
    return c;
}

// A reading for a message: its fold, or, when it has letters with no fold,
// its letters as they stand with those letters named by their code point
// ("[U+0394]") or byte ("[code 129]").
std::string shownReading(std::string_view value, Reading reading, const FoldedValue& fold) {
    if (fold.unfoldable.empty()) return fold.text;
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const Character ch = characterAt(value, i, reading);
        const std::string_view character = value.substr(i, ch.length);
        i += ch.length;
        const FoldedValue one = foldAs(character, ch.utf8 ? Reading::Utf8 : Reading::Windows1252);
        if (one.unfoldable.empty()) {
            out += one.text;
            continue;
        }
        char code[24];
        if (ch.utf8)
            std::snprintf(code, sizeof code, "[U+%04X]", static_cast<unsigned>(ch.code));
        else
            std::snprintf(code, sizeof code, "[code %u]", static_cast<unsigned>(ch.code));
        out += code;
    }
    return out;
}

bool sameFold(const FoldedValue& a, const FoldedValue& b) { return a.text == b.text && a.unfoldable.empty() == b.unfoldable.empty(); }

}  // namespace

FoldedValue foldX12Value(std::string_view value, bool utf8Allowed) {
    return foldAs(value, utf8Allowed && isWellFormedUtf8WithLetters(value) ? Reading::Utf8 : Reading::Windows1252);
}

void TextEncodingDecider::feed(std::string_view block) {
    if (notUtf8_ || block.empty()) return;
    std::string joined;
    if (!carry_.empty()) {
        joined = carry_ + std::string(block.substr(0, std::min<std::size_t>(block.size(), 8)));
        carry_.clear();
    }
    if (!started_) {
        started_ = true;
        const std::string_view first = joined.empty() ? block : std::string_view(joined);
        if (first.substr(0, 3) == "\xEF\xBB\xBF") bom_ = true;
    }
    const auto scan = [&](std::string_view text, bool last) -> std::size_t {
        std::size_t i = 0;
        while (i < text.size()) {
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                ++i;
                continue;
            }
            const std::size_t n = sequenceAt(text, i);
            if (n == 0) {
                // A sequence the block's end cut waits for the next block.
                const auto b = static_cast<unsigned char>(text[i]);
                const std::size_t wanted = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
                if (!last && wanted > 0 && i + wanted > text.size()) {
                    carry_.assign(text.substr(i));
                    return text.size();
                }
                notUtf8_ = true;
                return text.size();
            }
            any_ = true;
            if (!readsAsWindows1252Too(text.substr(i, n))) onlyUtf8_ = true;
            i += n;
        }
        return i;
    };
    if (!joined.empty()) {
        // The carried sequence with the bytes that complete it.
        const std::size_t carried = joined.size() - std::min<std::size_t>(block.size(), 8);
        const std::size_t n = sequenceAt(joined, 0);
        if (n == 0 || n <= carried) {
            notUtf8_ = true;
            return;
        }
        any_ = true;
        if (!readsAsWindows1252Too(std::string_view(joined).substr(0, n))) onlyUtf8_ = true;
        block.remove_prefix(n - carried);
    }
    scan(block, false);
}

TextEncoding TextEncodingDecider::result() const {
    if (notUtf8_ || !carry_.empty()) return TextEncoding::Windows1252;
    if (bom_) return TextEncoding::Utf8;
    if (!any_) return TextEncoding::Windows1252;
    return onlyUtf8_ ? TextEncoding::Utf8 : TextEncoding::Either;
}

TextEncoding DecideTextEncoding(std::string_view text) {
    TextEncodingDecider decider;
    decider.feed(text);
    return decider.result();
}

std::string_view textEncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Windows1252: return "1252";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Either: return "EITHER";
    case TextEncoding::Undecided: break;
    }
    return "";
}

TextEncoding textEncodingFromName(std::string_view name) {
    if (name == "1252") return TextEncoding::Windows1252;
    if (name == "UTF-8") return TextEncoding::Utf8;
    if (name == "EITHER") return TextEncoding::Either;
    return TextEncoding::Undecided;
}

ValueReadings readX12Value(std::string_view value, TextEncoding encoding) {
    ValueReadings r;
    if (!hasHighByte(value)) {
        r.fold = foldAs(value, Reading::Windows1252);
        return r;
    }
    const bool wellFormed = isWellFormedUtf8(value);
    if (encoding == TextEncoding::Undecided && wellFormed) {
        r.fold = foldAs(value, Reading::Utf8);
        return r;
    }
    if (wellFormed && encoding != TextEncoding::Windows1252 && encoding != TextEncoding::Undecided) {
        FoldedValue utf8 = foldAs(value, Reading::Utf8);
        if (encoding == TextEncoding::Utf8) {
            r.fold = std::move(utf8);
            return r;
        }
        // Either: both readings are the file's. Readings that differ are
        // refused with both, also when only one of them folds: the one that
        // happens to fold is no more what was meant than the other.
        FoldedValue cp1252 = foldAs(value, Reading::Windows1252);
        const bool utf8Folds = utf8.unfoldable.empty();
        const bool cp1252Folds = cp1252.unfoldable.empty();
        if (sameFold(utf8, cp1252) || (!utf8Folds && !cp1252Folds)) {
            r.fold = std::move(utf8);
        } else {
            r.twoReadings = true;
            r.asUtf8 = shownReading(value, Reading::Utf8, utf8);
            r.asWindows1252 = shownReading(value, Reading::Windows1252, cp1252);
            r.fold = std::move(utf8);
        }
        return r;
    }
    // A Windows-1252 value (the file's, or one typed into a UTF-8 file):
    // UTF-8 letters inside it make a second reading.
    FoldedValue cp1252 = foldAs(value, Reading::Windows1252);
    FoldedValue mixed = foldAs(value, Reading::Mixed);
    if (!sameFold(cp1252, mixed) && (cp1252.unfoldable.empty() || mixed.unfoldable.empty())) {
        r.twoReadings = true;
        r.asUtf8 = mixed.text;
        r.asWindows1252 = cp1252.text;
    }
    r.fold = std::move(cp1252);
    return r;
}

std::size_t x12LetterCount(std::string_view value, TextEncoding encoding) {
    if (!hasHighByte(value)) return value.size();
    const Reading reading = lettersReading(value, encoding);
    std::size_t n = 0;
    for (std::size_t i = 0; i < value.size();) {
        const Character ch = characterAt(value, i, reading);
        i += ch.length;
        if (!(ch.utf8 && text::isCombiningMark(ch.code) && n > 0)) ++n;
    }
    return n;
}

std::string windows1252ForFile(std::string_view value, TextEncoding encoding, std::string_view separators) {
    if (!hasHighByte(value)) return std::string(value);
    // A file that reads its values two ways (Either), or each one as UTF-8
    // wherever it is well formed (Undecided: an AltaPoint run), has no bytes
    // for a Windows-1252 letter that it reads as that letter alone; nor has a
    // Windows-1252 file for a value it would read as UTF-8 letters too
    // ("PÄŠKA"). There each letter goes in as its fold, which reads alike
    // every way. A character with no fold, or whose fold is a separator,
    // stays as its byte, for the gate to refuse by name.
    const bool folded = encoding == TextEncoding::Either || encoding == TextEncoding::Undecided ||
                        (encoding == TextEncoding::Windows1252 && readX12Value(value, encoding).twoReadings);
    // Plain ASCII goes as it is; each byte of the row 0x80 and above as `high` writes it.
    const auto eachHighByte = [&](auto&& high) {
        std::string out;
        out.reserve(value.size() + 8);
        for (char ch : value) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x80) out += ch;
            else high(out, ch, b);
        }
        return out;
    };
    if (folded)
        return eachHighByte([&](std::string& out, char ch, unsigned char b) {
            const std::string_view made = windows1252Fold(out, b);
            const bool separator = made.find_first_of(kStandardX12Separators) != std::string_view::npos ||
                                   (!separators.empty() && made.find_first_of(separators) != std::string_view::npos);
            if (made.empty() || separator) out += ch;
            else out += made;
        });
    if (encoding != TextEncoding::Utf8) return std::string(value);
    return eachHighByte([](std::string& out, char, unsigned char b) {
        // The five holes of the row 0x80 keep their code point (a control
        // character the gate refuses, as it refuses the byte).
        const char32_t c = b < 0xA0 && kWindows1252Row8[b - 0x80] != 0 ? kWindows1252Row8[b - 0x80] : char32_t{b};
        qm::text::appendUtf8(out, c);
    });
}

std::string_view trimX12Blanks(std::string_view value, TextEncoding encoding) {
    const auto blank = [](char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0; };
    if (!hasHighByte(value)) {
        const std::size_t first = value.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) return value.substr(0, 0);
        return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    }
    // A Windows-1252 file's bytes are its letters ("\xC2\xA0" is "Â" and a
    // no-break space there); elsewhere UTF-8 sequences stay whole.
    const Reading reading =
        encoding == TextEncoding::Windows1252 ? Reading::Windows1252 : lettersReading(value, encoding);
    std::size_t begin = value.size(), end = 0;
    for (std::size_t i = 0; i < value.size();) {
        const Character ch = characterAt(value, i, reading);
        if (!blank(ch.code)) {
            if (begin == value.size()) begin = i;
            end = i + ch.length;
        }
        i += ch.length;
    }
    if (begin == value.size()) return value.substr(0, 0);
    return value.substr(begin, end - begin);
}

std::string cutToLetters(std::string_view value, std::size_t letters, TextEncoding encoding) {
    if (!hasHighByte(value)) return std::string(value.substr(0, std::min(letters, value.size())));
    const Reading reading = lettersReading(value, encoding);
    std::vector<std::size_t> ends;  // where each letter kept ends
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < value.size()) {
        const Character ch = characterAt(value, i, reading);
        const bool mark = ch.utf8 && text::isCombiningMark(ch.code) && n > 0;
        if (!mark && n == letters) break;
        if (!mark) ++n;
        i += ch.length;
        if (mark && !ends.empty()) ends.back() = i;
        else ends.push_back(i);
    }
    // A cut that would make the rest read otherwise (Windows-1252 bytes that
    // alone are well-formed UTF-8) keeps a letter less, until it reads as
    // the whole value did.
    while (!ends.empty() && x12LetterCount(value.substr(0, ends.back()), encoding) != ends.size()) ends.pop_back();
    return std::string(value.substr(0, ends.empty() ? 0 : ends.back()));
}

std::string upperCaseX12Value(std::string_view value, TextEncoding encoding) {
    if (!hasHighByte(value)) return asciiUpper(value);
    const Reading reading = lettersReading(value, encoding);
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const Character ch = characterAt(value, i, reading);
        if (ch.utf8) {
            qm::text::appendUtf8(out, capitalOf(ch.code));
        } else {
            const std::string one = UCase(value.substr(i, 1));
            out += one;
        }
        i += ch.length;
    }
    // Windows-1252 capitals that would make the value read otherwise (bytes
    // that then form UTF-8) are left small: only its ASCII letters change.
    const auto sameLetters = [&] {
        if (lettersReading(out, encoding) != reading || x12LetterCount(out, encoding) != x12LetterCount(value, encoding))
            return false;
        // The capitals must read as the same letters the value read as (an
        // Either file may read the value as Windows-1252).
        const ValueReadings before = readX12Value(value, encoding);
        if (before.twoReadings || !before.fold.unfoldable.empty()) return true;
        const ValueReadings after = readX12Value(out, encoding);
        if (after.twoReadings || !after.fold.unfoldable.empty()) return false;
        std::string a = before.fold.text, b = after.fold.text;
        for (std::string* t : {&a, &b})
            for (char& c : *t)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return a == b;
    };
    if (!sameLetters()) out = asciiUpper(value);
    return out;
}

std::string x12SentText(std::string_view value, TextEncoding encoding) {
    std::string out = isPrintableAscii(value) ? asciiUpper(value)
                                              : readX12Value(upperCaseX12Value(value, encoding), encoding).fold.text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace qm::common
