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
    known.push_back(atAnyStep("report mailbox unpack", "kill", kTablesWhole,
                              "a report row registered again after a kill differs from the clean run's"));
    // The mailbox unpack: a failed write of a member leaves the report list
    // short with a word only at the end.
    known.push_back(atAnyStep("report mailbox unpack", "fault", kTablesWhole,
                              "a failed write of a member leaves the report list short"));
    known.push_back(atAnyStep("report mailbox unpack", "fault", kPayerFilesOnce,
                              "a failed write of a member: the archive's reports registered 0 times"));
    known.push_back(atAnyStep("report mailbox unpack", "fault", kFailureTold,
                              "a failed write of a member's temporary file ends 'unpack 1' without a word"));
    known.push_back(atAnyStep("history rebuild and purge", "fault", kTablesWhole,
                              "a failed link of the rebuilt History leaves HistOld short"));
    {
        const char* road = "history rebuild and purge";
        known.push_back(atAnyStep(road, "fault", kOneFilePerClaim, "a failed write loses the claims it held"));
        known.push_back(atAnyStep(road, "fault", kBilledOnce, "a failed write loses history rows"));
        known.push_back(atAnyStep(road, "fault", kTablesWhole, "a failed write leaves a table short"));
        known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed write said nothing"));
    }
    return known;
}

}  // namespace qm::sweep
