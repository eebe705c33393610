// The steps of the stop-with-a-refused-carrier road known to break a rule,
// kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> stopRefusedKnownFaults() {
    std::vector<KnownFault> known;
    const char* road = "stop checking with a refused carrier";
    known.push_back(atAnyStep(road, "fault", kOneFilePerClaim, "a failed write loses the claims it held"));
    known.push_back(atAnyStep(road, "fault", kBilledOnce, "a failed write loses history rows"));
    known.push_back(atAnyStep(road, "fault", kTablesWhole, "a failed write leaves a table short"));
    known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed write said nothing"));
    return known;
}

}  // namespace qm::sweep
