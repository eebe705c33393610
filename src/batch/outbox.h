// The out-box list and its STATUS table: loading the pending STATUS rows into
// the list, storing the list's rows back, and the viewer program that opens a
// listed file. The list row itself (fields 0 to 12, the "BATCH 7" key) is the
// one every writer shares, intake::OutboxRow.
//
// STATUS (STATUS.dbf in the data folder): one row per file, found by FILE and
// never deleted here; a row is pending while SENT is empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "intake/outbox_row.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::batch {

// Status texts the out-box itself writes.
inline constexpr std::string_view kStatusReadyToSend = "Ready to Send!";
inline constexpr std::string_view kStatusSelected = "SELECTED";
inline constexpr std::string_view kStatusDiscarded = "Discarded";

// Field 6 as the list shows an amount: "$" and the number's plain text,
// always with '.' as the decimal sign (125.5 -> "$125.5").
std::string AmountField(double amount);

// Field 6 as the out-box shows it: money with two decimals ("$350.956" and
// "$350.96" both show as "$350.96", "$1234.5" as "$1,234.50"); a field that
// is no amount shows as it is.
inline constexpr std::size_t kAmountField = 6;
std::string AmountShown(std::string_view field);

// What field 6 stores into CLMAMT: the number after a leading "$", or the
// field itself when it is a number; nullopt (the column keeps its value) for
// an empty field or one that is no number. Numbers are read with '.' as the
// decimal sign whatever the locale.
std::optional<double> AmountFromField(std::string_view field);

// OutBoxFillList: empties the list and adds one row, without key, per
// pending STATUS row, in stored order. Creates STATUS.dbf when it is
// missing. Failures show the error box naming "OutBoxFillList".
void OutBoxFillList(intake::OutboxList& list, const std::string& dataFolder, dlg::Prompter& prompter);

// OutBoxSaveList: stores every list row into STATUS. A row whose file
// (field 4) STATUS already holds updates that row, whatever its SENT, except
// that a row stamped sent is never made waiting again by a list row of its
// own batch (a list read before another workstation's send); any other row
// is added only when it has an amount (field 6). Nothing is deleted. Failures show the error box naming "OutBoxSaveList"; Ignore goes
// on with the next row.
void OutBoxSaveList(const intake::OutboxList& list, const std::string& dataFolder, dlg::Prompter& prompter);

// The program that opens a listed file (OutBoxViewFile): registry value
// OpenWith under Reports, default "Qnote.exe". NOTEPAD.EXE (any letter
// case) and Qnote.exe name the program's own notepad; any other bare name is
// taken in the data folder; a path is used as it is. The file is passed to
// the program as its one argument.
struct ViewerCommand {
    bool ownNotepad = false;
    std::string program;  // when !ownNotepad
};
ViewerCommand OutBoxViewFile(reg::Store& settings, const std::string& dataFolder);

}  // namespace qm::batch
