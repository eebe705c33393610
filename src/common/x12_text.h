// Values typed by a user or read from practice data on their way into an X12
// file. X12 has no escape: a separator inside a value would add an element, a
// component or a segment, and receivers accept only the basic and extended
// character sets (printable ASCII).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::common {

// The separators no value may hold whatever the carrier's own are: the
// standard element, segment, component and repetition characters.
inline constexpr std::string_view kStandardX12Separators = "*~:^";

// The value in the X12 character set, from Windows-1252 text: letters with
// accents lose them (Ü to U, ß to SS, Æ to AE, Þ to TH), line breaks and tabs become
// blanks, and anything else outside printable ASCII is dropped.
std::string toX12Charset(std::string_view cp1252);

// The value in the X12 character set, from UTF-8 text (what a PostgreSQL
// practice database hands over): the Windows-1252 letters fold as above, and
// so do the Latin letters Windows-1252 has no place for (platform/text/
// latin_fold.h): "Dvořák" is "Dvorak", "Łódź" "Lodz", "Nguyễn" "Nguyen"; a
// combining mark after a letter (decomposed text) falls away. Anything else
// outside printable ASCII is dropped and sets `lost` (when given); so does
// UTF-8 that is not well formed.
std::string toX12CharsetFromUtf8(std::string_view utf8, bool* lost = nullptr);

// One value on its way into an X12 element, folded character by character.
// A value holding a byte above 0x7F that is well-formed UTF-8 throughout is
// read as UTF-8 ("MÜLLER" written by a program that writes UTF-8), any other
// as Windows-1252. Tabs and line breaks fold to blanks; other control
// characters, and characters with no plain form, are unfoldable.
struct FoldedValue {
    std::string text;                     // the value in the X12 character set
    std::string added;                    // what the fold put in place of characters it changed
    std::vector<std::string> unfoldable;  // characters with no X12 form, each once, as they stand in the value
    bool utf8 = false;                    // the value was read as UTF-8
};
// `utf8Allowed` false reads the value as Windows-1252 whatever it holds (the
// fixed-width ISA elements, whose widths count bytes).
FoldedValue foldX12Value(std::string_view value, bool utf8Allowed = true);

// A character of FoldedValue::unfoldable for a message: "character code 7",
// "\"€\" (character code 128)" (Windows-1252), "character U+738B" (UTF-8).
std::string describeX12Character(std::string_view character, bool utf8);

// The characters of `characters` for a message, joined with ", " and " and ".
std::string describeX12Characters(const std::vector<std::string>& characters, bool utf8);

// True when the value holds one of the standard separators or one of
// `extra` (a carrier's own separators; NULs in it are passed over).
bool holdsX12Separator(std::string_view value, std::string_view extra = {});

// The characters of the standard set and `extra` that the value holds,
// each once, in the order they first appear (for a message naming them).
std::string x12SeparatorsIn(std::string_view value, std::string_view extra = {});

}  // namespace qm::common
