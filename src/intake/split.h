// The split by carrier: the last intake step of a claim file. The raw table
// the load filled (RAW_ANSI for X12, RAW_NSF otherwise) becomes one work
// table per installed carrier of the file, <abbr>ANSI or <abbr>NSF in the
// carrier's folder, holding the rows without a carrier (the file's header and
// trailer rows) and the carrier's own rows, stored in key order:
//   X12: RCVHL, PRVHL, SBRHL, PATHL, CLAIM, DETAIL, SEGINDEX
//   NSF: PRVHL, CLAIM, DETAIL, the record's first five characters
// (rows equal in all keys keep their order in the raw table).
#pragma once

#include <string>
#include <string_view>

#include "common/carrier_abbr.h"
#include "common/shared_values.h"
#include "intake/batch_number.h"
#include "intake/outbox_row.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::intake {

inline constexpr std::string_view kIncorrectCarrierTitle = "Incorrect Carrier Abbreviation detected!";
inline constexpr std::string_view kNoPayersTitle = "Error";
inline constexpr std::string_view kNotConfiguredCode = "NOCAR";
inline constexpr std::string_view kNotConfiguredReason = "This Carrier is not currently configured";
inline constexpr std::string_view kNotConfiguredAction = "This Claim Was Excluded by the System";

// The abbreviation check lives in common/ (carrier_abbr.h).
using common::IsUsableCarrierAbbr;

// The message for claims routed to an abbreviation no installed carrier has;
// its first reason is worded for AltaPoint when pmsName begins "Alta".
std::string NotInstalledCarrierText(std::string_view abbr, std::string_view pmsName);

// Splits the raw table of shared.ClaimFileFormat ("ANSI" X12, else NSF) in
// shared.DataFolder. For each carrier abbreviation of the file other than
// "XC", in the order the table gives them:
//  - an installed carrier (a CARRIER row with that abbreviation, two letters
//    or digits): its work table is made and moved into its folder (replacing
//    an older one); it takes the next batch number (registry BATCHID under
//    Application Settings, written back at once); a CarriersToCheck row
//    (name, abbreviation, folder with its final '/', "Y"/"N", the batch text
//    " 7") and an out-box row keyed "BATCH 7" are added;
//  - a carrier that is not installed: a message; its claims are excluded in
//    HIST_TMP with an ERRORS row each ("NOCAR"), and its raw rows re-marked "XC";
//  - an installed carrier whose folder does not exist: a message; no table,
//    batch number or row is made, its claims are excluded in HIST_TMP so they
//    do not enter the history, and the working copy is kept;
//  - a carrier that the working copy's list of finished carriers names with
//    its finished file in place (intake/finished_carriers.h: an earlier run
//    of this working copy finished it and then ended): its claims are
//    excluded in HIST_TMP and nothing else is made (they are in that file);
//    when every carrier of the file is such a one, the working copy and its
//    list are deleted without a message.
// shared.ClaimsReadyToCheck is true when at least one work table was made.
// When no carrier of the file is installed, a message says so and the working
// copy (shared.CurrentClaimFile) is deleted. Failures show the common error
// box naming "DBFParsebyCarrier"; Abort leaves the split with
// ClaimsReadyToCheck false.
void DBFParsebyCarrier(common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings,
                       OutboxView& outbox);

}  // namespace qm::intake
