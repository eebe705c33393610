// The steps of the AltaPoint roads' sweeps at which a rule still breaks
// because of a fault not mended yet: road, sweep ("kill", "power", "fault",
// "second" or "second folder"), the steps, the rule, and the fault. An entry goes when
// its mend lands (a sweep names the entries that no longer show). Steps are
// those of the road as it is counted now; a change that adds or removes
// steps of a road moves them. (A carrier's work table is sometimes written
// in two runs of writes instead of one: the ranges after the first carrier's
// finishing reach one step further.)
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

// A claim marked billed in the practice exactly when it is in a finished
// file of some workstation, once (one billing-history row).
inline constexpr const char* kPracticeMarks = "a claim marked billed in the practice exactly when its file exists, once";

inline std::vector<KnownFault> altaPointKnownFaults() {
    std::vector<KnownFault> known;
    // A failed call: a write in a carrier's finishing that fails, answered
    // Abort, leaves the carrier's finished file on disk but out of the
    // out-box, and the next run writes its claims into a second file (with
    // their History and STATUS rows); a failed flush of History in the run's
    // history append is not told.
    for (const char* road : {"AltaPoint 5 get claims", "AltaPoint 7 get claims"}) {
        const char* aborted = "an Abort at a failed write in a carrier's finishing leaves its finished file out of "
                              "the out-box; the next run writes its claims again";
        known.push_back(atAnyStep(road, "fault", kOneFilePerClaim, aborted));
        known.push_back(atAnyStep(road, "fault", kTablesWhole, aborted));
        known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed flush of History in the history append said nothing"));
    }
    return known;
}

}  // namespace qm::sweep
