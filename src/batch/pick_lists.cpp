/*
 * Turns the files a search found into sortable rows, and turns the user's choice back into the
 * queue of a run. FoundFileList feeds both the visible rows and an untouched snapshot; Process All
 * queues the snapshot, while Process Selected builds a queue from the marked rows. Either way the
 * queue is in place before the progress window opens. The free functions at the end decide whether
 * a pick list is needed at all.
 */
#include "batch/pick_lists.h"

#include <stdexcept>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::batch {

namespace {

// The runtime's "File not found" for a file the list cannot read.
constexpr int kFileNotFound = 53;

// A missing time becomes a numbered error, so the guarded step that asked for it fails instead of
// showing an invented date.
common::DateTime writtenAt(const std::string& path) {
    const auto when = fs::lastWriteTime(path);
    if (!when) throw NumberedError(kFileNotFound, "File not found");
    return common::DateTime::fromTimePoint(*when);
}

std::uintmax_t sizeOf(const std::string& path) {
    const auto size = fs::fileSize(path);
    if (!size) throw NumberedError(kFileNotFound, "File not found");
    return *size;
}

const char* listName(PickListKind kind) { return kind == PickListKind::NewFiles ? "lsvNewFiles" : "lsvLastFiles"; }

}  // namespace

std::string PickFileDateText(const common::DateTime& written) { return common::GeneralDate(written); }

std::string PickFileSizeText(std::uintmax_t bytes) { return common::KiloBytes(bytes) + " kb"; }

// Both formats put the year first, so comparing the texts orders the files by day: "20040315"
// comes before "20040401".
std::string PickSortDateText(PickListKind kind, const common::DateTime& written) {
    return common::FormatDate(written, kind == PickListKind::NewFiles ? "yyyymmdd, hh:mm:ss" : "yyyymmdd, HhNnSs");
}

const std::string& PickRow::column(int index) const {
    switch (index) {
        case 0:
            return carrierName;
        case 1:
            return fileDate;
        case 2:
            return fileSize;
        case 3:
            return carrierAbbr;
        case 4:
            return path;
        case 5:
            return sortDate;
        default:
            throw std::out_of_range("a pick list row has the columns 0 to 5");
    }
}

PickList::PickList(PickListKind kind, common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings,
                   RunStarter& runs, SortMemory& memory)
    : kind_(kind), shared_(shared), prompter_(prompter), settings_(settings), runs_(runs), memory_(memory) {}

void PickList::FormLoad() {
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(10,
               [&] { shared_.HelpTopicID = kind_ == PickListKind::NewFiles ? kNewFileHelpTopic : kLastFileHelpTopic; });
    guard.step(20, [&] { FillLstBoxFromArray(); });
}

void PickList::FillLstBoxFromArray() {
    common::ErrorGuard guard(prompter_, "FillLstBoxFromArray");
    rows_.clear();
    // The snapshot is taken before any file is read, so a file whose date or size can't be read is
    // still queued by Process All.
    shown_ = shared_.FoundFileList;
    // Rows of FoundFileList count from 1. An aborted guard ends the loop early, leaving later
    // files out of the rows but not out of the snapshot.
    for (int r = 1; r <= shared_.FoundFileList.count() && !guard.aborted(); ++r) {
        const common::ClaimFileRow& found = shared_.FoundFileList.row(r);
        PickRow row;
        row.carrierName = found.carrierName;
        row.carrierAbbr = found.carrierAbbr;
        row.path = found.fullPath;
        // Each text has its own step, so a failed read leaves only that text empty and the row is
        // still added.
        guard.step(30, [&] { row.fileDate = PickFileDateText(writtenAt(row.path)); });
        guard.step(40, [&] { row.fileSize = PickFileSizeText(sizeOf(row.path)); });
        guard.step(50, [&] { row.sortDate = PickSortDateText(kind_, writtenAt(row.path)); });
        rows_.push_back(std::move(row));
    }
    guard.step(60, [&] {
        sort_ = ListSort{5, true, true};
        sortNow();
    });
}

// Reorders the rows themselves, so each selected flag travels with its row, but an index held from
// before the sort may point to another file.
void PickList::sortNow() {
    sortRows(rows_, sort_, [](const PickRow& row, int column) -> const std::string& { return row.column(column); });
}

void PickList::ColumnClick(int header) {
    common::ErrorGuard guard(prompter_, std::string(listName(kind_)) + "_ColumnClick");
    guard.step(10, [&] {
        // Headers count from 1 and row columns from 0: header 3 becomes column 2, while header 2
        // becomes 6 and then column 5.
        const int mapped = header == 2 ? 6 : header;  // "File Date" sorts by "Sort Date"
        headerClickSort(sort_, memory_, mapped - 1);
        sortNow();
    });
}

// Shows a message when it refuses, so call it only once there is something to start.
bool PickList::mayStart() {
    if (!runs_.runInProgress()) return true;
    prompter_.messageBox(std::string(kRunInProgressText), std::string(kRunInProgressTitle), dlg::Buttons::OKOnly,
                         dlg::Icon::Information);
    return false;
}

// Only ever writes 1; an unticked box leaves an earlier setting in place. afterSearch reads the
// value back.
void PickList::rememberAutoAllNew(bool neverShowAgain) {
    if (kind_ != PickListKind::NewFiles || !neverShowAgain) return;
    // A key that cannot be written leaves the setting as it was; nothing is said.
    auto app = common::RegistryRoutines::at(settings_, common::kApplicationSettings);
    app.SetRegistryValue(kAutoAllNewValue, std::int32_t{1}, reg::ValueType::DWord);
}

bool PickList::ProcessAll(bool neverShowAgain) {
    common::ErrorGuard guard(prompter_, "cmdProcessAll_Click");
    bool started = false;
    guard.step(10, [&] {
        if (!mayStart()) return;
        shared_.ClaimFileQueue = shown_;
        rememberAutoAllNew(neverShowAgain);
        runs_.showProgressWindow();
        // Set last, so a step that fails earlier returns false and the window stays open.
        started = true;
    });
    return started;
}

bool PickList::ProcessSelected(bool neverShowAgain) {
    common::ErrorGuard guard(prompter_, std::string(listName(kind_)) + "_DblClick");
    bool started = false;
    guard.step(10, [&] {
        common::ClaimFileList queue;
        for (const PickRow& row : rows_)
            if (row.selected) {
                // Only these three columns are carried over, and the queue follows the list's
                // current sort order, unlike Process All, which keeps the search's order.
                common::ClaimFileRow entry;
                entry.carrierName = row.carrierName;
                entry.carrierAbbr = row.carrierAbbr;
                entry.fullPath = row.path;
                queue.add(std::move(entry));
            }
        // The empty check comes first, so with nothing selected no message appears even while a
        // run is in progress, and the existing queue stays as it was.
        if (queue.empty() || !mayStart()) return;
        shared_.ClaimFileQueue = std::move(queue);
        rememberAutoAllNew(neverShowAgain);
        runs_.showProgressWindow();
        started = true;
    });
    return started;
}

// ---- after a search ----

FoundFilesAction afterSearch(PickListKind kind, const common::SharedValues& shared, reg::Store& settings) {
    const int found = shared.FoundFileList.count();
    if (found == 0) return FoundFilesAction::NoFiles;
    if (found == 1) return FoundFilesAction::RunAll;
    if (kind == PickListKind::NewFiles &&
        common::RegistryRoutines::at(settings, common::kApplicationSettings).getNumber(kAutoAllNewValue, 0) == 1)
        return FoundFilesAction::RunAll;
    return FoundFilesAction::ShowPickList;
}

void queueAllFound(common::SharedValues& shared) { shared.ClaimFileQueue = shared.FoundFileList; }

std::string NoNewClaimsText() {
    return "No new files were found to be processed. This can occur for several reasons:\r\n"
           "\r\n"
           "1) You forgot to 'print' your claims, or chose the wrong file to print to.\r\n"
           "\r\n"
           "2) The Quillmark is looking in the wrong location for your claim file. From the carrier setup screen, "
           "in the setup options tab, choose the button that says 'browse for my input file'.\r\n"
           "\r\n"
           "After you have corrected the problem, please try your operation again";
}

}  // namespace qm::batch
