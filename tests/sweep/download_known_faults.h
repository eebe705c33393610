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
        "a YModem or Kermit file closed whole by the transfer program, the program killed before the program "
        "reported it closed: nothing on disk tells it whole (the file's size is not announced before the close), "
        "so the next start's clean-up of the stale receive removes it";
    return {
        {manual, "kill", 32, 34, kPayerFilesOnce, closedUntold},  // YModem: rz's close of manual-y.txt
        {manual, "kill", 57, 59, kPayerFilesOnce, closedUntold},  // Kermit: gkermit's close of manual-k.txt
    };
}

}  // namespace qm::sweep
