// The steps of the sweeps' other modes (another order, the next morning, a
// stale read, a second user, every answer) at which a rule still breaks
// because of a fault not mended yet: road, mode, the steps, the rule, and
// the fault. An entry goes when its mend lands (a sweep names the entries
// that no longer show). Steps are those of the road as it is counted now.
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"
#include "support/sweep/rules_more.h"

namespace qm::sweep {

inline std::vector<KnownFault> modesKnownFaults() {
    std::vector<KnownFault> known;
    // A second user of the data folder's group: the tables, the out-box, the
    // run's lock and the working copies are made 0600 in their creator's own
    // group (a folder's setgid bit gives the group, not its rights), so the
    // other user's program cannot open them; every step of these roads
    // breaks the rules through it.
    const char* unshared = "files made 0600 in the creator's group: the other user cannot open them";
    for (const char* road : {"claim run", "out-box send through the web", "AltaPoint 5 get claims"})
        for (const char* mode : {"second user", "second user setgid"})
            for (const char* rule : {kFolderGroupShared, kOneFilePerClaim, kBilledOnce, kTablesWhole,
                                     kNoFailureAsSuccess, kStartupTells, kSecondIsTold, kRunsEnd})
                known.push_back({road, mode, 1, 1000, rule, unshared});
    // Killed after a carrier's finished file was made, then another
    // workstation's New File the next morning: the claims go into a second
    // finished file, and their history rows twice (the same order on the
    // same day keeps the rules).
    for (const char* road : {"claim run", "out-box send through the web"})
        for (const char* rule : {kOneFilePerClaim, kBilledOnce, kTablesWhole, kStartupTells})
            known.push_back({road, "night", 1, 1000, rule,
                             "a run killed after its finished file, another's run the next morning: claims in two "
                             "files"});
    // A zipped report clicked in a mailbox list loaded before another
    // workstation unpacked it is unpacked and registered a second time.
    for (const char* rule : {kTablesWhole, kPayerFilesOnce})
        known.push_back({"report mailbox unpack", "stale", 1, 1000, rule,
                         "a stale list's zipped report unpacked again"});
    return known;
}

// A road's own known faults with those of the other modes.
template <std::vector<KnownFault> (*Own)()>
std::vector<KnownFault> withModesKnownFaults() {
    std::vector<KnownFault> all = Own();
    for (auto& k : modesKnownFaults()) all.push_back(k);
    return all;
}

}  // namespace qm::sweep
