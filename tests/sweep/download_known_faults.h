// The steps of the transmission roads' sweeps (the dialogue's download and
// the manual Receive File) at which a rule still breaks because of a fault
// not mended yet, as tests/sweep/known_faults.h lists them for the claim
// roads. An entry goes when its mend lands.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> transmissionKnownFaults() { return {}; }

}  // namespace qm::sweep
