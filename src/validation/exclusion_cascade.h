// Excluding claims on the reply "{Exclude}": the claim of the record in
// error, or every claim under the billing provider, subscriber or patient
// loop the record belongs to, with the loops left without claims. The header
// and the trailer, and the carrier's last billing provider, are refused.
#pragma once

#include <string>

#include "validation/engine_context.h"

namespace qm::validation {

enum class ExclusionEnd {
    Done,            // excluded what it had to (or nothing, for a record without claim number)
    Refused,         // nothing excluded; the reply becomes "{Stop}"
    CarrierEmptied,  // the carrier's last claim went; `result` says how the engine goes on
};

struct ExclusionOutcome {
    ExclusionEnd end = ExclusionEnd::Done;
    StepResult result = StepResult::Continue;  // EndCarrier or EndRun for CarrierEmptied
};

// Message texts and titles.
std::string headerRefusalText();
std::string footerRefusalText();
std::string lastProviderText();
std::string providerExcludedText(long n);
std::string subscriberExcludedText(long n);
std::string patientExcludedText(long n);
std::string error16110Text();
inline constexpr const char* kError16110Title = "Error 16110";
inline constexpr const char* kLastClaimText = "All claims have been excluded for this carrier. No claims will be sent";
inline constexpr const char* kLastClaimTitle = "You just excluded your last claim";

// The exclusion for the record the work-table cursor stands on.
ExclusionOutcome ExcludeForError(EngineContext& ctx);

}  // namespace qm::validation
