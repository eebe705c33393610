// The steps of the sweeps at which a rule still breaks because of a fault
// not mended yet: road, sweep ("kill" or "second"), the steps, the rule, and
// the fault. An entry goes when its mend lands (a sweep names the entries
// that no longer show). Steps are those of the road as it is counted now;
// a change that adds or removes steps of a road moves them.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline std::vector<KnownFault> knownFaults() {
    const char* claimRun = "claim run";
    const char* stopRoad = "stop checking and last file";

    const char* workingCopy =
        "a claim file moved from its input folder to the carrier's working copy (.UN?) is not taken up again after "
        "a kill: its claims are lost without a word";
    const char* midRun =
        "a run killed after its carrier's finished file is in place but before its claims are stamped with it, or "
        "before the claim file's later carriers are checked, loses those claims (the claim file does not come back)";
    const char* silentSettle =
        "the start-up settles what a run left (its run table into the history, the sent marks) without a word to "
        "the user";

    std::vector<KnownFault> known{
        {claimRun, "kill", 9, 12, kOneFilePerClaim, workingCopy},
        {claimRun, "kill", 9, 12, kBilledOnce, workingCopy},
        {claimRun, "kill", 9, 12, kTablesWhole, workingCopy},
        {claimRun, "kill", 18, 66, kStartupTells, silentSettle},
        {claimRun, "kill", 59, 78, kOneFilePerClaim, midRun},
        {claimRun, "kill", 59, 78, kBilledOnce, midRun},
        {claimRun, "kill", 59, 78, kTablesWhole, midRun},
        {claimRun, "kill", 104, 106, kStartupTells, silentSettle},

        {stopRoad, "kill", 9, 12, kOneFilePerClaim, workingCopy},
        {stopRoad, "kill", 9, 12, kBilledOnce, workingCopy},
        {stopRoad, "kill", 9, 12, kTablesWhole, workingCopy},
        {stopRoad, "kill", 18, 70, kStartupTells, silentSettle},
        {stopRoad, "kill", 45, 70, kOneFilePerClaim, midRun},
        {stopRoad, "kill", 45, 70, kBilledOnce, midRun},
        {stopRoad, "kill", 45, 70, kTablesWhole, midRun},
        {stopRoad, "kill", 105, 125, kOneFilePerClaim, midRun},
        {stopRoad, "kill", 105, 125, kBilledOnce, midRun},
        {stopRoad, "kill", 105, 125, kTablesWhole, midRun},
        {stopRoad, "kill", 140, 142, kStartupTells, silentSettle},
    };
    return known;
}

}  // namespace qm::sweep
