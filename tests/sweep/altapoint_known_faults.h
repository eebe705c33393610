// The steps of the AltaPoint roads' sweeps at which a rule still breaks
// because of a fault not mended yet: road, sweep ("kill", "power", "fault",
// "fault lasts", "fault call", "second" or "second folder"), the steps, the
// rule, and the fault. An entry goes when its mend lands (a sweep names the
// entries that no longer show). Steps are those of the road as it is counted
// now; a change that adds or removes steps of a road moves them. (A
// carrier's work table is sometimes written in two runs of writes instead of
// one: the ranges after the first carrier's finishing reach one step
// further.)
#pragma once

#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

// A claim marked billed in the practice exactly when it is in a finished
// file of some workstation, once (one billing-history row).
inline constexpr const char* kPracticeMarks = "a claim marked billed in the practice exactly when its file exists, once";
// Every login of the practice that may bill gets the claims table: a login
// that may only read and write rows, or a second login, bills as the owner.
inline constexpr const char* kLoginsServed = "every login that may bill is served the practice's claims table";

inline std::vector<KnownFault> altaPointKnownFaults() {
    std::vector<KnownFault> known;
    // A No to marking (after the run, or at the start after a cut-short
    // run) leaves the claims in their finished file and pending in the
    // practice, as the user chose; the claims stay held against every
    // workstation and data folder until they are marked or given back.
    for (const char* road : {"AltaPoint 5 get claims", "AltaPoint 7 get claims", "AltaPoint 7 get claims, a login of rows",
                             "AltaPoint 7 get claims, a second login"})
        known.push_back(onAnswer(road, "No:Mark these claims as printed in AltaPoint?", kPracticeMarks,
                                 "a No to marking leaves the filed claims pending, as the user chose"));
    return known;
}

}  // namespace qm::sweep
