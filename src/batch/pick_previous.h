// The earlier claim-file pick list (frmPreviousFile) as plain logic: the
// carriers of CARRIER, the finished (*.F??) and uncorrected (*.U??) files of
// the chosen carrier's folder, the header-click sort, and Process, which
// queues the one chosen file and starts the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/pick_ports.h"
#include "batch/pick_sort.h"
#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::batch {

inline constexpr std::int32_t kPreviousFileHelpTopic = 7000;

inline constexpr std::string_view kFinishedPattern = "*.F??";
inline constexpr std::string_view kUncorrectedPattern = "*.U??";

// The handlers that list the carrier named in the box.
inline constexpr std::string_view kCarrierClickHandler = "cboLCarrier_Click";
inline constexpr std::string_view kShowFinishedHandler = "ckShowFinished_Click";
inline constexpr std::string_view kShowUncorrectedHandler = "ckShowUncorrected_Click";

// The question before a finished file the out-box already holds, or that
// was sent, is processed again: its claims would go out a second time.
inline constexpr std::string_view kProcessAgainTitle = "Process This File Again?";
// Where the file stands: `batch` its out-box batch, `sent` when it went out
// ("" while it waits in the out-box).
struct EarlierSend {
    std::string batch;
    std::string sent;
};
std::string ProcessAgainText(const std::string& fileName, const EarlierSend& earlier);
// The out-box row (or, without one, the history) of the finished file
// `fileName` of carrier `abbr`; nullopt for a file never put in the out-box.
std::optional<EarlierSend> FindEarlierSend(const std::string& dataFolder, const std::string& fileName,
                                           const std::string& abbr);

// The message of a carrier folder that is not there.
inline constexpr std::string_view kMissingCarrierPathTitle = "Error: 7020";
std::string MissingCarrierPathText(const std::string& folder);

struct CarrierChoice {
    std::string name;    // CAR_NAME
    std::string abbr;    // CAR_ABBR
    std::string folder;  // CAR_PATH with its final '/'
};

// One list row: the file name and three sub-items.
struct PreviousFileRow {
    std::string fileName;  // 0 "File Name"
    std::string fileDate;  // 1 "File Date": general date
    std::string fileSize;  // 2 "File Size": "12.345 kb" finished, "12.345kb" uncorrected
    std::string sortDate;  // 3 "Sort Date": "yyyymmdd, hh:mm:ss"
    bool selected = false;

    const std::string& column(int index) const;  // 0..3; std::out_of_range otherwise
};

class PreviousFileList {
public:
    PreviousFileList(common::SharedValues& shared, dlg::Prompter& prompter, RunStarter& runs, SortMemory& memory);

    // Form_Load: HelpTopicID, the carriers of CARRIER in their stored order,
    // the first one in the box, and its files listed.
    void FormLoad();

    const std::vector<CarrierChoice>& carriers() const { return carriers_; }

    // cboLCarrier's text (the user may type into the box).
    const std::string& carrierText() const { return carrierText_; }
    void setCarrierText(std::string text) { carrierText_ = std::move(text); }
    // lblCARABBR: the abbreviation of the carrier chosen last.
    const std::string& carrierAbbr() const { return carrierAbbr_; }

    bool showFinished() const { return showFinished_; }
    bool showUncorrected() const { return showUncorrected_; }
    void setShowFinished(bool on) { showFinished_ = on; }
    void setShowUncorrected(bool on) { showUncorrected_ = on; }

    // cboLCarrier_Click, ckShowFinished_Click, ckShowUncorrected_Click:
    // empties the list and lists the carrier named in the box; an error box
    // names `handler`.
    void CarrierClick(std::string_view handler = kCarrierClickHandler);

    // Appends the finished and then the uncorrected files of `folder`; the
    // list is not emptied first. Makes "Sort Date" the sort column.
    void FillPrevFileListBox(const std::string& folder);

    std::vector<PreviousFileRow>& rows() { return rows_; }
    const std::vector<PreviousFileRow>& rows() const { return rows_; }
    const ListSort& sort() const { return sort_; }

    // lstPreviousFiles_ColumnClick, `header` counted from 1.
    void ColumnClick(int header);

    // lstPreviousFiles_DblClick (also the Process button and Enter): queues
    // the first selected row and starts the run. A finished file the out-box
    // holds or that was sent is queued only once the user answers Yes to a
    // question naming it and its batch (No is the default). True when the
    // window is to close.
    bool Process();

private:
    std::optional<CarrierChoice> carrierInBox() const;
    void appendFiles(const std::string& folder, std::string_view pattern, const char* sizeSuffix);
    void sortNow();

    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    RunStarter& runs_;
    SortMemory& memory_;
    std::vector<CarrierChoice> carriers_;
    std::string carrierText_;
    std::string carrierAbbr_;
    bool showFinished_ = true;
    bool showUncorrected_ = true;
    std::vector<PreviousFileRow> rows_;
    ListSort sort_;
};

}  // namespace qm::batch
