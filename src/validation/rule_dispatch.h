// The one call through which the walk applies a matrix row to a record: the
// element checks with everything that hangs on them (fills, dates, amounts,
// conditional rules, valid values, formats, ICD9 and CPT cross-checks).
#pragma once

#include <functional>

#include "validation/engine_context.h"

namespace qm::validation {

// Applies ctx.rule to ctx.workingText. The walk has emptied ctx.row; the
// checks leave the final value in ctx.row.valueUnderTest (and the value as
// read in ctx.row.valueAsRead), and the walk's put step writes it into the
// segment. Returns Continue, or whatever a raised error's reply asked the
// walk to do (RestartRow, ResumeWalk, NextRecord, EndCarrier, EndRun);
// RecheckValue is handled inside the element checks.
StepResult applyRuleRow(EngineContext& ctx);

// What the walk calls for each matrix row: applyRuleRow unless the caller
// of the engine gives another (tests script the checks this way).
using RuleApplier = std::function<StepResult(EngineContext&)>;

// Reads the rule's element from the working text ("{BLANK}" when empty or
// absent) into the value under test and the value as read, and trims the
// value under test: the first two steps of every rule row.
void readRuleValue(EngineContext& ctx);

}  // namespace qm::validation
