// The AltaPoint 7 selection's field rules that need no window: stepping a
// date field with the numeric keypad's plus and minus keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace qm::altapoint::ap7 {

enum class DateStep { Later, Earlier };

// An empty field becomes today as "MM/DD/YYYY"; a date moves one day (365
// with Shift alone) and is shown in the short date form; any other text
// stays (nullopt).
std::optional<std::string> steppedDate(std::string_view text, DateStep step, bool shiftAlone,
                                       const common::DateTime& today);

}  // namespace qm::altapoint::ap7
