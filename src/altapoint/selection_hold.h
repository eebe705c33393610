// What a claim selection holds before it writes the batch table ECLAIMS that
// the claim generator then reads: the data folder's claim run (AltaPoint 7
// keeps ECLAIMS in the data folder) and the practice's (AltaPoint 5 keeps it
// in the AltaPoint data folder every workstation of the practice shares).
// Taken before the table is written, so that no workstation rewrites the
// selection another one's generator is reading; the generator that follows
// in this program takes both over, and they end with the batch run that
// marks the claims.
#pragma once

#include <memory>
#include <string>

#include "batch/claim_run_lock.h"
#include "common/shared_values.h"

namespace qm::altapoint {

struct SelectionHold {
    batch::ClaimRunHold run;
    std::shared_ptr<void> practice;
    // Why the selection may not be written (another workstation or data
    // folder has the run); "" when it may.
    std::string refusal;
};

// Takes the holds for the practice and data folder the shared values name.
// A folder or practice where no hold can be kept (its lock file cannot be
// made, the server refuses the hold) does not stop the selection, as it does
// not stop the generator.
SelectionHold TakeSelectionHold(const common::SharedValues& shared);

}  // namespace qm::altapoint
