// How the engine's in-memory tables find a stored value the way the table
// layer's `column = ?` finds it: a bound whole number equals a stored number
// of the same value (10 and 10.0), a logical as 1 or 0, and, in a text
// column, the text that spells the number ("10", never "010" or " 10"); a
// bound text equals a stored text without regard to ASCII letter case. A
// blank (Null) value equals nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/value.h"

namespace qm::validation {

// The whole number under which `stored` is found; false when no bound whole
// number finds it. `textColumn`: the value comes from a text column.
bool wholeNumberKey(const db::Value& stored, bool textColumn, std::int64_t& key);

// Text as it compares without regard to case (ASCII letters folded).
std::string caseBlindKey(std::string_view text);

}  // namespace qm::validation
