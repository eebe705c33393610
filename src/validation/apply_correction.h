// A corrected value from an error dialog: taking it as the value under test
// (or as a pending value for the second element of a rule pair), and putting
// the final value into the segment when the rule row's checks end.
#pragma once

#include <string>

#include "validation/engine_context.h"

namespace qm::validation {

// The correction step of the reply dispatch (a reply that is none of the
// three keywords, the empty text included). Slot 19 "TWO": the reply waits
// as the pending value of the element named by slots 14, 16, 18 (beside
// the pending values of other elements); otherwise it becomes the value
// under test. With RecheckValues 1 returns
// RecheckValue (slot 19 emptied, the other slots kept); otherwise empties
// the descriptor and returns Continue.
StepResult ApplyCorrection(EngineContext& ctx);

// The put step, when a rule row's checks end: a value under test that
// differs from the value as read goes into the working text; then each
// pending second value goes into the nearest record of the same claim with
// its target SEGINDEX, searched from the current record on (forward when the
// target lies after the rule's segment, else backward; the current record
// is the working text), or, when there is none, the "Error fixing record:"
// message is shown for it. Clears what was pending.
void PutCorrectedValue(EngineContext& ctx);

// The message shown when the target record is missing.
std::string errorFixingRecordText(const std::string& targetSegIndex, const std::string& value);

}  // namespace qm::validation
