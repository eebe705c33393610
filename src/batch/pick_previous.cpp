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

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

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

std::optional<CarrierChoice> PreviousFileList::carrierInBox() const {
    const std::string wanted = trimmed(carrierText_);
    for (const CarrierChoice& c : carriers_)
        if (trimmed(c.name) == wanted) return c;
    return std::nullopt;
}

void PreviousFileList::CarrierClick(std::string_view handler) {
    common::ErrorGuard guard(prompter_, std::string(handler));
    guard.step(10, [&] {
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
        if (!when || !size) throw NumberedError(kFileNotFound, "File not found");
        const auto written = common::DateTime::fromTimePoint(*when);
        PreviousFileRow row;
        row.fileName = entry.name;
        row.fileDate = common::GeneralDate(written);
        row.fileSize = common::KiloBytes(*size) + sizeSuffix;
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
            if (runs_.runInProgress()) {
                prompter_.messageBox(std::string(kRunInProgressText), std::string(kRunInProgressTitle),
                                     dlg::Buttons::OKOnly, dlg::Icon::Information);
                return;
            }
            common::ClaimFileRow entry;
            entry.fullPath = carrier->folder + row.fileName;
            entry.carrierName = carrierText_;
            entry.carrierAbbr = carrierAbbr_;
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
