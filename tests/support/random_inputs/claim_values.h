// Values of a claim file drawn at random, each as many letters as its element
// holds at most, written in UTF-8 or in Windows-1252: accented letters,
// decomposed letters, letters under several combining marks, letters that
// grow when folded (ß, Æ, Œ, Þ), letters with no fold, no-break spaces and
// tabs alone, control codes, and separators of other files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/utf8.h"

#include "support/random_inputs/random_seed.h"

namespace qm::random_inputs {

enum class Encoding { Utf8, Windows1252 };

inline const char* encodingName(Encoding e) { return e == Encoding::Utf8 ? "UTF-8" : "Windows-1252"; }

// The kinds of value drawn.
enum class ValueKind {
    Accented,        // letters with accents each file's encoding has (É, ü, Ñ)
    OutsideCp1252,   // Latin letters Windows-1252 has no place for (ř, Ł, ễ); Accented in a Windows-1252 file
    Decomposed,      // a letter and its combining accent (UTF-8; Accented in a Windows-1252 file)
    CombiningMarks,  // letters under two or three combining marks (UTF-8; Accented in a Windows-1252 file)
    Grows,           // a letter that folds to two (ß, Æ, Œ, Þ): at the maximum, or with room for its growth
    NoFold,          // a character with no plain form (€, ™, ©, 王)
    BlanksAlone,     // no-break spaces and tabs, nothing else
    ControlCode,     // a control character among letters
    Separators,      // "^", "|", "!" among letters: separators of other files, plain here
};

inline const char* kindName(ValueKind k) {
    switch (k) {
    case ValueKind::Accented: return "accented letters";
    case ValueKind::OutsideCp1252: return "letters outside Windows-1252";
    case ValueKind::Decomposed: return "decomposed letters";
    case ValueKind::CombiningMarks: return "combining marks";
    case ValueKind::Grows: return "letters that grow when folded";
    case ValueKind::NoFold: return "letters with no fold";
    case ValueKind::BlanksAlone: return "no-break spaces and tabs alone";
    case ValueKind::ControlCode: return "a control code";
    case ValueKind::Separators: return "separators of other files";
    }
    return "?";
}

// The kinds a value may be drawn as; `refusable` false leaves out those the
// gate refuses whatever their place (no fold, control codes), so that a
// drawn file may also go out whole.
inline std::vector<ValueKind> valueKinds(bool refusable) {
    std::vector<ValueKind> all{ValueKind::Accented,       ValueKind::OutsideCp1252, ValueKind::Decomposed,
                               ValueKind::CombiningMarks, ValueKind::Grows,         ValueKind::BlanksAlone,
                               ValueKind::Separators};
    if (refusable) {
        all.push_back(ValueKind::NoFold);
        all.push_back(ValueKind::ControlCode);
    }
    return all;
}

// One code point in UTF-8.
inline std::string utf8Of(char32_t c) {
    std::string out;
    qm::text::appendUtf8(out, c);
    return out;
}

// A character both encodings hold (a code point below 0x100, or one of
// Windows-1252's row 0x80 given by its byte there and its code point).
struct Letter {
    unsigned char cp1252;
    char32_t codePoint;
};

inline std::string written(const Letter& l, Encoding e) {
    return e == Encoding::Utf8 ? utf8Of(l.codePoint) : std::string(1, static_cast<char>(l.cp1252));
}

// A drawn value: its bytes as the claim file holds them and what it was
// drawn as.
struct DrawnValue {
    std::string bytes;
    ValueKind kind;
    std::size_t letters;  // as drawn (a combining mark is no letter)
};

// Draws a value of `maximum` letters (fewer for a value that grows, when
// `room`), of the kind `kind`, written in `encoding`.
inline DrawnValue drawValue(Draw& d, std::size_t maximum, ValueKind kind, Encoding encoding) {
    static const std::vector<Letter> accented = [] {
        std::vector<Letter> v;
        for (unsigned c = 0xC0; c <= 0xFF; ++c)
            if (c != 0xD7 && c != 0xF7 && c != 0xDF && c != 0xC6 && c != 0xE6 && c != 0xDE && c != 0xFE)
                v.push_back({static_cast<unsigned char>(c), c});
        v.push_back({0x8A, 0x160});  // Š
        v.push_back({0x9A, 0x161});  // š
        v.push_back({0x8E, 0x17D});  // Ž
        v.push_back({0x9F, 0x178});  // Ÿ
        return v;
    }();
    static const std::vector<char32_t> outside{0x159, 0x141, 0x151, 0x1EC5, 0x15E, 0x11F, 0x10C, 0x17A, 0x1EA0, 0x130};
    static const std::vector<char32_t> marks{0x301, 0x300, 0x308, 0x303, 0x327, 0x302, 0x323, 0x30C};
    static const std::vector<Letter> grows{{0xDF, 0xDF}, {0xC6, 0xC6}, {0xE6, 0xE6}, {0x8C, 0x152},
                                           {0x9C, 0x153}, {0xDE, 0xDE}, {0xFE, 0xFE}};
    static const std::vector<Letter> noFoldBoth{{0x80, 0x20AC}, {0x99, 0x2122}, {0xA9, 0xA9}, {0xD7, 0xD7},
                                                {0x86, 0x2020}, {0xB6, 0xB6}};
    static const std::vector<char32_t> noFoldUtf8{0x738B, 0x3A9, 0x2603, 0x5D0, 0x1F600};
    if (encoding == Encoding::Windows1252 &&
        (kind == ValueKind::OutsideCp1252 || kind == ValueKind::Decomposed || kind == ValueKind::CombiningMarks))
        kind = ValueKind::Accented;

    const auto plain = [&d] {
        static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        return std::string(1, letters[static_cast<std::size_t>(d.between(0, static_cast<int>(letters.size()) - 1))]);
    };
    DrawnValue v{"", kind, 0};
    if (kind == ValueKind::BlanksAlone) {
        const std::size_t n = static_cast<std::size_t>(d.between(1, static_cast<int>(maximum)));
        for (std::size_t i = 0; i < n; ++i)
            v.bytes += d.chance(0.5) ? std::string("\t") : written({0xA0, 0xA0}, encoding);
        v.letters = n;
        return v;
    }
    // Which letters of the value are the kind's own: one at least, a few more by chance.
    std::size_t size = maximum;
    const bool room = kind == ValueKind::Grows && d.chance(0.5);
    if (room) size = maximum > 1 ? maximum - 1 : 1;  // one letter that grows by one fits
    std::vector<bool> special(size, false);
    special[static_cast<std::size_t>(d.between(0, static_cast<int>(size) - 1))] = true;
    if (!(kind == ValueKind::Grows && room))
        for (std::size_t i = 0; i < size; ++i)
            if (d.chance(0.15)) special[i] = true;
    for (std::size_t i = 0; i < size; ++i) {
        // A blank now and then inside the value, never at its ends.
        if (!special[i] && i > 0 && i + 1 < size && d.chance(0.12)) {
            v.bytes += ' ';
            continue;
        }
        if (!special[i]) {
            v.bytes += plain();
            continue;
        }
        switch (kind) {
        case ValueKind::Accented: v.bytes += written(d.pick(accented), encoding); break;
        case ValueKind::OutsideCp1252: v.bytes += utf8Of(d.pick(outside)); break;
        case ValueKind::Decomposed:
            v.bytes += plain() + utf8Of(d.pick(marks));
            break;
        case ValueKind::CombiningMarks: {
            v.bytes += plain();
            for (int m = d.between(2, 3); m > 0; --m) v.bytes += utf8Of(d.pick(marks));
            break;
        }
        case ValueKind::Grows: v.bytes += written(d.pick(grows), encoding); break;
        case ValueKind::NoFold:
            v.bytes += encoding == Encoding::Utf8 && d.chance(0.5) ? utf8Of(d.pick(noFoldUtf8))
                                                                    : written(d.pick(noFoldBoth), encoding);
            break;
        case ValueKind::ControlCode: {
            static const std::vector<char> controls{'\x01', '\x07', '\x0B', '\x0C', '\x1B', '\x1F', '\x7F'};
            v.bytes += d.pick(controls);
            break;
        }
        case ValueKind::Separators: v.bytes += d.pick(std::vector<std::string>{"^", "|", "!"}); break;
        case ValueKind::BlanksAlone: break;
        }
    }
    v.letters = size;
    return v;
}

}  // namespace qm::random_inputs
