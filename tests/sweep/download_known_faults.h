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
        // A power cut from the transfer program's close of a received file
        // (it never flushes it, and tells its sender it has the file) until
        // that file, its name and the report that tells it whole are
        // flushed, before it is kept: the file is lost. From there, through
        // its keeping (a name a cut brings back in the receive's folder
        // beside its kept copy is not filed again) and the filing (folders
        // made, the report list and its row flushed before anything names
        // them), every step keeps the files.
        // The steps: a received file made and closed in the receive's folder,
        // and each flush there until the file, the report and the folder are
        // on the disk (each receive of the road).
        for (const char* state : {"power", "power kept", "power rename"})
            known.push_back(atSteps(road, state, "^(create|fclose\\[[0-9]+\\]|fsync) data/\\.receiving/receive-",
                                    kPayerFilesOnce,
                                    "a received file lost to a power cut before it is flushed (unflushed by its "
                                    "transfer program)"));
    }
    // A batch of two files cut by a power cut while the first is being kept
    // (from the kept folder's making to the flush of the receive's folder
    // once the first file has left it): the next start files the first file,
    // and the second one, whole and flushed in the receive's folder, is lost.
    for (const char* state : {"power", "power kept", "power rename"})
        known.push_back(betweenSteps("line download", state, "^mkdir data/\\.receiving/kept$",
                                     "^fsync data/\\.receiving/receive-[^/]+$", kPayerFilesOnce,
                                     "a second file of the batch lost to a power cut while the first is kept"));
    return known;
}

}  // namespace qm::sweep
