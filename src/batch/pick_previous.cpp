/*
 * Lists a carrier's claim files and puts the one picked into the queue of a batch run. Loading
 * reads the carriers and names the first in the box; the box text is then matched to a carrier
 * whenever a folder is needed, both to fill the list and to queue a file. Filling appends rows and
 * then sorts, so a caller that wants a fresh list empties it first. Processing takes the first
 * selected row, refuses while a run is going, asks about a finished file found in STATUS or
 * HISTORY, and then replaces the queue and shows the progress window.
 */
#include "batch/pick_previous.h"

#include <stdexcept>

#include "common/error_guard.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::batch {

namespace {

constexpr int kFileNotFound = 53;
constexpr int kPathNotFound = 76;

// Null and any other type give an empty text, which the callers read as no batch or not sent.
std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) return common::CStr(*d);
    return {};
}

// A finished claim file: its extension begins with F.
bool isFinished(std::string_view name) {
    // The last dot counts, so CLAIM.01.F02 is finished; a name ending in its dot has no character
    // to look at and is not.
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot + 1 < name.size() && (name[dot + 1] == 'F' || name[dot + 1] == 'f');
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string ProcessAgainText(const std::string& fileName, const EarlierSend& earlier) {
    const std::string batch = earlier.batch.empty() ? "" : " as batch " + earlier.batch;
    std::string text = earlier.sent.empty()
                           ? fileName + " is already in the Out-Box" + batch + ", waiting to be sent."
                           : fileName + " was already sent" + batch + " on " + earlier.sent + ".";
    return text +
           "\r\n\r\nProcessing it again puts the same claims into a new batch, and the carrier may receive them "
           "twice.\r\n\r\nProcess " +
           fileName + " again?";
}

std::optional<EarlierSend> FindEarlierSend(const std::string& dataFolder, const std::string& fileName,
                                           const std::string& abbr) {
    db::Database dataDb(dataFolder);
    // One more than the name, for the slash put before it: CLAIM.F01 compares the last 10
    // characters with /CLAIM.F01, so a path ending in /XCLAIM.F01 does not match.
    const auto length = static_cast<std::int64_t>(fileName.size() + 1);
    if (dataDb.tableExists("STATUS")) {
        // A row names the file by its full path, or by its bare name in the
        // carrier's folder. Of several rows of the file, a sent one is named.
        const db::RowSet rows = dataDb.queryAll(
            "SELECT Trim(BATCH) AS BATCH, Trim(Coalesce(SENT, '')) AS SENT FROM STATUS WHERE ((length(FILE) > ? "
            "AND substr(FILE, -?) = ? COLLATE BINARY) OR Trim(FILE) = ? COLLATE BINARY) "
            "AND (Trim(ABBR) = Trim(?) OR Trim(Coalesce(ABBR, '')) = '')",
            {length, length, "/" + fileName, fileName, abbr});
        std::optional<EarlierSend> found;
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            EarlierSend row{textOf(rows.at(r, "BATCH")), textOf(rows.at(r, "SENT"))};
            // The first row is kept until a sent one replaces it, and a sent one stays: unsent
            // batch 12, sent 9, sent 14 gives 9.
            if (!found || (found->sent.empty() && !row.sent.empty())) found = row;
        }
        if (found) return found;
    }
    // Reached only when STATUS is absent or has no row of the file, so an out-box row outranks the
    // history.
    if (dataDb.tableExists("HISTORY")) {
        // Taken out of the out-box since: its claims in the history say it went out.
        const db::RowSet rows = dataDb.queryAll(
            "SELECT Trim(BATCH) AS BATCH, DATE_SENT FROM HISTORY WHERE Trim(ELEXFXD) = ? COLLATE BINARY "
            "AND DATE_SENT IS NOT NULL LIMIT 1",
            {fileName});
        if (!rows.rows.empty())
            return EarlierSend{textOf(rows.at(0, "BATCH")), textOf(rows.at(0, "DATE_SENT"))};
    }
    return std::nullopt;
}

std::string MissingCarrierPathText(const std::string& folder) {
    return "The path for this carrier: " + folder +
           " could not be located. This usually occurs as a result of an incomplete installation. Please "
           "reinstall Quillmark 5, or contact your Quillmark representative for more details.";
}

const std::string& PreviousFileRow::column(int index) const {
    switch (index) {
        case 0:
            return fileName;
        case 1:
            return fileDate;
        case 2:
            return fileSize;
        case 3:
            return sortDate;
        default:
            throw std::out_of_range("a previous-file row has the columns 0 to 3");
    }
}

PreviousFileList::PreviousFileList(common::SharedValues& shared, dlg::Prompter& prompter, RunStarter& runs,
                                   SortMemory& memory)
    : shared_(shared), prompter_(prompter), runs_(runs), memory_(memory) {}

void PreviousFileList::FormLoad() {
    common::ErrorGuard guard(prompter_, "Form_Load");
    guard.step(10, [&] { shared_.HelpTopicID = kPreviousFileHelpTopic; });
    guard.step(20, [&] {
        carriers_.clear();
        db::Database dataDb(shared_.DataFolder);
        auto rows = dataDb.query("SELECT CAR_NAME, CAR_ABBR, CAR_PATH FROM CARRIER");
        while (rows.next())
            carriers_.push_back(
                {rows.text("CAR_NAME"), rows.text("CAR_ABBR"), common::EndingSlash(rows.text("CAR_PATH"))});
    });
    guard.step(30, [&] {
        if (carriers_.empty()) return;  // nothing to choose from: the list stays empty
        carrierText_ = carriers_.front().name;
        carrierAbbr_ = carriers_.front().abbr;
        if (auto carrier = carrierInBox()) FillPrevFileListBox(carrier->folder);
    });
}

// Matches without outer spaces but with case; of two carriers with one name the first wins. The
// copy returned does not depend on carriers_ staying unchanged.
std::optional<CarrierChoice> PreviousFileList::carrierInBox() const {
    const std::string wanted = trimmed(carrierText_);
    for (const CarrierChoice& c : carriers_)
        if (trimmed(c.name) == wanted) return c;
    return std::nullopt;
}

void PreviousFileList::CarrierClick(std::string_view handler) {
    common::ErrorGuard guard(prompter_, std::string(handler));
    guard.step(10, [&] {
        // Filling only appends, so the old rows, with their selection, must go first; a name no
        // carrier has leaves the list empty and carrierAbbr_ as it was.
        rows_.clear();
        if (auto carrier = carrierInBox()) {
            carrierAbbr_ = carrier->abbr;
            FillPrevFileListBox(carrier->folder);
        }
    });
}

void PreviousFileList::appendFiles(const std::string& folder, std::string_view pattern, const char* sizeSuffix) {
    for (const fs::Entry& entry : fs::list(folder, pattern, fs::ListKind::Files)) {
        const auto when = fs::lastWriteTime(entry.path);
        const auto size = fs::fileSize(entry.path);
        // A file that is listed but gives no date or size, such as one deleted in between, ends
        // the listing here; rows appended before it stay.
        if (!when || !size) throw NumberedError(kFileNotFound, "File not found");
        const auto written = common::DateTime::fromTimePoint(*when);
        PreviousFileRow row;
        row.fileName = entry.name;
        row.fileDate = common::GeneralDate(written);
        row.fileSize = common::KiloBytes(*size) + sizeSuffix;
        // Year first and fixed widths make text order time order: 20240305, 09:07:00 comes before
        // 20241201, 08:00:00.
        row.sortDate = common::FormatDate(written, "yyyymmdd, hh:mm:ss");
        rows_.push_back(std::move(row));
    }
}

void PreviousFileList::FillPrevFileListBox(const std::string& folder) {
    common::ErrorGuard guard(prompter_, "FillPrevFileListBox");
    // A carrier without a folder value is a folder that is not there.
    const bool present = !folder.empty() && fs::isFolder(folder);
    if (showFinished_) {
        if (!present) {
            prompter_.messageBox(MissingCarrierPathText(folder), std::string(kMissingCarrierPathTitle),
                                 dlg::Buttons::OKOnly, dlg::Icon::None);
            // Leaving here keeps a missing folder from being reported a second time by the
            // uncorrected step.
            return;
        }
        guard.step(10, [&] { appendFiles(folder, kFinishedPattern, " kb"); });
    }
    if (showUncorrected_)
        guard.step(20, [&] {
            if (!present) throw NumberedError(kPathNotFound, "Path not found");
            appendFiles(folder, kUncorrectedPattern, "kb");
        });
    guard.step(30, [&] {
        // Only the column is set: until a header click switches sorting on, rows stay as listed,
        // finished before uncorrected. After one, a refill goes back to the date but keeps the
        // direction, so a descending name sort becomes a descending date sort.
        sort_.column = 3;
        sortNow();
    });
}

void PreviousFileList::sortNow() {
    sortRows(rows_, sort_,
             [](const PreviousFileRow& row, int column) -> const std::string& { return row.column(column); });
}

void PreviousFileList::ColumnClick(int header) {
    common::ErrorGuard guard(prompter_, "lstPreviousFiles_ColumnClick");
    guard.step(10, [&] {
        // Headers 1 to 4 give columns 0, 3, 2 and 3. The shown date is text whose order need not
        // follow time; since headers 2 and 4 share a column, clicking one after the other flips
        // the order.
        headerClickSort(sort_, memory_, header == 2 ? 3 : header - 1);  // "File Date" sorts by "Sort Date"
        sortNow();
    });
}

bool PreviousFileList::Process() {
    common::ErrorGuard guard(prompter_, "lstPreviousFiles_DblClick");
    bool started = false;
    guard.step(10, [&] {
        // A box naming no loaded carrier (typed by the user) has no folder
        // to take the file from: nothing is queued.
        const auto carrier = carrierInBox();
        if (!carrier) return;
        for (const PreviousFileRow& row : rows_) {
            if (!row.selected) continue;
            // Tested only once a selected row is found, so confirming with nothing selected shows
            // no message.
            if (runs_.runInProgress()) {
                prompter_.messageBox(std::string(kRunInProgressText), std::string(kRunInProgressTitle),
                                     dlg::Buttons::OKOnly, dlg::Icon::Information);
                return;
            }
            if (isFinished(row.fileName)) {
                if (const auto earlier = FindEarlierSend(shared_.DataFolder, row.fileName, carrierAbbr_)) {
                    const dlg::UserReply answer =
                        prompter_.messageBox(ProcessAgainText(row.fileName, *earlier), std::string(kProcessAgainTitle),
                                             dlg::Buttons::YesNo, dlg::Icon::Exclamation, 2);
                    // Every answer but Yes leaves the queue as it was and the result false, so the
                    // window stays open.
                    if (answer != dlg::UserReply::Yes) return;
                }
            }
            common::ClaimFileRow entry;
            entry.fullPath = carrier->folder + row.fileName;
            entry.carrierName = carrierText_;
            entry.carrierAbbr = carrierAbbr_;
            // Entries left from an earlier pick would be run too; the queue must be ready before
            // the progress window, whose first tick reads it.
            shared_.ClaimFileQueue.clear();
            shared_.ClaimFileQueue.add(std::move(entry));
            runs_.showProgressWindow();
            started = true;
            return;
        }
    });
    return started;
}

}  // namespace qm::batch
