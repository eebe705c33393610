// The steps of the stop-with-a-refused-carrier road known to break a rule,
// kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> stopRefusedKnownFaults() {
    std::vector<KnownFault> known;
    const char* road = "stop checking with a refused carrier";
    // A power cut from the carrier's finished file to the run table's end,
    // on the data folder's first run: History, made in the run, is gone
    // after the cut, with the carrier's out-box row.
    for (const char* rule : {kOneFilePerClaim, kBilledOnce, kTablesWhole})
        known.push_back(atAnyStep(road, "power", rule,
                                  "cut after the finished file: the first run's History gone, the out-box row lost"));
    return known;
}

}  // namespace qm::sweep
