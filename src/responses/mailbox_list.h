// The mailbox's report list: the RPTS rows of one folder, one list row each
// (the report file's full path, Type, From, Note, Date, Viewed, BATCH), with
// the folder's duplicate rows removed from RPTS; the list's sort rule.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs/prompter.h"
#include "responses/selectable_rows.h"

namespace qm::responses {

// One row: cell 0 the full path (the row's key), 1 "Type", 2 "From", 3
// "Description" (Note), 4 "Received" (Date), 5 "First Viewed" (Viewed, "" =
// unread), 6 "Batch" (hidden).
struct MailboxRow {
    std::string file;
    std::string type;
    std::string from;
    std::string note;
    std::string received;
    std::string viewed;
    std::string batch;

    std::string& cell(int position);
    const std::string& cell(int position) const;
    bool operator==(const MailboxRow&) const = default;
};
inline constexpr int kMailboxColumns = 7;

// The list as the commands see it.
struct MailboxList : SelectableRows<MailboxRow> {
    // A command found the list older than RPTS (another workstation or
    // window changed it): the window shows it anew.
    bool stale = false;
};

// Makes sure RPTS has the mailbox's ten columns: creates it when missing,
// moves an older seven-column table to the full layout (keeping it as
// RptsOld.dbf).
void ensureMailboxReportsTable(const std::filesystem::path& dataFolder);

// The reports of the folder `folderKey` ("INBOX" also lists the reports that
// name no folder) in the order RPTS holds them. Rows without a File are left
// out. A File listed twice in the folder keeps its first row; each later one
// is reported ("Duplicate entry found") and deleted from RPTS (the file on
// disk stays). Paths compare exactly.
std::vector<MailboxRow> FillReportsListView(const std::filesystem::path& dataFolder, const std::string& folderKey,
                                            dlg::Prompter& prompter);

// The header-click sort rule: the clicked column becomes the sort column;
// the order reverses whenever the sort column was the one remembered from the
// click before (so every click after the first reverses it, whatever column).
struct MailboxSort {
    int column = 0;
    bool ascending = true;
    bool sorted = false;
    int lastSortKey = 0;

    void columnClick(int position);
};

// Sorts rows by the text of one column (stable), as the list shows them.
void sortMailboxRows(std::vector<MailboxRow>& rows, const MailboxSort& sort);
// The same for the list, each row keeping its selection; in one pass.
void sortMailboxList(MailboxList& list, const MailboxSort& sort);

}  // namespace qm::responses
