// The steps of the sweeps at which a rule still breaks because of a fault
// not mended yet: road, sweep ("kill", "power", "fault", "second"), the
// steps, the rule, and the fault. An entry goes when its mend lands (a sweep names the entries
// that no longer show). Steps are those of the road as it is counted now;
// a change that adds or removes steps of a road moves them.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "support/sweep/road_sweep.h"
#include "support/sweep/rules_more.h"

namespace qm::sweep {

inline std::vector<KnownFault> knownFaults() {
    std::vector<KnownFault> known;
    // Not a fault of the program: a failed call of the history's rebuild
    // (told) leaves History in its older layout with every row; the purge
    // then deletes from it, and the rebuild that finishes the road sets the
    // purged table aside, so HistOld holds what History held before its
    // rebuild (160 rows), not the clean run's 240.
    // The rebuild's steps: from its new table made to the data folder
    // flushed with the new table under its name.
    // A failing call beside those steps (a chmod, an open) fails the rebuild
    // the same way.
    for (const char* mode : {"fault", "fault call"})
        known.push_back(betweenSteps("history rebuild and purge", mode, "^create-unnamed ", "^fsync data$",
                                     kTablesWhole, "a failed rebuild, then the purge: HistOld holds the purged table"));
    // Kept by decision: a second claim file's New File answered No to "Abort
    // processing new file?" replaces the stopped carrier's saved edits with
    // the new file, as its warning says ("THIS MAY OVERWRITE THE PARTIALLY
    // EDITED FILE"): the saved edits' claims go into no file.
    for (const char* rule : {kOneFilePerClaim, kBilledOnce, kTablesWhole})
        known.push_back(onAnswer("stop checking and last file", "No:Abort processing new file?", rule,
                                 "the user chose the new file over the saved edits, as warned"));
    return known;
}

}  // namespace qm::sweep
