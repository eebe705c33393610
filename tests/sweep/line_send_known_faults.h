// The faults the out-box's send roads over the line share: the road is the
// claim run's up to its send, so the claim run's faults show on it too.
#pragma once

#include <string>
#include <vector>

#include "support/sweep/road_sweep.h"
#include "sweep/known_faults.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {

inline std::vector<KnownFault> lineSendKnownFaultsOf(const std::string& road) {
    std::vector<KnownFault> known;
    for (const auto& list : {knownFaults(), modesKnownFaults()})
        for (KnownFault k : list)
            if (k.road == "claim run") {
                k.road = road;
                known.push_back(k);
            } else if (k.road == road) {
                known.push_back(k);  // the send's own
            }
    // The first held as it writes a carrier's finished file while another
    // workstation goes the road (or runs New File from a window opened
    // before): that carrier's claims end in no finished file (the claim
    // run's New File; listed over the road, as its steps move).
    // The steps: from the carrier's SEND made to its finished file renamed
    // into place, for each carrier.
    for (const char* mode : {"second", "stale"})
        for (const char* rule : {kOneFilePerClaim, kBilledOnce, kTablesWhole})
            for (const std::string carrier : {"MC", "BS"})
                known.push_back(betweenSteps(road, mode, "^create data/carriers/" + carrier + "/SEND$",
                                             "-> data/carriers/" + carrier + "/" + carrier + "[0-9]+\\.F[0-9]+$", rule,
                                             "held as it writes a carrier's finished file, another's run: the claims "
                                             "in no finished file"));
    return known;
}

}  // namespace qm::sweep
