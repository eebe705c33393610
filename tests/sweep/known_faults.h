// The steps of the sweeps at which a rule still breaks because of a fault
// not mended yet: road, sweep ("kill" or "second"), the steps, the rule, and
// the fault. An entry goes when its mend lands (a sweep names the entries
// that no longer show). Steps are those of the road as it is counted now;
// a change that adds or removes steps of a road moves them.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> knownFaults() {
    // None: every step of the claim run and of the stop road keeps the rules.
    std::vector<KnownFault> known;
    return known;
}

}  // namespace qm::sweep
