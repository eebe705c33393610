// Routing of claims to carriers: the receiver or payer ID a claim file names
// (the last element of an X12 receiver-name segment, or positions 227-242 of
// an NSF AA0 file header) looked up in the receiver/payer ID table RCVIDS of
// the data folder.
//
// Fixed abbreviations:
//   "XC"  the record carries no ID; no carrier work table is ever made for it
//   "TC"  last resort for an ID no row lists when RCVIDS has no "UNMATCHED" row
#pragma once

#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::intake {

inline constexpr std::string_view kNoCarrierAbbr = "XC";
inline constexpr std::string_view kLastResortAbbr = "TC";
inline constexpr std::string_view kUnmatchedId = "UNMATCHED";

// The modes of GetCarAbbrFromCode (compared exactly); any other text (callers
// pass "") reads the ID as an X12 segment's last element and answers the
// abbreviation.
inline constexpr std::string_view kModeNsf = "NSF";
inline constexpr std::string_view kModeName = "NAME";

// The ID as the lookup reads it from a record:
//  - mode "NSF": the 16 characters from position 227, blanks at both ends
//    removed (what there is of them in a shorter record);
//  - any other mode: the text from the last element separator to the end,
//    with every segment terminator and element separator removed, blanks
//    kept (a record without a separator is taken whole).
std::string ReceiverIdFromRecord(std::string_view record, std::string_view mode,
                                 std::string_view elementSeparator, std::string_view segmentTerminator);

// The carrier abbreviation for the ID in `record`, or in mode "NAME" the
// payer name of a directly listed ID. In order: an empty ID answers "XC"; a
// row whose DESTID equals the ID; the ID without a leading payer-type letter
// (C, D, F, G or H, upper case only); the "UNMATCHED" row; "TC". Where rows
// share a DESTID the first stored row answers. Separators come from
// `shared`; the table is RCVIDS.dbf in shared.DataFolder.
//
// A failure (no RCVIDS table, an unreadable data folder) shows the common
// error box naming "GetCarAbbrFromCode": Retry repeats the step, Ignore goes
// on with the next one, Abort answers what was found so far (empty).
std::string GetCarAbbrFromCode(const common::SharedValues& shared, dlg::Prompter& prompter,
                               std::string_view record, std::string_view mode);

// CONTRACTOR of the installed carrier with that abbreviation (which may be
// empty), or "" when no CARRIER row has it. Failures show the common error
// box naming "GetCarrierNameFromAbbr"; Abort answers "".
std::string GetCarrierNameFromAbbr(const common::SharedValues& shared, dlg::Prompter& prompter,
                                   std::string_view abbreviation);

}  // namespace qm::intake
