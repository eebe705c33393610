// The walk over one carrier's work table: each record not excluded is
// aligned with the rule matrix, has every matrix row of its segment applied,
// and is written back when its text changed.
#pragma once

#include "common/error_guard.h"
#include "validation/engine_context.h"

namespace qm::validation {

// Walks from the work table's first row to its end. Returns Continue when
// the work table was walked to its end (the caller then finishes the
// carrier), EndCarrier when the carrier was stopped or emptied (its cursors
// are closed), EndRun when the call ends (the last carrier emptied, or Abort
// in the error box).
StepResult walkCarrier(EngineContext& ctx, common::ErrorGuard& guard);

// One record from the loop-change test on (the text is in ctx.workingText):
// alignment, rendering provider, institutional merge, the matrix rows of
// the segment, write-back.
StepResult checkRecord(EngineContext& ctx, common::ErrorGuard& guard);

}  // namespace qm::validation
