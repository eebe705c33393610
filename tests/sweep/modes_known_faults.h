// The steps of the sweeps' other modes (another order, the next morning, a
// stale read, a second user, every answer) at which a rule still breaks
// because of a fault not mended yet: road, mode, the steps, the rule, and
// the fault. An entry goes when its mend lands (a sweep names the entries
// that no longer show). Steps are those of the road as it is counted now.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"
#include "support/sweep/rules_more.h"

namespace qm::sweep {

inline std::vector<KnownFault> modesKnownFaults() {
    std::vector<KnownFault> known;
    return known;
}

// A road's own known faults with those of the other modes.
template <std::vector<KnownFault> (*Own)()>
std::vector<KnownFault> withModesKnownFaults() {
    std::vector<KnownFault> all = Own();
    for (auto& k : modesKnownFaults()) all.push_back(k);
    return all;
}

}  // namespace qm::sweep
