/*
 * Turns one folder's RPTS rows into list rows, clearing repeated files out of the table on the
 * way, and reorders such rows by one column. The fill goes over the table twice: a query collects
 * the rows and notes the positions of repeats, then a recordset under the same condition walks to
 * those positions and deletes. Sorting first works out an order of positions and then applies it,
 * so plain rows and rows with a selection come out in the same order.
 */
#include "responses/mailbox_list.h"

#include "responses/report_unpack.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "common/routines.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "platform/fs/fs.h"
#include "responses/mailbox_folders.h"

namespace qm::responses {
namespace {

namespace stdfs = std::filesystem;

// The folder's condition on RPTS, with its value.
std::string folderCondition(const std::string& folderKey) {
    // Both forms take exactly one value, so callers pass the folder key either way. The OR stands
    // without parentheses: a further condition joined with AND would bind to the IS NULL part
    // alone.
    return folderKey == kInBoxKey ? "CATEGORY = ? OR CATEGORY IS NULL" : "CATEGORY = ?";
}

}  // namespace

std::string& MailboxRow::cell(int position) {
    switch (position) {
        case 0: return file;
        case 1: return type;
        case 2: return from;
        case 3: return note;
        case 4: return received;
        case 5: return viewed;
        case 6: return batch;
    }
    throw std::out_of_range("the mailbox list has cells 0 to 6");
}

// The cast is harmless because the other overload only picks a member and changes nothing; the
// reference handed out is const again.
const std::string& MailboxRow::cell(int position) const { return const_cast<MailboxRow*>(this)->cell(position); }

void ensureMailboxReportsTable(const stdfs::path& dataFolder) {
    if (!fs::findCaseBlind(dataFolder, "RPTS.dbf")) common::tables::CreateReportsTable(dataFolder);
    else common::tables::UpdateRptStructure(dataFolder);
}

std::vector<MailboxRow> FillReportsListView(const stdfs::path& dataFolder, const std::string& folderKey,
                                            dlg::Prompter& prompter) {
    ensureMailboxReportsTable(dataFolder);
    db::Database db(dataFolder);
    const std::string where = folderCondition(folderKey);
    std::vector<MailboxRow> rows;
    std::unordered_set<std::string> listed;
    std::vector<long> duplicates;  // positions in the folder's rows
    {
        db::Rows r = db.query("SELECT FILE, TYPE, \"FROM\", NOTE, \"DATE\", VIEWED, BATCH FROM RPTS WHERE " + where,
                              {folderKey});
        // The position also counts rows without a FILE, since the deleting pass below walks over
        // those too. Files A, (null), A, B, A give the duplicates 2 and 4.
        for (long position = 0; r.next(); ++position) {
            if (r.isNull(0)) continue;
            MailboxRow row{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.text(6)};
            if (!listed.insert(row.file).second) {
                duplicates.push_back(position);
                continue;
            }
            rows.push_back(std::move(row));
        }
    }
    // An unpacking stopped right after its archive's row went leaves only
    // its mark beside the reports it listed: it goes.
    {
        std::vector<std::string> files;
        for (const MailboxRow& row : rows) files.push_back(row.file);
        settleFinishedUnpackings(dataFolder, files);
    }
    if (duplicates.empty()) return rows;
    // The later rows of a listed File go, each after its message.
    db::Recordset set = db::Recordset::openTable(db, "RPTS", where, {}, {folderKey});
    long position = 0;
    for (long wanted : duplicates) {
        while (position < wanted && !set.eof()) {
            set.moveNext();
            ++position;
        }
        if (set.eof()) break;
        prompter.messageBox("The File: " + set.text("FILE") +
                                "\r\n is referenced multiple times in your reports table. Multiple entries are not "
                                "allowed. This duplicate entry will be removed",
                            "Duplicate entry found", dlg::Buttons::OKOnly, dlg::Icon::None);
        set.deleteRecord();
    }
    return rows;
}

void MailboxSort::columnClick(int position) {
    // This compares the column sorted by until now, not the clicked one. The two fields are equal
    // after each click and also at their defaults, so from a fresh state clicking column 3 and
    // then 4 gives descending, then ascending.
    if (column == lastSortKey) ascending = !ascending;
    column = position;
    lastSortKey = column;
    sorted = true;
}

namespace {

// The positions of the rows in sorted order; empty when the list is not sorted.
std::vector<std::size_t> sortedOrder(const std::vector<MailboxRow>& rows, const MailboxSort& sort) {
    if (!sort.sorted || sort.column < 0 || sort.column >= kMailboxColumns) return {};
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(common::UCase(rows[i].cell(sort.column)), i);
    // Descending order swaps the operands instead of negating the result, because a comparison
    // that is true for equal keys would break the sort's rules. Equal keys keep their earlier
    // order in both directions.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return sort.ascending ? a.first < b.first : b.first < a.first;
    });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys) order.push_back(key.second);
    return order;
}

}  // namespace

void sortMailboxRows(std::vector<MailboxRow>& rows, const MailboxSort& sort) {
    const std::vector<std::size_t> order = sortedOrder(rows, sort);
    if (order.empty()) return;
    std::vector<MailboxRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void sortMailboxList(MailboxList& list, const MailboxSort& sort) {
    const std::vector<std::size_t> order = sortedOrder(list.rows, sort);
    if (order.empty()) return;
    std::vector<MailboxRow> rows;
    std::vector<bool> selected;
    rows.reserve(order.size());
    selected.reserve(order.size());
    // isSelected is asked with the old positions, so the list's own selection must stay untouched
    // until the loop is done.
    for (std::size_t i : order) {
        rows.push_back(std::move(list.rows[i]));
        selected.push_back(list.isSelected(i));
    }
    list.rows = std::move(rows);
    list.selected = std::move(selected);
}

}  // namespace qm::responses
