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
    for (const char* road : {"AltaPoint 5 get claims, Last File after a kill", "AltaPoint 7 get claims, Last File after a kill",
                             "AltaPoint 5 get claims", "AltaPoint 7 get claims"})
        known.push_back(atAnyStep(road, "kill", kTablesWhole,
                                  "rows compared whole: a killed run's History or STATUS rows differ from the clean run's "
                                  "beyond their batch numbers"));
    for (const char* road : {"AltaPoint 5 get claims", "AltaPoint 7 get claims"}) {
        // A power cut: table headers, appends and new names not flushed.
        known.push_back(atAnyStep(road, "power", kOneFilePerClaim, "finished files and out-box rows not flushed"));
        known.push_back(atAnyStep(road, "power", kBilledOnce, "history appends not flushed"));
        known.push_back(atAnyStep(road, "power", kTablesWhole, "a new table's header and folder entry never flushed"));
        known.push_back(atAnyStep(road, "power", kPracticeMarks,
                                  "the practice marked claims billed whose finished file the cut took back"));
        // A failed call: a write of a work table or finished file that fails
        // loses the claims it held; the out-box is stamped sent while the
        // history is not.
        known.push_back(atAnyStep(road, "fault", kOneFilePerClaim, "a failed write loses the claims it held"));
        known.push_back(atAnyStep(road, "fault", kBilledOnce,
                                  "a failed write: history rows missing, or DATE_SENT empty while the out-box is sent"));
        known.push_back(atAnyStep(road, "fault", kTablesWhole,
                                  "a failed write leaves HIST_TMP, Errors or History too short for a header"));
        known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed write of the settings store or a table said nothing"));
    }
    return known;
}

}  // namespace qm::sweep
