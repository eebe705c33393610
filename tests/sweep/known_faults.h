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

namespace qm::sweep {

inline std::vector<KnownFault> knownFaults() {
    std::vector<KnownFault> known;
    // A power cut from the first carrier's finished file (its folder
    // flushed) to the out-box's flush when the run table goes: the start and
    // Last File after it append that carrier's history rows a second time,
    // and its out-box row is lost (the clean run sends it). Every step of
    // both roads was tried: the others keep the rules.
    for (const char* road : {"claim run", "out-box send through the web"})
        for (const char* rule : {kBilledOnce, kTablesWhole})
            known.push_back(atAnyStep(road, "power", rule,
                                      "cut between a carrier's finished file and the run table's end: its history "
                                      "rows appended again, its out-box row lost"));
    // A power cut of Last File after a stop, from the carrier's finished
    // file (its folder flushed) to the run table's end: that carrier's file
    // waits with no out-box row and its claim has no history row.
    for (const char* rule : {kOneFilePerClaim, kBilledOnce, kTablesWhole})
        known.push_back(atAnyStep("stop checking and last file", "power", rule,
                                  "cut between a carrier's finished file and the run table's end: its out-box and "
                                  "history rows lost"));
    // Rows compared whole after a kill: the out-box row of a carrier stopped
    // and finished again differs from the clean run's (its status text).
    known.push_back(atAnyStep("stop checking and last file", "kill", kTablesWhole,
                              "the out-box row of a carrier finished again after a kill differs from the clean run's"));
    // Not a fault of the program: a failed call of the history's rebuild
    // (told) leaves History in its older layout with every row; the purge
    // then deletes from it, and the rebuild that finishes the road sets the
    // purged table aside, so HistOld holds what History held before its
    // rebuild (160 rows), not the clean run's 240.
    known.push_back(atAnyStep("history rebuild and purge", "fault", kTablesWhole,
                              "a failed rebuild, then the purge: HistOld holds the purged table"));
    return known;
}

}  // namespace qm::sweep
