// The carriers of the claim file being processed whose finished file a value
// refused: the file cannot go as it is and would be refused again, so the
// claim run lets its claims go with the claim file instead of keeping them
// for Last File. Kept for the process: one claim run at a time.
#pragma once

#include <string>

namespace qm::finishing {

// Notes that a value refused the carrier's finished file.
void NoteValueRefused(const std::string& carrierAbbr);
// Whether a value refused the carrier's file since the last ForgetValueRefusals
// (letter case aside).
bool ValueRefused(const std::string& carrierAbbr);
// Notes that a failure ended the carrier's finishing (the user answered
// Abort): whatever it stamped or wrote of its file does not count as made.
void NoteFinishingEnded(const std::string& carrierAbbr);
// Whether a failure ended the carrier's finishing since the last
// ForgetValueRefusals (letter case aside).
bool FinishingEnded(const std::string& carrierAbbr);
// Forgets them all, refusals and ended finishings (as each claim file begins).
void ForgetValueRefusals();

}  // namespace qm::finishing
