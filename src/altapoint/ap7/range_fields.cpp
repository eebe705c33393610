/*
 * Steps the date in a text field by a day or a year of 365 days, and fills an empty field with
 * today.
 */
#include "altapoint/ap7/range_fields.h"

#include <cmath>

#include "common/vbformat.h"

namespace qm::altapoint::ap7 {

std::optional<std::string> steppedDate(std::string_view text, DateStep step, bool shiftAlone,
                                       const common::DateTime& today) {
    if (text.empty())
        return common::FormatDate(today, "mm/dd/yyyy");
    const auto date = common::ParseDate(text);
    if (!date || !date->hasDate())
        return std::nullopt;
    const double days = (shiftAlone ? 365.0 : 1.0) * (step == DateStep::Later ? 1.0 : -1.0);
    // The floor drops a time of day: serial 45000.75 stepped one day later gives 45001.
    const auto moved = common::DateTime::fromSerial(std::floor(date->serial()) + days);
    if (!moved)
        return std::nullopt;
    return common::ShortDate(*moved);
}

}  // namespace qm::altapoint::ap7
