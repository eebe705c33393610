/*
 * Passes each batch step on to the intake function of the same name, together with the objects
 * that function works on. The adapter holds only references, so those objects must outlive it.
 */
#include "batch/intake_steps.h"

#include "intake/split.h"
#include "intake/working_copy.h"
#include "intake/x12_load.h"

namespace qm::batch {

void IntakeStepsOverIntake::MoveClaimsFile(const std::string& claimFile, const std::string& carrierAbbr) {
    // The intake:: qualifier is needed: unqualified, the name would find this member function
    // first.
    intake::MoveClaimsFile(shared_, prompter_, claimFile, carrierAbbr);
}

void IntakeStepsOverIntake::RecordParseFile(const std::string& claimFile) {
    intake::RecordParseFile(shared_, prompter_, progress_, claimFile);
}

std::int32_t IntakeStepsOverIntake::GetClaimCount(const std::string& claimFile) {
    return intake::GetClaimCount(shared_, prompter_, progress_, claimFile);
}

void IntakeStepsOverIntake::DBFMerge(const std::string& claimFile) {
    intake::DBFMerge(shared_, prompter_, progress_, claimFile);
}

void IntakeStepsOverIntake::DBFParsebyCarrier() {
    intake::DBFParsebyCarrier(shared_, prompter_, settings_, outbox_);
}

}  // namespace qm::batch
