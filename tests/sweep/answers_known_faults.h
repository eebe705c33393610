// The steps of the payers' answers' roads (the per-check remittance saves,
// the 997 and 277 translations, the mailbox's folder commands) known to
// break a rule, kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> answersKnownFaults() {
    std::vector<KnownFault> known;
    return known;
}

}  // namespace qm::sweep
