// The steps of the AltaPoint roads' sweeps at which a rule still breaks
// because of a fault not mended yet: road, sweep ("kill", "second" or
// "second folder"), the steps, the rule, and the fault. An entry goes when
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
    const char* ap5 = "AltaPoint 5 get claims";
    const char* ap7 = "AltaPoint 7 get claims";

    const char* silentSettle =
        "the start-up settles what a run left (its run table into the history, the sent marks) without a word to "
        "the user";
    const char* midRun =
        "a run killed after a carrier's finished file is in place but before the out-box lists it leaves the file "
        "out of the out-box, and the next Get Claims puts its claims in a second file";
    const char* marksLeftUndone =
        "a run killed after a carrier's file is finished, in the recording of its claims in the practice or in the "
        "marks, leaves them pending in the practice: no later start or run completes the marks";
    const char* markedWithoutHistory =
        "a run killed in the recording of a finished file's claims (before its COMMIT) leaves them without their "
        "billing-history row; a later run marks them billed without it";

    std::vector<KnownFault> known{
        {ap5, "kill", 14, 48, kStartupTells, silentSettle},
        {ap5, "kill", 46, 48, kOneFilePerClaim, midRun},
        {ap5, "kill", 65, 68, kOneFilePerClaim, midRun},
        {ap5, "kill", 49, 76, kPracticeMarks, marksLeftUndone},
        {ap5, "kill", 108, 111, kStartupTells, silentSettle},

        {ap7, "kill", 22, 141, kStartupTells, silentSettle},
        {ap7, "kill", 139, 141, kOneFilePerClaim, midRun},
        {ap7, "kill", 168, 171, kOneFilePerClaim, midRun},
        {ap7, "kill", 142, 154, kPracticeMarks, markedWithoutHistory},
        {ap7, "kill", 171, 181, kPracticeMarks, markedWithoutHistory},
        {ap7, "kill", 235, 237, kStartupTells, silentSettle},
    };
    return known;
}

}  // namespace qm::sweep
