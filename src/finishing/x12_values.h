// The one gate every value passes on its way into a finished X12 file: the
// segments of the work table are folded to the X12 character set (printable
// ASCII) with the claim data's separators kept, so a letter with an accent
// goes out as its plain letter ("JOSÉ PEÑA" as "JOSE PENA"), and a character
// with no plain form (the euro sign, a control character) stops the file
// with a message naming the element and its value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "finishing/finished_text.h"

namespace qm::finishing {

// The characters of `value` (Windows-1252) that have no form in the X12
// character set, each once, in the order they first appear; "" when every
// character is printable ASCII or folds to it. Tabs and line breaks fold to
// blanks.
std::string UnfoldableCharacters(std::string_view value);

// The characters for a message: "€", "character code 7".
std::string DescribeCharacters(std::string_view characters);

// True when no byte of the segment lies outside ASCII (claim separators
// aside): nothing to fold.
bool IsPlainSegment(std::string_view segment, const Separators& claim);

// Appends `segment` to `out` with the characters of each element's value
// that lie outside ASCII folded to the X12 character set and the claim
// separators kept. In the ISA segment, whose
// elements have fixed widths, a value that grows by its fold gives up blanks
// at its end to keep its width. Returns the refusal (nothing appended) when
// a value holds a character with no fold, or an ISA value cannot keep its
// width: "The value "<value>" of <ID><nn> ... ".
std::optional<std::string> AppendFoldedSegment(std::string_view segment, const Separators& claim,
                                               std::string& out);

}  // namespace qm::finishing
