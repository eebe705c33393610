// The NSF branch of the load step: a National Standard Format claim file,
// one fixed-position record per line, into RAW_NSF of the data folder, with
// one HIST_TMP row per claim.
//
// Keys of each stored record (PRVHL, CLAIM, DETAIL), so that ordering by
// them and by the record's first five characters rebuilds each carrier's
// file: the provider number (999999 for ZA0; 0 before the first BA0), the
// claim number of the run (0 for BA0/BA1, 999999 for YA0) and the claim's
// service-line number (0 for BA0/BA1, 999999 for YA0). A second AA0 or ZA0
// of a carrier, a repeated BA0 with its BA1 and YA0, and an HA0 blank from
// position 40 on are not stored.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::intake {

inline constexpr std::string_view kRecordTooLongTitle = "DBF Merge Error: Record too Long";
inline constexpr std::string_view kRecordTooLongText =
    "The file you are trying to process appears to be corrupt. Please try regenerating the file and processing "
    "it again. If you continue to get this error, contact your program vendor";

// Where the load shows its claim-by-claim label ("Importing Claim Number 3");
// may be empty.
using ClaimLabelSink = std::function<void(const std::string&)>;

// Loads the working copy `workingCopy` (after recognition: ClaimFileFormat
// is not "ANSI"): RAW_NSF.dbf in shared.DataFolder is made anew, HIST_TMP is
// created when missing and gains a row per claim (at its XA0), claim numbers
// continue from shared.ClaimUCNCounter. The carrier of each AA0 comes from
// the routing lookup; an AA0 without a receiver ID takes the first two
// letters of the working copy's name.
//
// A record longer than 500 characters: the "Record too Long" box, the load
// ends and CurrentClaimFile becomes "{STOP}" (the rows stored so far stay).
// Other failures show the common error box naming "DBFMerge"; Abort ends the
// load and also sets "{STOP}", so that a half-loaded file is not split.
void DBFMergeNsf(common::SharedValues& shared, dlg::Prompter& prompter, std::string_view workingCopy,
                 const ClaimLabelSink& showClaimLabel = {});

}  // namespace qm::intake
