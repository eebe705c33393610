// Values a user types into the program's windows, drawn at random: each as
// the window hands it to the program (Windows-1252 text; a letter Windows-1252
// has no place for is refused by the window as it is typed, so none is drawn
// here), at most as many letters as the field holds: plain letters at the
// field's maximum, accented letters, letters that grow when folded (Æ, ß),
// characters with no fold (€, ™, ©), no-break spaces and tabs alone, blanks
// around the value, separators of other files ("^", "|", "!") and the X12
// separators themselves ("*", ":", "~").
#pragma once

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/x12_text.h"

#include "support/random_inputs/claim_values.h"
#include "support/random_inputs/random_seed.h"

namespace qm::random_inputs {

enum class TypedKind {
    Plain,          // letters, digits and blanks inside, at the field's maximum
    Accented,       // letters with accents Windows-1252 has (É, ü, Ñ, Š)
    Grows,          // a letter that folds to two (ß, Æ, Œ, Þ), with room for its growth
    NoFold,         // a character with no plain form (€, ™, ©)
    BlanksAlone,    // no-break spaces and tabs, nothing else
    BlanksAround,   // a plain value with no-break spaces or tabs before and after it
    Separators,     // "|" and "!" among letters: separators of other files, plain in an X12 value
    X12Separators,  // "*", ":", "~" or "^" among letters
};

inline const char* typedKindName(TypedKind k) {
    switch (k) {
    case TypedKind::Plain: return "plain letters at the maximum";
    case TypedKind::Accented: return "accented letters";
    case TypedKind::Grows: return "letters that grow when folded";
    case TypedKind::NoFold: return "letters with no fold";
    case TypedKind::BlanksAlone: return "no-break spaces and tabs alone";
    case TypedKind::BlanksAround: return "no-break spaces or tabs around letters";
    case TypedKind::Separators: return "separators of other files";
    case TypedKind::X12Separators: return "X12 separators";
    }
    return "?";
}

// One typed value: its bytes (Windows-1252) and what it was drawn as.
struct TypedValue {
    std::string bytes;
    TypedKind kind = TypedKind::Plain;
};

// The bytes as a line of a report shows them: printable ASCII as it stands,
// anything else as \xNN, a tab as \t.
inline std::string shownBytes(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (u >= 0x20 && u < 0x7F) out += c;
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// A value of the kind `kind` with at most `maximum` letters (a plain value,
// and most others, exactly `maximum`).
inline TypedValue drawTypedAs(Draw& d, std::size_t maximum, TypedKind kind) {
    if (maximum == 0) maximum = 1;
    TypedValue v{"", kind};
    const auto valueKind = [&]() -> ValueKind {
        switch (kind) {
        case TypedKind::Accented: return ValueKind::Accented;
        case TypedKind::NoFold: return ValueKind::NoFold;
        case TypedKind::BlanksAlone: return ValueKind::BlanksAlone;
        default: return ValueKind::Accented;
        }
    };
    switch (kind) {
    case TypedKind::Plain: {
        static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (std::size_t i = 0; i < maximum; ++i)
            v.bytes += i > 0 && i + 1 < maximum && d.chance(0.12)
                           ? ' '
                           : letters[static_cast<std::size_t>(d.between(0, static_cast<int>(letters.size()) - 1))];
        break;
    }
    case TypedKind::BlanksAround: {
        const auto blank = [&d] { return d.chance(0.5) ? std::string("\t") : std::string("\xA0"); };
        const std::string before = blank(), after = maximum > 2 && d.chance(0.5) ? blank() : std::string();
        const std::size_t inside = maximum > before.size() + after.size() ? maximum - before.size() - after.size() : 1;
        v.bytes = before + drawTypedAs(d, inside, TypedKind::Plain).bytes + after;
        break;
    }
    case TypedKind::X12Separators:
    case TypedKind::Separators: {
        v.bytes = drawTypedAs(d, maximum, TypedKind::Plain).bytes;
        const std::vector<char> marks = kind == TypedKind::Separators ? std::vector<char>{'|', '!'}
                                                                     : std::vector<char>{'*', ':', '~', '^'};
        for (int n = kind == TypedKind::Separators ? d.between(1, 3) : 1; n > 0; --n)
            v.bytes[static_cast<std::size_t>(d.between(0, static_cast<int>(v.bytes.size()) - 1))] = d.pick(marks);
        break;
    }
    case TypedKind::Grows: {
        // One letter that grows by one among maximum - 1: its fold fills the field.
        static const std::vector<char> grows{'\xDF', '\xC6', '\xE6', '\x8C', '\x9C', '\xDE', '\xFE'};
        v.bytes = maximum > 2 ? drawTypedAs(d, maximum - 2, TypedKind::Plain).bytes : std::string();
        v.bytes.insert(static_cast<std::size_t>(d.between(0, static_cast<int>(v.bytes.size()))), 1, d.pick(grows));
        break;
    }
    default: v.bytes = drawValue(d, maximum, valueKind(), Encoding::Windows1252).bytes; break;
    }
    return v;
}

// A value for a field of `maximum` letters whose X12 element holds as many:
// one a claim file can carry (`refusable` false: plain most often, so that
// a road's form also goes through whole; accented letters, blanks around
// it, separators of other files, a letter that grows), or one it cannot
// (`refusable`: a character with no fold, an X12 separator, blanks alone).
inline TypedValue drawTyped(Draw& d, std::size_t maximum, bool refusable = false) {
    if (refusable)
        return drawTypedAs(d, maximum,
                           d.pick(std::vector<TypedKind>{TypedKind::NoFold, TypedKind::X12Separators,
                                                         TypedKind::BlanksAlone}));
    if (d.chance(0.4)) return drawTypedAs(d, maximum, TypedKind::Plain);
    return drawTypedAs(d, maximum,
                       d.pick(std::vector<TypedKind>{TypedKind::Accented, TypedKind::Grows, TypedKind::BlanksAround,
                                                     TypedKind::Separators}));
}

// Why a typed value (Windows-1252 text) cannot go into an X12 element of
// `elementSize` letters (0: none named) beside the separators `separators`
// and the standard ones: a character with no X12 form, a separator in its
// fold, a fold longer than the element; nullopt when it can go out.
inline std::optional<std::string> whyCannotGoOut(std::string_view bytes, std::size_t elementSize,
                                                 std::string_view separators) {
    const common::FoldedValue fold = common::foldX12Value(bytes, false);
    if (!fold.unfoldable.empty()) return "it holds a character with no X12 form";
    for (const char c : fold.text)
        if (common::kStandardX12Separators.find(c) != std::string_view::npos ||
            (c != 0 && separators.find(c) != std::string_view::npos))
            return std::string("it holds the separator ") + c;
    if (elementSize > 0 && std::max(bytes.size(), fold.text.size()) > elementSize)
        return "it takes " + std::to_string(std::max(bytes.size(), fold.text.size())) +
               " letters in a claim file; its element holds " + std::to_string(elementSize);
    return std::nullopt;
}

// Whether the value folds to blanks alone (a value no element can carry,
// which the finishing takes as missing).
inline bool foldsToBlank(std::string_view bytes) {
    for (const char c : common::foldX12Value(bytes, false).text)
        if (c != ' ') return false;
    return true;
}

}  // namespace qm::random_inputs
