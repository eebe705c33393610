// The steps of the history export's and the options' roads known to break a
// rule, kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> moreRoadsKnownFaults() {
    std::vector<KnownFault> known;
    return known;
}

}  // namespace qm::sweep
