// Raising a violation and acting on the reply. RaiseValidationError itself is
// declared with the context (engine_context.h); this adds the reply dispatch
// and the claim number of a record.
#pragma once

#include <string>

#include "validation/engine_context.h"

namespace qm::validation {

// Acts on shared.ErrorDecision (exact comparison): "{Stop}" the stop
// question, "{Ignore}" the ignore row, "{Exclude}" the exclusion (a refusal
// turns the reply into "{Stop}"), anything else a corrected value.
StepResult DispatchErrorReply(EngineContext& ctx);

// Slot 9: the CLAIM of the current work-table row, or, when it is 0, of the
// first following row with one; "" when none follows.
std::string claimNumberOfRecord(EngineContext& ctx);

}  // namespace qm::validation
