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
    for (const char* road : {"stop checking and last file", "history rebuild and purge"}) {
        known.push_back(atAnyStep(road, "fault", kOneFilePerClaim, "a failed write loses the claims it held"));
        known.push_back(atAnyStep(road, "fault", kBilledOnce, "a failed write loses history rows"));
        known.push_back(atAnyStep(road, "fault", kTablesWhole, "a failed write leaves a table short"));
        known.push_back(atAnyStep(road, "fault", kFailureTold, "a failed write said nothing"));
    }
    // A failed call of the claim run answered Abort. Left: a write of the
    // first carrier's stamps failing after its first rows (the finished
    // file stays out of the out-box, its claim's history row differs), and a
    // failed call of the run's end (the run table's flush, the history's
    // append): the same program sends the files while their claims' history
    // rows are appended only by the next start, without the send's date.
    known.push_back(atAnyStep("claim run", "fault", kOneFilePerClaim,
                              "a failed write of a carrier's stamps after their first rows: its finished file stays "
                              "out of the out-box"));
    for (const char* rule : {kBilledOnce, kTablesWhole})
        known.push_back(atAnyStep("claim run", "fault", rule,
                                  "a failed write of a carrier's stamps, or a failed call of the run's end: history "
                                  "rows appended by the next start without the send's date, or differing"));
    // The web send's road is the claim run's up to its send (not swept again
    // since the run's Abort path was mended).
    const char* road = "out-box send through the web";
    for (const char* rule : {kBilledOnce, kOneFilePerClaim, kTablesWhole})
        known.push_back(atAnyStep(road, "fault", rule,
                                  "a failed call of the run: Last File appends its history rows again or never, a "
                                  "carrier's claims in no finished file, a finished file not in the out-box"));
    known.push_back(atAnyStep(road, "fault", kFailureTold,
                              "a failed flush of History or removal of HIST_TMP said nothing"));
    return known;
}

}  // namespace qm::sweep
