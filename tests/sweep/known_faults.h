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
    known.push_back(betweenSteps("history rebuild and purge", "fault", "^create-unnamed ", "^fsync data$", kTablesWhole,
                                 "a failed rebuild, then the purge: HistOld holds the purged table"));
    // The intake rewrites the claim file as <carrier><yymmdd>.pefF and
    // renames it over the working copy without a flush of its data: a power
    // cut once the carrier's folder is flushed with the new name, until the
    // claims are in the finished files and the history, leaves the working
    // copy empty, and the claims are in no finished file and no history row.
    for (const char* state : {"power", "power kept"})
        for (const char* rule : {kOneFilePerClaim, kBilledOnce})
            known.push_back(betweenSteps("claim run", state, "^rename data/carriers/MC/MC[0-9]+\\.pefF -> ",
                                         "^fdatasync data/History\\.dbf$", rule,
                                         "the intake's rewrite renamed over the working copy unflushed"));
    // The rewrite made empty and cut there (a kill right after it is made,
    // or its data unflushed when the power is cut): every start tells
    // "Carriers Incomplete", the rewrite "is empty", and asks to remove the
    // carrier and add it again, which deletes its settings.
    for (const char* sweep : {"kill", "order", "night", "answers"})
        known.push_back(atSteps("claim run", sweep, "^create data/carriers/MC/MC[0-9]+\\.pefF$", kStartTellsTrue,
                                "an empty rewrite of the claim file told as an incomplete carrier"));
    for (const char* state : {"power kept", "power rename"})
        known.push_back(betweenSteps("claim run", state, "^create data/carriers/MC/MC[0-9]+\\.pefF$",
                                     "^rename data/carriers/MC/MC[0-9]+\\.pefF -> ", kStartTellsTrue,
                                     "an empty rewrite of the claim file told as an incomplete carrier"));
    // The working copy the unflushed rewrite left empty, until it is
    // removed: every start tells "Carriers Incomplete" of it.
    for (const char* state : {"power", "power kept"})
        known.push_back(betweenSteps("claim run", state, "^rename data/carriers/MC/MC[0-9]+\\.pefF -> ",
                                     "^unlink data/carriers/MC/MC[0-9]+\\.pef$", kStartTellsTrue,
                                     "the working copy the unflushed rewrite left empty told as an incomplete "
                                     "carrier"));
    return known;
}

}  // namespace qm::sweep
