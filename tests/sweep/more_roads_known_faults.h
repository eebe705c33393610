// The steps of the history export's, the options', the 270 request's, the
// carrier setup's and the start-up's settings import and carrier table
// roads known to break a rule, kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> moreRoadsKnownFaults() {
    std::vector<KnownFault> known;
    // A request file is written before its out-box row: a kill between the
    // two leaves the file unlisted in the carrier's folder (never sent; its
    // name and batch number are not given again).
    for (const char* sweep : {"kill", "power"})
        known.push_back(atAnyStep("270 eligibility request", sweep, kOneFilePerClaim,
                                  "a request file written just before a kill is left out of the out-box"));
    return known;
}

}  // namespace qm::sweep
