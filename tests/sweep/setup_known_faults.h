// The steps of the setup roads' sweeps at which a rule still breaks because
// of a fault not mended yet (see known_faults.h for the form of an entry).
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep {

inline std::vector<KnownFault> setupKnownFaults() {
    return {};
}

}  // namespace qm::sweep
