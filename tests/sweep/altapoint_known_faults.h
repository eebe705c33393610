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
    const char* ap5Last = "AltaPoint 5 get claims, Last File after a kill";
    const char* ap7Last = "AltaPoint 7 get claims, Last File after a kill";

    const char* silentSettle =
        "the start-up settles what a run left (its run table into the history, the sent marks) without a word to "
        "the user";
    const char* midRun =
        "a run killed after a carrier's finished file is in place but before the out-box lists it leaves the file "
        "out of the out-box, and the next Get Claims puts its claims in a second file";
    const char* marksLeftUndone =
        "a run killed after a carrier's file is finished, in the recording of its claims in the practice or in the "
        "marks, leaves them pending in the practice: no later start or run completes the marks";
    const char* workCopyAsSavedEdits =
        "a carrier's finished file is written first under the name of the last generated carrier's partially "
        "edited file (<abbr><yymmdd>.pef): a run killed before it takes its finished name leaves it, Last File takes "
        "it up as that carrier's saved edits and finishes it, and the next Get Claims sends its claims again";
    const char* markedWithoutHistory =
        "a run killed in the recording of a finished file's claims (before its COMMIT) leaves them without their "
        "billing-history row; a later run marks them billed without it";

    std::vector<KnownFault> known{
        {ap5, "kill", 14, 48, kStartupTells, silentSettle},
        {ap5, "kill", 46, 48, kOneFilePerClaim, midRun},
        {ap5, "kill", 65, 68, kOneFilePerClaim, midRun},
        {ap5, "kill", 49, 76, kPracticeMarks, marksLeftUndone},
        {ap5, "kill", 108, 111, kStartupTells, silentSettle},

        {ap5Last, "kill", 14, 48, kStartupTells, silentSettle},
        {ap5Last, "kill", 43, 48, kOneFilePerClaim, workCopyAsSavedEdits},
        {ap5Last, "kill", 62, 68, kOneFilePerClaim, workCopyAsSavedEdits},
        {ap5Last, "kill", 43, 45, kBilledOnce, workCopyAsSavedEdits},
        {ap5Last, "kill", 62, 64, kBilledOnce, workCopyAsSavedEdits},
        {ap5Last, "kill", 43, 45, kTablesWhole, workCopyAsSavedEdits},
        {ap5Last, "kill", 62, 64, kTablesWhole, workCopyAsSavedEdits},
        {ap5Last, "kill", 49, 76, kPracticeMarks, marksLeftUndone},
        {ap5Last, "kill", 108, 111, kStartupTells, silentSettle},

        {ap7, "kill", 22, 141, kStartupTells, silentSettle},
        {ap7, "kill", 139, 141, kOneFilePerClaim, midRun},
        {ap7, "kill", 168, 171, kOneFilePerClaim, midRun},
        {ap7, "kill", 142, 154, kPracticeMarks, markedWithoutHistory},
        {ap7, "kill", 171, 181, kPracticeMarks, markedWithoutHistory},
        {ap7, "kill", 235, 237, kStartupTells, silentSettle},

        {ap7Last, "kill", 22, 141, kStartupTells, silentSettle},
        {ap7Last, "kill", 136, 141, kOneFilePerClaim, workCopyAsSavedEdits},
        {ap7Last, "kill", 165, 171, kOneFilePerClaim, workCopyAsSavedEdits},
        {ap7Last, "kill", 136, 138, kBilledOnce, workCopyAsSavedEdits},
        {ap7Last, "kill", 165, 168, kBilledOnce, workCopyAsSavedEdits},
        {ap7Last, "kill", 136, 138, kTablesWhole, workCopyAsSavedEdits},
        {ap7Last, "kill", 165, 168, kTablesWhole, workCopyAsSavedEdits},
        {ap7Last, "kill", 142, 154, kPracticeMarks, markedWithoutHistory},
        {ap7Last, "kill", 171, 181, kPracticeMarks, markedWithoutHistory},
        {ap7Last, "kill", 235, 237, kStartupTells, silentSettle},
    };
    return known;
}

}  // namespace qm::sweep
