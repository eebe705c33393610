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
    // The Tovrel road breaks no rule at any step of any mode.
    return known;
}

}  // namespace qm::sweep
