// The report properties of the mailbox: what the properties dialog shows
// and edits of one report (path, type, source, note, received date, first
// viewed date, claim batch), and how Apply stores them: in Edit mode into the
// report's RPTS row (found by the path it had when the dialog opened) and its
// list row; in Add mode as a new report, after checking that the file exists
// and is not in RPTS yet.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs/prompter.h"
#include "responses/mailbox_list.h"

namespace qm::responses {

inline constexpr std::array<const char*, 6> kReportTypes = {
    "997 Acknowledgement", "Initial Response", "Error Summary Report", "Transmission Log", "Payer Response",
    "Claim File"};

// The source menu's size.
inline constexpr std::size_t kMaxSourceNames = 20;

// The names of the CARRIER rows other than "ZZ", at most 20, in table order.
std::vector<std::string> reportSourceNames(const std::filesystem::path& dataFolder);

// The fields as a list row holds them (file, type, source, note, received,
// first viewed, batch).
using ReportProperties = MailboxRow;

// The fields a chosen file gives: its path and last-modified moment (general
// date); the batch, first-viewed date, note and source emptied, the type kept.
void takeChosenFile(ReportProperties& fields, const std::string& file);

enum class ApplyResult {
    Saved,
    BadViewedDate,    // "The First Viewed Date must be a Valid Date"
    BadReceivedDate,  // "The Received Date must be a Valid Date"
    FileNotFound,     // Add: no file at the path
    AlreadyListed,    // Add: RPTS has the file already
    Failed,           // the error box was shown
};

// Apply. Dates must read as dates (an empty one may stay empty); every
// refusal shows its message. Edit mode rewrites the row found by
// `fileAtLoad` (none found: RPTS stays) and the first selected list row; Add
// mode appends an RPTS row and a list row.
ApplyResult ApplyReportProperties(const std::filesystem::path& dataFolder, dlg::Prompter& prompter, bool addMode,
                                  const std::string& fileAtLoad, const ReportProperties& fields, MailboxList& list);

}  // namespace qm::responses
