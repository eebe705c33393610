// The engine's rows in the run's error and action log ERRORS (Errors.dbf in
// the data folder): an ignored error, a stop, an excluded claim.
#pragma once

#include <optional>
#include <string_view>

#include "validation/engine_context.h"

namespace qm::validation {

enum class LogRowKind { Ignore, Stop, Exclusion };

inline constexpr std::string_view kActionIgnore = "The user chose to IGNORE this error";
inline constexpr std::string_view kActionStop = "The user chose to STOP checking at this point";
inline constexpr std::string_view kActionExcluded = "This claim was EXCLUDED from the batch";
inline constexpr std::string_view kNotApplicable = "Not Applicable";

// Appends one row: the claim's HIST_TMP columns (CHARTNO, PTNAME, DOS1,
// PROCMOD, CHARGE, PROVIDER) when slot 9 of the descriptor holds a claim,
// R_CODE = slot 1, REASON = slot 6 + " was " + slot 4, ACTION by kind. The
// claim is slot 9 read as a number for Ignore and Stop, `claim` for an
// exclusion. Texts longer than their column are cut to it. Creates
// Errors.dbf when it is missing.
void appendErrorLogRow(EngineContext& ctx, LogRowKind kind, std::optional<long> claim = std::nullopt);

}  // namespace qm::validation
