// The steps of the stop-with-a-refused-carrier road known to break a rule,
// kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> stopRefusedKnownFaults() {
    std::vector<KnownFault> known;
    return known;
}

}  // namespace qm::sweep
