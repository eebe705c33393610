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
        // the first file of the batch is kept: a file is lost (the second
        // one too while the first is being kept, though its data, the
        // report and the receive's folder were flushed: not traced yet);
        // cut between the flushes of the two folders of a file's move into
        // the kept folder, it is filed twice. After that, and through the
        // filing (folders made, the report list and its row flushed before
        // anything names them), every step keeps the files (download: 29
        // of 107 steps failed, all up to the first file's keeping and the
        // moves, 80 of 88 before; manual receive, every third step: 8 of
        // 63 failed, all of this kind).
        known.push_back(atAnyStep(road, "power", kPayerFilesOnce,
                                  "a received file lost to a power cut before it is kept (unflushed by its transfer "
                                  "program), or filed twice when cut during its move into the kept folder"));
    }
    return known;
}

}  // namespace qm::sweep
