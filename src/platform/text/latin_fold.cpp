#include "platform/text/latin_fold.h"

#include <array>
#include <string_view>

namespace qm::text {
namespace {

// The letters of U+00C0 to U+00FF; "" for the two signs among them (U+00D7,
// U+00F7) and for the letters without a plain form.
const std::array<const char*, 0x40>& latinOneLetters() {
    static const std::array<const char*, 0x40> table = [] {
        std::array<const char*, 0x40> t{};
        t.fill("");
        const auto set = [&t](char32_t code, const char* text) { t[code - 0xC0] = text; };
        for (char32_t c = 0xC0; c <= 0xC5; ++c) set(c, "A");
        set(0xC6, "AE"); set(0xC7, "C");
        for (char32_t c = 0xC8; c <= 0xCB; ++c) set(c, "E");
        for (char32_t c = 0xCC; c <= 0xCF; ++c) set(c, "I");
        set(0xD0, "D"); set(0xD1, "N");
        for (char32_t c = 0xD2; c <= 0xD6; ++c) set(c, "O");
        set(0xD8, "O");
        for (char32_t c = 0xD9; c <= 0xDC; ++c) set(c, "U");
        set(0xDD, "Y"); set(0xDF, "ss");
        for (char32_t c = 0xE0; c <= 0xE5; ++c) set(c, "a");
        set(0xE6, "ae"); set(0xE7, "c");
        for (char32_t c = 0xE8; c <= 0xEB; ++c) set(c, "e");
        for (char32_t c = 0xEC; c <= 0xEF; ++c) set(c, "i");
        set(0xF0, "d"); set(0xF1, "n");
        for (char32_t c = 0xF2; c <= 0xF6; ++c) set(c, "o");
        set(0xF8, "o");
        for (char32_t c = 0xF9; c <= 0xFC; ++c) set(c, "u");
        set(0xFD, "y"); set(0xFF, "y");
        return t;
    }();
    return table;
}

// The base letters of U+0100 to U+017F in order; the four ligatures are
// told apart below.
constexpr std::string_view kExtendedA =
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "IiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo" "OoOoRrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";
static_assert(kExtendedA.size() == 0x80);

// kExtendedA's letters, each as a text of its own.
const char* extendedALetter(char32_t c) {
    static const std::array<std::array<char, 2>, 0x80> texts = [] {
        std::array<std::array<char, 2>, 0x80> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = {kExtendedA[i], '\0'};
        return t;
    }();
    return texts[c - 0x0100].data();
}

}  // namespace

const char* latinLetterFold(char32_t c) {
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
    if (c >= 0xC0 && c <= 0xFF) {
        const char* text = latinOneLetters()[c - 0xC0];
        return *text ? text : nullptr;
    }
    return nullptr;
}

}  // namespace qm::text
