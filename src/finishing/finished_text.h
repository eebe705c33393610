// The text of a finished claim file: the carrier's own separators put in
// place of the claim data's, and the carrier's line layout (a line break
// after each segment, lines of a fixed length, or no line breaks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::finishing {

// The separators of the claim data (one character each).
struct Separators {
    char element = '*';
    char subElement = ':';
    char terminator = '~';
    friend bool operator==(const Separators&, const Separators&) = default;
};

// The separator codes of the carrier's CARRIER row (ELEMENT, SUBEL,
// SEGMENT): nullopt when the value is missing.
struct CarrierSeparatorCodes {
    std::optional<std::int64_t> element, subElement, terminator;
};

// The exchange of the claim data's separators for the carrier's, done for
// all three at once so that one exchange never feeds another.
//
// For each of the three with a carrier code above 0 whose character differs
// from the claim's separator: every character equal to the carrier's
// separator that is not itself a separator being exchanged is dropped (it
// would read as a separator), and every claim separator becomes the
// carrier's. A missing code or 0 keeps the claim's separator; a code below 0
// or above 255 means "*", ":" or "~". The exchange applies to the whole
// segment, the ISA segment included.
class SeparatorSwap {
public:
    SeparatorSwap(const Separators& claim, const CarrierSeparatorCodes& carrier);

    // The separators the carrier asks for.
    const Separators& requested() const { return requested_; }
    // False when the requested separators are not all different, or one is
    // a letter, a digit or a blank: a file written with them could not be
    // read back. Such a swap changes nothing.
    bool usable() const { return usable_; }
    // The separators the finished file has: the requested ones when usable,
    // else the claim's.
    const Separators& result() const { return result_; }
    // True when nothing would change.
    bool identity() const { return identity_; }

    std::string apply(std::string_view segment) const;
    void applyInto(std::string_view segment, std::string& out) const;

private:
    short map_[256];  // the output byte, or -1 to drop it
    Separators requested_;
    Separators result_;
    bool usable_ = true;
    bool identity_ = true;
};

// Cuts the text into lines of `size` characters, each followed by CR LF; the
// last piece (1 to `size` characters, or the whole text when it is not
// longer than `size`) is followed by CR LF too. `size` must be above 0.
std::string AddBlockSizing(std::string_view text, std::int64_t size);

// The carrier's line layout (UNWRAP, BLOCK of its CARRIER row; nullopt when
// missing).
struct LineLayout {
    std::optional<std::int64_t> unwrap;
    std::optional<std::int64_t> block;
};

// The finished text from the segments written one per line (each followed
// by CR LF):
//  - UNWRAP -1: unchanged;
//  - otherwise every CR LF pair is removed; then, with BLOCK present, the
//    text is cut into lines of BLOCK characters when BLOCK is above 0, and
//    everything after the last terminator of the ISA segment's kind (the
//    character at position 106) is cut off, so the file ends with a
//    terminator and no line break. A text shorter than 106 characters is not
//    trimmed.
std::string LayOutFinishedText(std::string text, const LineLayout& layout);

}  // namespace qm::finishing
