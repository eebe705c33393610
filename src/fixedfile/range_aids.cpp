/*
 * Moves the date in a range box by a number of days and turns a look-up button's number into its
 * list.
 */
#include "fixedfile/range_aids.h"

#include <cmath>

#include "altapoint/lookup.h"
#include "common/vbformat.h"

namespace qm::fixedfile {

std::optional<std::string> StepDateBox(const std::string& text, bool up, bool shiftAlone,
                                       const common::DateTime& today) {
    if (text.empty()) return common::FormatDate(today, "mm/dd/yyyy");
    const auto date = common::ParseDate(text);
    if (!date || !date->hasDate()) return std::nullopt;
    const int step = (shiftAlone ? 365 : 1) * (up ? 1 : -1);
    // floor drops a time of day. 365 days up from 1 March gives 29 February when a leap day lies
    // between.
    const auto moved = common::DateTime::fromSerial(std::floor(date->serial()) + step);
    if (!moved) return std::nullopt;
    return common::ShortDate(*moved);
}

RangeLookup RangeLookupFor(int index, const std::string& prefix) {
    static constexpr const char* kKinds[7] = {"INS", "GUAR", "PAT", "PRV", "PTYPE1", "PTYPE2", "INSTYPE"};
    // Wraps any index into 0 to 6: 8 gives 1, GUAR, and -1 gives 6, INSTYPE.
    const std::string kind = kKinds[((index % 7) + 7) % 7];
    return {kind, altapoint::LookupStatement(kind, prefix).value_or("")};
}

}  // namespace qm::fixedfile
