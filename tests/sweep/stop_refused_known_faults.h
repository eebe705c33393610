// The steps of the stop-with-a-refused-carrier road known to break a rule,
// kept apart from the other roads' lists.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"
#include "support/sweep/rules.h"

namespace qm::sweep {

inline std::vector<KnownFault> stopRefusedKnownFaults() {
    const char* road = "stop checking with a refused carrier";
    std::vector<KnownFault> known;
    for (const char* rule : {kOneFilePerClaim, kBilledOnce, kTablesWhole}) {
        // Kept by decision: a second claim file's New File answered No to
        // "Abort processing new file?" replaces the stopped carrier's saved
        // edits with the new file, as its warning says.
        known.push_back(onAnswer(road, "No:Abort processing new file?", rule,
                                 "the user chose the new file over the saved edits, as warned"));
    }
    return known;
}

}  // namespace qm::sweep
