// Loading a normalised X12 837 claim file (one segment per line) into the
// raw work table RAW_ANSI of the data folder, one row per kept segment, with
// the keys that let the split rebuild one interchange per carrier:
//
//   LOOP      "0", "1000", "2000A", "2000B", "2000C", "2300", "2400" or "9999"
//   CARRIER   the carrier abbreviation of the transaction's receiver; empty on
//             the interchange, group and transaction headers and trailers
//   RCVHL     the carrier's number in the file (999999 on trailer rows)
//   PRVHL     the billing provider's number, SBRHL the subscriber's (0 when
//             none); PATHL always 0
//   CLAIM     the claim's number in the run (ClaimUCNCounter) and DETAIL its
//             service line, on the claim's own segments; else 0
//   SEGINDEX  the segment's number in the segment catalogue
//   RAWDATA   the segment, terminator included, up to 250 characters;
//   RAWDATA2  characters 251 to 500
//
// What a file repeats is merged while loading: the interchange header and
// trailer once per file, the submitter and receiver loops once per carrier,
// a billing provider once per carrier, a subscriber (with its patient) once
// per billing provider. The same pass writes exactly one HIST_TMP row per
// claim (claim_rows.h): at the line item control number of its first service
// line (for an institutional claim, at that line's service date), or, when
// there is none, as the claim ends (the next claim, level or trailer, or the
// end of the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/shared_values.h"
#include "intake/nsf_load.h"  // the "Record too Long" texts both branches show
#include "intake/recognition.h"
#include "platform/dialogs/prompter.h"

namespace qm::intake {

inline constexpr std::string_view kLoadingAction = "Loading Claims for Checking";

// The no-match box: titled with the last matched catalogue number followed
// by this text.
inline constexpr std::string_view kNoMatchTitleSuffix = "-No Match was found for this record!";
inline constexpr std::string_view kNoMatchLead = "Error: No Match Found for the following record: ";
inline constexpr std::string_view kNoMatchLogMessage = "DBFMerge";  // the message line of errorlog.txt

// A segment longer than this (terminator included) stops the load.
inline constexpr std::size_t kLongestSegment = 500;
inline constexpr std::size_t kRawTextWidth = 250;  // RAWDATA and RAWDATA2 each

// Key of the trailer rows and of every row of a "9999" loop.
inline constexpr std::int32_t kTrailerKey = 999999;

// The X12 branch of the load step: rebuilds RAW_ANSI.dbf in the data folder
// from the working copy at `path` with the catalogue UB92_SEG (ClaimType
// "UB92") or ANSI_SEG, and adds the file's claims to HIST_TMP (created when
// missing). Raises ClaimUCNCounter by one per claim.
//
// - A segment no catalogue row matches (from the cursor on): LastRawRecord
//   and errorlog.txt tell which, the no-match box is shown, the segment is
//   left out and the load goes on.
// - A segment longer than 500 characters: the "Record too Long" box,
//   CurrentClaimFile = "{STOP}" and the load ends; the rows written so far
//   stay.
// - Any other failure shows the common error box naming "DBFMerge": Retry
//   repeats the step, Ignore goes on with the next line, Abort ends the load
//   with CurrentClaimFile = "{STOP}" so the file goes no further. A table the
//   load cannot prepare (RAW_ANSI, the catalogue, HIST_TMP) ends it the same
//   way.
// The progress window shows "Loading Claims for Checking" and the bar runs
// over the file's length.
void LoadX12ClaimFile(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
                      const std::filesystem::path& path);

// The load step of the batch run for the working copy at `path`: the
// progress window shows "Loading Claims for Checking" with the bar at 0 over
// the file's length; then ClaimFileFormat "ANSI" loads it as X12
// (LoadX12ClaimFile) and any other value as NSF (DBFMergeNsf, whose
// claim-by-claim label goes to lblCheckingXofY).
void DBFMerge(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
              const std::filesystem::path& path);

}  // namespace qm::intake
