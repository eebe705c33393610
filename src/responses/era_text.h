// Text routines of the remittance (835) window: reading one element of a
// segment with the window's separators, the two rewrites of a remittance
// text (reason-45 patient-responsibility adjustments, claim identifiers cut
// at their first "-"), the provider-level adjustment reason texts, and the
// line-break rules of each reader of an 835 text.
//
// Positions 104, 105 and 106 (counted from 1) are the element separator, the
// component separator and the segment terminator of the ISA segment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::responses {

// The ERA window's three separators (one character each; empty when the text
// is too short to have them).
struct EraSeparators {
    std::string element;
    std::string subElement;
    std::string terminator;

    // Characters 104, 105 and 106 of `text`; "" for those beyond its end.
    static EraSeparators of(std::string_view text);
};

// One element (0 = segment id) or component (0 and 1 = the first) of
// `segment`, blanks trimmed at both ends; "" when there is no such element or
// component. The walk stops at the terminator.
std::string GetANSIValue(std::string_view segment, int element, int component, const EraSeparators& separators);

// Removes every adjustment with reason 45 from the CAS segments of group PR;
// a CAS segment left with its group code only is dropped. CR LF pairs are
// removed (one pass). A text shorter than 106 characters comes back with its
// CR LF pairs removed.
std::string CheckPR45(std::string_view text);

// Cuts element 1 of every CLP segment before its first "-"; CR LF pairs are
// removed (one pass).
std::string CheckCLP01(std::string_view text);

// The text of a provider-level adjustment reason code ("WO" gives
// "WO Overpayment Recovery"); "" for a code not in the table.
std::string PLBReasonText(std::string_view code);

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The line-break rules. Each reader of an 835 text has its own; a rule tests
// where the FIRST occurrence of each line-break form stands (position 106 is
// the ISA terminator's place) and acts on the first that applies.

// The window's load: CR LF, then LF, then CR at 106 become "~"; otherwise
// every CR and every LF is removed.
std::string normaliseForSummary(std::string_view text);
// The parser: CR LF, then LF, then CR at 106 become "~"; otherwise every
// CR LF pair is removed (lone CR or LF stay).
std::string normaliseForParser(std::string_view text);
// Advanced Options: CR LF, then CR, then LF at 106 become "~"; otherwise
// every CR LF pair is removed.
std::string normaliseForAdvancedOptions(std::string_view text);

// The pieces the 835 readers cut a text into and join it back from.
namespace era_pieces {
// Segments of `text` cut after every terminator, each keeping it; the piece
// after the last terminator (normally empty) is the last entry.
std::vector<std::string> cutAfter(std::string_view text, char terminator);
// `parts` joined with `sep` between them.
std::string joinWith(const std::vector<std::string>& parts, char sep);
// Whether the first occurrence of `form` in `text` is at character 106.
bool firstAt106(std::string_view text, std::string_view form);
}  // namespace era_pieces

}  // namespace qm::responses
