// Keeping the rule matrix in step with the record walk: moving the matrix
// to the record's segment (forward over rules whose segments the file
// lacks, or back to the top when the file goes back to an earlier segment),
// the messages about missing required segments and loops, segments without
// rules, segments never to be sent, and going on after an exclusion.
#pragma once

#include <string>

#include "validation/engine_context.h"

namespace qm::validation {

// Message texts and titles.
std::string severeErrorTitle(long matrixSegIndex, const std::string& rawData);
std::string missingLoopText(const std::string& elementId, const std::string& name);
std::string missingSegmentText(const std::string& elementId, const std::string& name);
std::string noMatchTitle(long recordSegIndex);
std::string noMatchText(const std::string& rawData);
inline constexpr const char* kNoMatchAfterSkip = "No Match found for the following segment:";
inline constexpr const char* kCheckingRemaining = "Checking remaining claims for errors";

// Claim counting, the first step of every repositioning pass: a record of a
// claim not counted yet counts it (carrier count, ClaimsCheckedCount, the
// out-box row's claim count, "Checking Claim <i> of <n>").
void countClaim(EngineContext& ctx);

// Aligns the matrix with the current record. The walk runs it for every
// record it checks: `loopChanged` when the matrix row's Loop differs from the
// current loop (a repositioning pass first), else the segment match alone.
// Returns Continue with the matrix on the record's first rule row (the
// record may be a later one when segments without rules were passed over);
// NextRecord when the record was excluded (usage "N") or the work table ran
// out while passing over; EndCarrier when the user stopped the carrier.
StepResult AlignRecord(EngineContext& ctx, bool loopChanged);

// Cancel on a missing-segment or missing-loop message: "{STOP}" into
// CurrentClaimFile, "{Stop}" into ErrorDecision, the partially edited file,
// the carrier's unfinished HIST_TMP rows (by payer name) excluded, and the
// end of the carrier. Returns EndCarrier.
StepResult StopForMissingSegment(EngineContext& ctx);

// After an exclusion: when the record in error went with it, moves the walk
// to the next record that is not excluded, aligns the matrix with it and
// returns ResumeWalk; otherwise shows "Checking remaining claims for errors",
// empties the descriptor and returns Continue.
StepResult ResumeAfterExclusion(EngineContext& ctx);

}  // namespace qm::validation
