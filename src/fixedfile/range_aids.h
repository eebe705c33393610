// The small aids of the Tovrel window's range boxes: the keypad plus and
// minus on the date boxes, and the code look-ups' lists.
#pragma once

#include <optional>
#include <string>

#include "common/date_time.h"

namespace qm::fixedfile {

// Keypad plus (up) or minus (down) on a date box: an empty box gets today as
// "MM/DD/YYYY"; a box holding a date moves 1 day, or 365 days with Shift
// alone, and shows the short date; any other text: nullopt (unchanged).
std::optional<std::string> StepDateBox(const std::string& text, bool up, bool shiftAlone,
                                       const common::DateTime& today);

// The list behind look-up button `index` (0-13; 0-6 From, 7-13 To).
struct RangeLookup {
    std::string kind;   // "INS", "GUAR", "PAT", "PRV", "PTYPE1", "PTYPE2", "INSTYPE"
    std::string query;  // over the practice's tables
};
RangeLookup RangeLookupFor(int index, const std::string& prefix);

}  // namespace qm::fixedfile
