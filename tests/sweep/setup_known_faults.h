// The steps of the setup roads' sweeps at which a rule still breaks because
// of a fault not mended yet (see known_faults.h for the form of an entry).
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> setupKnownFaults() {
    // The first start of a new program version brings the carrier table to
    // the current layout (through TEMPCAR) without a word: after a setup
    // killed once its carrier table was in place, the start after the kill
    // is that first start. It settles nothing of the killed run, but the
    // checker sees the folder change.
    const char* firstStart =
        "the first start after a setup rebuilds the carrier table for the new program version without a word";
    return {
        {"setup new installation", "kill", 94, 100, kStartupTells, firstStart},
        {"setup upgrade history move", "kill", 95, 100, kStartupTells, firstStart},
    };
}

}  // namespace qm::sweep
