// The steps of the transmission roads' sweeps (the dialogue's download and
// the manual Receive File) at which a rule still breaks because of a fault
// not mended yet, as tests/sweep/known_faults.h lists them for the claim
// roads. An entry goes when its mend lands.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> transmissionKnownFaults() {
    std::vector<KnownFault> known;
    for (const char* road : {"line download", "manual receive"}) {
        // A power cut: a received file kept for the next start, and its
        // folder, are not flushed before the transfer's end is recorded.
        known.push_back(atAnyStep(road, "power", kPayerFilesOnce,
                                  "a received file and its kept folder not flushed: it arrived whole and is lost"));
        known.push_back(atAnyStep(road, "power", kTablesWhole, "report rows not flushed"));
        known.push_back(atAnyStep(road, "fault", kPayerFilesOnce, "a failed write of a received file loses it"));
        known.push_back(atAnyStep(road, "fault", kTablesWhole, "a failed write leaves the report list short"));
        known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed write of a received file said nothing"));
    }
    return known;
}

}  // namespace qm::sweep
