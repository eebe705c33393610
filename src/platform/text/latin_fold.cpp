/*
 * Turns a code point into the ASCII letters it is written with, by table lookup rather than by
 * decomposing it. latinLetterFold settles a few code points in a switch, then picks the table for
 * the range the code point lies in and indexes it by the distance from the start of that range.
 * Two tables are built on first use, the others are constants; all of them last as long as the
 * program, so callers may keep the returned pointer and must not free it. isCombiningMark uses no
 * table, only ranges.
 */
#include "platform/text/latin_fold.h"

#include <array>
#include <string_view>

namespace qm::text {
namespace {

// The letters of U+00C0 to U+00FF ("TH" for the thorn); "" for the two
// signs among them (U+00D7, U+00F7).
const std::array<const char*, 0x40>& latinOneLetters() {
    // Built once, on the first call, even when several threads make that call together.
    static const std::array<const char*, 0x40> table = [] {
        std::array<const char*, 0x40> t{};
        // Slots that no line below sets keep the empty text, which latinLetterFold turns into
        // nullptr.
        t.fill("");
        // Takes only codes from U+00C0 to U+00FF, as nothing checks the index: 0xE9 fills slot
        // 0x29.
        const auto set = [&t](char32_t code, const char* text) { t[code - 0xC0] = text; };
        for (char32_t c = 0xC0; c <= 0xC5; ++c) set(c, "A");
        set(0xC6, "AE"); set(0xC7, "C");
        for (char32_t c = 0xC8; c <= 0xCB; ++c) set(c, "E");
        for (char32_t c = 0xCC; c <= 0xCF; ++c) set(c, "I");
        set(0xD0, "D"); set(0xD1, "N");
        for (char32_t c = 0xD2; c <= 0xD6; ++c) set(c, "O");
        set(0xD8, "O");
        for (char32_t c = 0xD9; c <= 0xDC; ++c) set(c, "U");
        set(0xDD, "Y"); set(0xDE, "TH"); set(0xDF, "ss");
        for (char32_t c = 0xE0; c <= 0xE5; ++c) set(c, "a");
        set(0xE6, "ae"); set(0xE7, "c");
        for (char32_t c = 0xE8; c <= 0xEB; ++c) set(c, "e");
        for (char32_t c = 0xEC; c <= 0xEF; ++c) set(c, "i");
        set(0xF0, "d"); set(0xF1, "n");
        for (char32_t c = 0xF2; c <= 0xF6; ++c) set(c, "o");
        set(0xF8, "o");
        for (char32_t c = 0xF9; c <= 0xFC; ++c) set(c, "u");
        set(0xFD, "y"); set(0xFE, "th"); set(0xFF, "y");
        return t;
    }();
    return table;
}

// The base letters of U+0100 to U+017F in order; the four ligatures are
// told apart below.
constexpr std::string_view kExtendedA =
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "IiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo" "OoOoRrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";
// The position is the code point, so one letter too many or too few would shift those after it;
// the build stops instead.
static_assert(kExtendedA.size() == 0x80);

// kExtendedA's letters, each as a text of its own.
const char* extendedALetter(char32_t c) {
    // Callers get a C string, and kExtendedA has no zero between its letters, so each letter is
    // stored with a zero of its own.
    static const std::array<std::array<char, 2>, 0x80> texts = [] {
        std::array<std::array<char, 2>, 0x80> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = {kExtendedA[i], '\0'};
        return t;
    }();
    // U+0159 gives slot 0x59 (89), which holds "r".
    return texts[c - 0x0100].data();
}

// The Latin letters of Extended-B and Extended Additional by their base
// letters: the letter a canonical decomposition starts with, else the one
// the character's name gives ("LATIN SMALL LETTER B WITH STROKE" is "b").
// Letters that are no letter with marks (schwa, ezh, yogh) have none.
// U+0180 to U+024F.
constexpr const char* kExtendedB[0xD0] = {
    "b", "B", "B", "b", nullptr, nullptr, nullptr, "C", "c", nullptr, "D", "D", "d", nullptr, nullptr, nullptr,
    nullptr, "F", "f", "G", nullptr, nullptr, nullptr, "I", "K", "k", "l", nullptr, nullptr, "N", "n", "O", "O",
    "o", nullptr, nullptr, "P", "p", nullptr, nullptr, nullptr, nullptr, nullptr, "t", "T", "t", "T", "U", "u",
    nullptr, "V", "Y", "y", "Z", "z", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, "DZ", "Dz", "dz", "LJ", "Lj", "lj", "NJ", "Nj", "nj", "A", "a",
    "I", "i", "O", "o", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", nullptr, "A", "a", "A", "a", "AE",
    "ae", "G", "g", "G", "g", "K", "k", "O", "o", "O", "o", nullptr, nullptr, "j", "DZ", "Dz", "dz", "G", "g",
    nullptr, nullptr, "N", "n", "A", "a", "AE", "ae", "O", "o", "A", "a", "A", "a", "E", "e", "E", "e", "I",
    "i", "I", "i", "O", "o", "O", "o", "R", "r", "R", "r", "U", "u", "U", "u", "S", "s", "T", "t", nullptr,
    nullptr, "H", "h", "N", "d", nullptr, nullptr, "Z", "z", "A", "a", "E", "e", "O", "o", "O", "o", "O", "o",
    "O", "o", "Y", "y", "l", "n", "t", "j", nullptr, nullptr, "A", "C", "c", "L", "T", "s", "z", nullptr,
    nullptr, "B", "U", nullptr, "E", "e", "J", "j", nullptr, "q", "R", "r", "Y", "y",
};
// U+1E00 to U+1EFF.
constexpr const char* kExtendedAdditional[0x100] = {
    "A", "a", "B", "b", "B", "b", "B", "b", "C", "c", "D", "d", "D", "d", "D", "d", "D", "d", "D", "d", "E",
    "e", "E", "e", "E", "e", "E", "e", "E", "e", "F", "f", "G", "g", "H", "h", "H", "h", "H", "h", "H", "h",
    "H", "h", "I", "i", "I", "i", "K", "k", "K", "k", "K", "k", "L", "l", "L", "l", "L", "l", "L", "l", "M",
    "m", "M", "m", "M", "m", "N", "n", "N", "n", "N", "n", "N", "n", "O", "o", "O", "o", "O", "o", "O", "o",
    "P", "p", "P", "p", "R", "r", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s", "S", "s", "S",
    "s", "T", "t", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "V", "v",
    "V", "v", "W", "w", "W", "w", "W", "w", "W", "w", "W", "w", "X", "x", "X", "x", "Y", "y", "Z", "z", "Z",
    "z", "Z", "z", "h", "t", "w", "y", "a", "s", "s", "s", "SS", nullptr, "A", "a", "A", "a", "A", "a", "A",
    "a", "A", "a", "A", "a", "A", "a", "A", "a", "A", "a", "A", "a", "A", "a", "A", "a", "E", "e", "E", "e",
    "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "I", "i", "I", "i", "O", "o", "O", "o", "O",
    "o", "O", "o", "O", "o", "O", "o", "O", "o", "O", "o", "O", "o", "O", "o", "O", "o", "O", "o", "U", "u",
    "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "Y", "y", "Y", "y", "Y", "y", "Y", "y", nullptr,
    nullptr, nullptr, nullptr, "Y", "y",
};

}  // namespace

// Both ends of each range count. The ranges are whole Unicode blocks, so a code point not yet
// assigned in one of them is a mark here too.
bool isCombiningMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

const char* latinLetterFold(char32_t c) {
    // Must come before the range tests: kExtendedA has room for one letter per code point and
    // would give "I" for U+0132. U+0218 to U+021B are answered here before kExtendedB is reached,
    // so a change to them belongs here.
    switch (c) {
    case 0x0132: return "IJ";
    case 0x0133: return "ij";
    case 0x0152: return "OE";
    case 0x0153: return "oe";
    case 0x0218: return "S";  // Romanian comma letters
    case 0x0219: return "s";
    case 0x021A: return "T";
    case 0x021B: return "t";
    default: break;
    }
    if (c >= 0x0100 && c <= 0x017F) return extendedALetter(c);
    // A nullptr entry goes straight to the caller as "no fold". U+01C4 gives slot 0x44, "DZ".
    if (c >= 0x0180 && c <= 0x024F) return kExtendedB[c - 0x0180];
    if (c >= 0x1E00 && c <= 0x1EFF) return kExtendedAdditional[c - 0x1E00];
    if (c >= 0xC0 && c <= 0xFF) {
        // Only this table marks a slot without letters by an empty text (U+00D7, for one), so it
        // is translated here and callers never get an empty fold.
        const char* text = latinOneLetters()[c - 0xC0];
        return *text ? text : nullptr;
    }
    // Plain ASCII letters end here too: nullptr means "no fold known", not that the character is
    // outside ASCII.
    return nullptr;
}

}  // namespace qm::text
