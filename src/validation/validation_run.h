// The claim validation engine's entry: the run over the carriers of a claim
// file, each X12 carrier's set-up, walk and end.
#pragma once

#include <optional>
#include <string_view>

#include "common/date_time.h"
#include "validation/engine_context.h"
#include "validation/rule_dispatch.h"

namespace qm::validation {

// Checks every X12 carrier of CarriersToCheck (column 8 "Y") in turn and
// hands each one that was not stopped to the finishing step. Returns after
// the last carrier, or at once when the user chooses Abort in the error
// box. On return ErrorDecision holds the last reply ("{Stop}" after a stop).
// `applier` applies one matrix row; applyRuleRow when not given.
void dbfCheckforErrors(const EnginePorts& ports, RuleApplier applier = {});

// Whether an effective date of the CARRIER row (a date field, read as
// 'YYYY-MM-DD', or YYYYMMDD) has been reached on `today`: the date is today
// or earlier. A blank or unreadable date is not reached.
bool effectiveDateReached(const db::Value& date, const common::DateTime& today);

}  // namespace qm::validation
