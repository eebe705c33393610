// The first half of the finishing of a carrier file: the carrier's work
// table <abbr>ANSI, just walked to its end by the validation engine, loses
// its excluded claims and the segments that carry no data, and gets its
// claim totals, HL numbers and segment counts.
//
// Steps, in this order (the progress label and the out-box status show
// each):
//  1. the file's charge total starts at 0;
//  2. the rows of excluded claims are deleted;
//  3. every segment but ISA gets the conditional formatting of NM1, PER, PAT
//     and DMG and loses its empty trailing elements and components (a row is
//     written only when its text changed);
//  4. NM1 segments under 10 characters, bare N3 and N4, REF segments under 8
//     characters and PRV*RF*ZZ are deleted;
//  5. the rows from ST to SE (SEGINDEX 100 to 24000) are counted;
//  6. each claim's CLM02 becomes the sum of its service-line charges (SV1-02,
//     SV2-03 in an institutional file), and HIST_TMP.CHARGE of the claim
//     takes it too;
//  7. in stored order: HL levels are numbered 1, 2, ... with their parents
//     (HL04 of a subscriber with a patient level under it becomes "1"),
//     all-zero decimals leave the amounts, SE01 takes the count of step 5,
//     GE01 the number of transaction sets of its group and IEA01 the number
//     of groups of its interchange; each trailer's control number is its
//     header's (SE02 = ST02, GE02 = GS06, IEA02 = ISA13); the CLM02 amounts add up to the file's
//     charge total.
//
// The table holds its segments with the claim data's separators
// (shared.ElementSeparator, SubElementSeparator, SegmentTerminator)
// throughout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error_guard.h"
#include "finishing/finishing_ports.h"
#include "finishing/work_table.h"

namespace qm::finishing {

// Progress labels and out-box status texts of these steps.
inline constexpr std::string_view kFormattingAction = "Formatting your claims file!";
inline constexpr std::string_view kPackagingAction = "Packaging your claims files!";
inline constexpr std::string_view kExcludedStatus = "Checking for Excluded Claims...";
inline constexpr std::string_view kRemovingExcludedAction = "Removing Excluded Claims";
inline constexpr std::string_view kExtraneousStatus = "Checking for Extraneous Segments...";
inline constexpr std::string_view kConditionalAction = "Checking COnditional Formatting!";
inline constexpr std::string_view kControlCharactersAction = "Removing Extra Control Characters!";
inline constexpr std::string_view kInvalidSegmentsAction = "Removing Invalid Segments";
inline constexpr std::string_view kCalculationsStatus = "Performing File Calculations...";
inline constexpr std::string_view kCalculatingAction = "Calculating Segments!";

struct CleanupResult {
    double fileChargeTotal = 0;     // the sum of the CLM02 amounts left in the file
    std::int64_t segmentCount = 0;  // SE01
};

// Runs the steps on the carrier of shared.CurrentCarrierAbbr in
// shared.CurrentCarrierPath, with HIST_TMP in shared.DataFolder, under
// `guard` (the error box of AnsiPostFormats: Retry repeats the failing
// operation, Ignore goes on with the next, Abort returns at once and
// guard.aborted() tells the caller). The work table and HIST_TMP keep every
// change made before a failure.
// `table` receives the work table as these steps leave it (empty when it
// could not be read), for the writing that follows. The work table's rows
// are taken from `read` when it holds them (see WorkRowsRead).
CleanupResult CleanUpCarrierFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem,
                                 std::optional<WorkTable>& table, WorkRowsRead* read = nullptr);
CleanupResult CleanUpCarrierFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem);

}  // namespace qm::finishing
