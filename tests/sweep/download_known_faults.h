// The steps of the transmission roads' sweeps (the dialogue's download and
// the manual Receive File) at which a rule still breaks because of a fault
// not mended yet, as tests/sweep/known_faults.h lists them for the claim
// roads. An entry goes when its mend lands.
#pragma once

#include <string>
#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> transmissionKnownFaults() {
    std::vector<KnownFault> known;
    for (const char* road : {"line download", "manual receive"}) {
        // A power cut between the transfer program's close of a received
        // file (which it never flushes, after telling the sender it has the
        // file) and the flush that keeps it: the file is lost. The kept
        // file, its entry and their folders are flushed before anything
        // names them, yet the cut still loses the file at later steps, the
        // filed copy too (seen at every step from 8 to the end of the
        // download's 88); the cause is not confirmed: a folder made on the
        // road (the kept folder, the receive folder) not flushed into its
        // own folder is the likeliest.
        known.push_back(atAnyStep(road, "power", kPayerFilesOnce,
                                  "a received file lost to a power cut: unflushed by its transfer program, or a "
                                  "folder made on the road not flushed into its own"));
        if (std::string(road) == "manual receive")
            known.push_back(atAnyStep(road, "power", kTablesWhole, "report rows not flushed"));
        known.push_back(atAnyStep(road, "fault", kPayerFilesOnce, "a failed write of a received file loses it"));
        known.push_back(atAnyStep(road, "fault", kTablesWhole, "a failed write leaves the report list short"));
        known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed write of a received file said nothing"));
    }
    return known;
}

}  // namespace qm::sweep
