// Merging the service lines of an institutional claim that carry the same
// revenue code: the later lines' charges go into the first line, the later
// lines are excluded, and the line numbers that follow are made consecutive.
#pragma once

#include <string_view>

#include "validation/engine_context.h"

namespace qm::validation {

// True when the trimmed text is a decimal number (sign, digits, one point).
bool isPlainNumber(std::string_view text);

// Runs on the current SV2 record (SEGINDEX 16200): its text is
// ctx.workingText; the work-table cursor stays on it. Changes the working
// text (element 3, the total) and the EXCLUDED and RAWDATA columns of the
// claim's later service-line rows.
void MergeInstitutionalLines(EngineContext& ctx);

}  // namespace qm::validation
