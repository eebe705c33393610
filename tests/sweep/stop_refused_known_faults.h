// The steps of the stop-with-a-refused-carrier road known to break a rule,
// kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"
#include "sweep/known_faults.h"

namespace qm::sweep {

inline std::vector<KnownFault> stopRefusedKnownFaults() {
    return stopUnsavedKnownFaults("stop checking with a refused carrier");
}

}  // namespace qm::sweep
