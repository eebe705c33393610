// The X12 element codec: reading one element (or one component of a
// composite element) of a segment, writing one back, and writing a value into
// a fixed position of a fixed-length NSF record.
//
// Segments are split with the separators of the claim data being handled,
// read afresh at every call from SharedValues (ElementSeparator,
// SubElementSeparator, SegmentTerminator). Element 0 is the segment
// identifier; element n the text after the n-th element separator. Components
// are numbered from 1; component number 0 means the element itself when it is
// simple and its first component when it is composite.
//
// With "*", ":" and "~":
//   GetFieldValue(s, 3, 0, "NM1*41*2*ABC~", true)          "ABC"
//   GetFieldValue(s, 1, 2, "SV1*HC:99213*50~", true)       "99213"
//   GetFieldValue(s, 4, 0, "NM1*41*2*ABC~", false)         "{BLANK}"
//   PutFieldValue(s, 5, 0, "NM1*41*2*ABC~", "q")           "NM1*41*2*ABC**Q~"
//   PutFieldValue(s, 1, 4, "SV1*HC:99213*50~", "x")        "SV1*HC:99213::X*50~"
//   StuffValue("ABCDEFGHIJ", "xy", 3, 4)                   "ABxy  GHIJ"
//
// Element, component and width arguments below 0 and a first position below
// 1 are refused with NumberedError 5 ("Invalid procedure call or argument"),
// which the caller's error guard shows.
#pragma once

#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "common/x12_text.h"
#include "platform/dbf/dbf.h"

namespace qm::common {

// What GetFieldValue answers for an empty or missing element when its caller
// does not ask for a plain empty text.
inline constexpr std::string_view kBlankMarker = "{BLANK}";

// The three separators a segment is split with.
// With them, the encoding of the claim file's text, which PutFieldValue
// upper-cases a value by (its letters, never its bytes).
struct X12Separators {
    std::string_view element;
    std::string_view subElement;
    std::string_view terminator;
    TextEncoding encoding = TextEncoding::Undecided;

    static X12Separators of(const common::SharedValues& shared) {
        return {shared.ElementSeparator, shared.SubElementSeparator, shared.SegmentTerminator,
                textEncodingFromName(shared.ClaimFileEncoding)};
    }
};

// One element or component of `segment`, with every segment terminator
// removed. An empty or missing one gives "" when `plainEmpty` is true and
// "{BLANK}" when it is false. The emptiness test comes before the terminator
// is removed, so a last element holding only the terminator ("REF*EI*~",
// element 2) gives "" either way. Blanks and letter case stay as they are.
std::string GetFieldValue(const common::SharedValues& shared, int element, int subElement,
                          std::string_view segment, bool plainEmpty);
std::string GetFieldValue(const X12Separators& separators, int element, int subElement,
                          std::string_view segment, bool plainEmpty);

// `segment` with one element or component replaced. The value is trimmed of
// blanks, fitted to `width` letters (0: as it is; a longer value is cut, a
// shorter one padded with blanks only when `pad` is true) and upper-cased,
// letter by letter as the claim file's encoding reads it. Missing
// element and component separators are added before it; everything before
// the addressed position and everything from the separator or terminator
// that ends the old value onward stays. Element 0 replaces the segment
// identifier.
std::string PutFieldValue(const common::SharedValues& shared, int element, int subElement,
                          std::string_view segment, std::string_view value, int width = 0, bool pad = false);
// A table field or number taken as its text (numbers in the runtime's plain
// form, 125.5 -> "125.5"; Null as "").
std::string PutFieldValue(const common::SharedValues& shared, int element, int subElement,
                          std::string_view segment, const dbf::Value& value, int width = 0, bool pad = false);
std::string PutFieldValue(const X12Separators& separators, int element, int subElement,
                          std::string_view segment, std::string_view value, int width = 0, bool pad = false);
// Texts given as such (these spare callers the choice between a text and a
// field value).
inline std::string PutFieldValue(const common::SharedValues& shared, int element, int subElement,
                                 std::string_view segment, const char* value, int width = 0, bool pad = false) {
    return PutFieldValue(shared, element, subElement, segment, std::string_view(value), width, pad);
}
inline std::string PutFieldValue(const common::SharedValues& shared, int element, int subElement,
                                 std::string_view segment, const std::string& value, int width = 0,
                                 bool pad = false) {
    return PutFieldValue(shared, element, subElement, segment, std::string_view(value), width, pad);
}

// `record` with `value` written into the field that starts at `position`
// (from 1) and is `width` characters wide: left-justified and filled with
// blanks, or cut to the width; no trimming, no change of case. A record
// shorter than the field's last position is first lengthened with blanks up
// to it.
std::string StuffValue(std::string_view record, std::string_view value, int position, int width);

}  // namespace qm::common

// The claim pipeline reads the codec under its intake names.
namespace qm::intake {
using common::GetFieldValue;
using common::kBlankMarker;
using common::PutFieldValue;
using common::StuffValue;
using common::X12Separators;
}  // namespace qm::intake
