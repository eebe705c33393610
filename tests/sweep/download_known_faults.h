// The steps of the transmission roads' sweeps (the dialogue's download and
// the manual Receive File) at which a rule still breaks because of a fault
// not mended yet, as tests/sweep/known_faults.h lists them for the claim
// roads. An entry goes when its mend lands.
#pragma once

#include <string>
#include <vector>

#include "support/sweep/road_sweep.h"
#include "sweep/download_board.h"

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
    // The same fault of the transfer program when it closes the batch's
    // second file while the program keeps the first: the second, closed
    // and told to its sender as received, is on the disk only at the
    // program's next flush of the receive's folder (every closed file of it
    // is flushed before each file is kept), so a power cut in the first
    // file's keeping meanwhile loses it. It shows at times (when the second
    // file ends during that keeping).
    // The steps: from the kept folder's making to the flush of the
    // receive's folder once the first file has left it.
    for (const char* state : {"power", "power kept", "power rename"})
        known.push_back(betweenSteps("line download", state, "^mkdir data/\\.receiving/kept$",
                                     "^fsync data/\\.receiving/receive-[^/]+$", kPayerFilesOnce,
                                     "a second file of the batch, closed by its transfer program while the first "
                                     "is kept, lost to a power cut before it is flushed"));
    // An XModem file of 128-byte blocks and whole receive buffers (4096
    // bytes and their multiples) whose transfer program is stopped right at
    // its close, before it counts the file: rz writes the last buffer at the
    // close, after it reported the sender's end, and reports neither the
    // blocks' sizes nor a size (XModem announces none), so such a file is
    // whole or lacks its last buffer, and the next start does not take it
    // as whole. Files of 1K blocks (YModem, XModem-1K) are told by the
    // blocks taken; the manual receive's short reports never end on a
    // buffer's edge.
    if (board::drawnDownload().protocol <= 1)
        for (const char* mode : {"kill", "order", "night", "answers", "same pid"})
            known.push_back(atSteps("line download", mode,
                                    "^fclose\\[(4096|8192|12288|16384|20480)\\] data/\\.receiving/receive-",
                                    kPayerFilesOnce,
                                    "an XModem file of 128-byte blocks and whole receive buffers stopped at its "
                                    "close, before its count: not known whole"));
    return known;
}

}  // namespace qm::sweep
