// The steps of the sweeps at which a rule still breaks because of a fault
// that is being mended elsewhere: road, sweep ("kill" or "second"), step,
// the rule, and the fault. An entry goes when its mend lands (the sweep
// names entries that no longer show).
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> knownFaults() {
    return {};
}

}  // namespace qm::sweep
