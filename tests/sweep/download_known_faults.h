// The steps of the transmission roads' sweeps (the dialogue's download and
// the manual Receive File) at which a rule still breaks because of a fault
// not mended yet, as tests/sweep/known_faults.h lists them for the claim
// roads. An entry goes when its mend lands.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> transmissionKnownFaults() {
    const char* manual = "manual receive";
    const char* closedUntold =
        "a YModem file closed whole by rz, the program killed before rz reported it closed: rz's report tells "
        "the sender's end of the file before the close but not the size the sender announced, and rz writes "
        "the last of the data only at the close, so nothing tells the file whole and the next start's clean-up "
        "of the stale receive removes it";
    return {
        {manual, "kill", 32, 34, kPayerFilesOnce, closedUntold},  // YModem: rz's close of manual-y.txt
    };
}

}  // namespace qm::sweep
