// The one gate every value passes on its way into a finished X12 file: the
// segments of the work table are folded to the X12 character set (printable
// ASCII) with the claim data's separators kept, so a letter with an accent
// goes out as its plain letter ("JOSÉ PEÑA" as "JOSE PENA", UTF-8 as well as
// Windows-1252) and a tab or line break as a blank. A value stops the file,
// with a message naming the element and its value, when it holds a
// character with no plain form (the euro sign, a control character), when
// its fold gives one of the file's separators, or when its fold makes it
// longer than the element holds.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/x12_text.h"
#include "finishing/finished_text.h"

namespace qm::finishing {

// The characters of `value` (Windows-1252) that have no form in the X12
// character set, each once, in the order they first appear; "" when every
// character is printable ASCII or folds to it. Tabs and line breaks fold to
// blanks.
std::string UnfoldableCharacters(std::string_view value);

// The characters for a message: "€", "character code 7".
std::string DescribeCharacters(std::string_view characters);

// True when every byte of the segment is printable ASCII (claim separators
// aside): nothing to fold.
bool IsPlainSegment(std::string_view segment, const Separators& claim);

// What the gate knows of the file beyond its claim separators.
struct ValueRules {
    // The carrier's own separators: no fold may give one (nor one of the
    // claim's), since the value would be split in the finished file.
    std::string separators;
    // The most characters an element holds, by its name ("NM103"). GS02
    // and GS03 hold 15 when not given; the ISA's elements keep their width.
    std::map<std::string, std::size_t> maxima;
    // How the claim file's text is written (common/x12_text.h): every value
    // of the file is read as that file reads it.
    common::TextEncoding encoding = common::TextEncoding::Undecided;
};

// A value for a message (Windows-1252 text), its letters as a file of
// `encoding` reads them: a UTF-8 letter as the Windows-1252 letter the
// message can show, else by its code point ("NGUY[U+1EC4]N"); a control
// character by its code in brackets ("DOE[7]").
std::string ShownValue(std::string_view value, common::TextEncoding encoding);

// The most characters a 4010 element of the 837 holds, by its name ("NTE02",
// a component as "SV101-2"), for an element the carrier's matrix does not
// list; nullopt when it is none the gate knows.
std::optional<std::size_t> X12ElementMaximum(std::string_view name);

// Appends `segment` to `out` with each element's value folded to the X12
// character set (common::foldX12Value) and the claim separators kept. The ISA
// segment goes out with its 16 elements at their fixed widths in characters:
// a value is folded first and then padded with blanks to its element's width,
// whatever the bytes it was written with; a plain value of another width is
// padded where the element is text (ISA02, ISA04, ISA06, ISA08) and refused
// elsewhere, and a header of another number of elements is refused. Returns the refusal (nothing appended) when a
// value holds a character with no fold, its fold gives a separator, an ISA
// value is longer than its element's width, a value grown by its fold passes
// its element's maximum (by the matrix, else by the 4010 maxima the gate
// knows) or grows where no maximum is known, a value reads two ways that
// differ (rules.encoding), or the segment would go out with no value: "The
// value "<value>" of <ID><nn> ...". Blanks a fold leaves at either end of a
// value (a tab, a no-break space) are dropped; a value they leave blank at
// the segment's end goes with its separator.
std::optional<std::string> AppendFoldedSegment(std::string_view segment, const Separators& claim,
                                               std::string& out, const ValueRules& rules = {});

}  // namespace qm::finishing
