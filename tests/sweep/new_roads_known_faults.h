// The rules of the roads swept since the reports, the Tovrel generator, the
// FTP window, the CPT/ICD-9 list and the finishing's output name and zip
// archive joined the sweeps, and the steps of those roads known to break a
// rule on the code of today (each entry names the fault and goes once its
// mend lands).
#pragma once

#include <string>
#include <vector>

#include "support/sweep/road_sweep.h"

namespace qm::sweep {

inline constexpr const char* kReportOwnRows = "a report shows its own file's rows, each once, or the user is told";
inline constexpr const char* kTovrelBillsOnce =
    "a bill is marked only once it lies in a counted Tovrel file, and lies in exactly one";
inline constexpr const char* kTransferWhole =
    "a file the FTP window downloaded or uploaded is whole at its end, or the user is told";
inline constexpr const char* kCptListWhole =
    "a carrier's cross-check table holds the old list or the new one whole, and an export is the table's list";
inline constexpr const char* kOutputNamesWhole =
    "the out-box lists the carrier's output name or zip archive, whole, holding the finished file";

inline std::vector<KnownFault> newRoadsKnownFaults() {
    std::vector<KnownFault> known;
    // Each bill is marked in the practice right after its record goes into
    // the day's Tovrel file, before the file is flushed and before its
    // counted copy exists: a kill from the first mark (step 5) to the copy's
    // rename (step 17) leaves marked bills in no counted file, and the next
    // run finds nothing to bill; a power cut from step 6 to the end (19)
    // also loses the unflushed file or its copy's data. Goes with the
    // Tovrel mend (bills marked only once the file and its copy are on the
    // disk).
    for (const char* sweep : {"kill", "order", "night", "answers"})
        known.push_back({"tovrel", sweep, 5, 17, kTovrelBillsOnce,
                         "bills marked before their Tovrel file and its counted copy are on the disk"});
    known.push_back({"tovrel", "power", 6, 19, kTovrelBillsOnce,
                     "bills marked before their Tovrel file and its counted copy are flushed"});
    // A failed write of a mark or of the counted copy (told) leaves the
    // bills marked before it in no counted file (seen at 11 and 18).
    known.push_back({"tovrel", "fault", 5, 19, kTovrelBillsOnce,
                     "a failed mark or counted copy leaves the bills marked before it in no counted file"});
    // Two workstations' Tovrel runs at once both take the same unmarked
    // bills: each bill lies in two counted files (seen at 1 and 4, the
    // steps tried of the file's writing; no hold is taken on the practice's
    // bills before they are read).
    for (const char* sweep : {"second", "second user", "second user setgid"})
        known.push_back({"tovrel", sweep, 1, 17, kTovrelBillsOnce,
                         "two workstations' Tovrel runs at once write the same bills into two counted files"});
    // A run killed from its file's rename into place to its counted copy's
    // flush, then another workstation's run the next morning: the settle of
    // the cut run leaves its file counted beside the new run's, and the
    // bills lie in two counted files (the settle is to be mended).
    known.push_back(betweenSteps("tovrel", "night", "^rename data/Tovrel/\\.qm-copy-", "^fsync data/\\.qm-copy-",
                                 kTovrelBillsOnce,
                                 "a run killed while its file and counted copy are made is settled the next morning "
                                 "beside a new run: its bills lie in two counted files"));
    return known;
}

}  // namespace qm::sweep
