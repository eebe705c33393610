// The pick lists of new and interrupted claim files (frmNewFile,
// frmLastFile) as plain logic: the rows they show of FoundFileList, their
// header-click sort, and the choice that becomes ClaimFileQueue and starts
// the run. The two windows are twins; PickListKind names the differences.
//
// Also what the main window decides after a search for new or interrupted
// files: no file (a message), run them all, or show the pick list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/pick_ports.h"
#include "batch/pick_sort.h"
#include "common/date_time.h"
#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::batch {

enum class PickListKind {
    NewFiles,   // frmNewFile: new claim files (search mode "NEW")
    LastFiles,  // frmLastFile: interrupted claim files (search mode "LAST")
};

inline constexpr std::int32_t kNewFileHelpTopic = 4000;
inline constexpr std::int32_t kLastFileHelpTopic = 6000;

// Registry value under Application Settings: 1 makes New File run every
// new file found without asking.
inline constexpr std::string_view kAutoAllNewValue = "AutoAllNew";

// The texts of a found file in the list.
std::string PickFileDateText(const common::DateTime& written);                     // general date
std::string PickFileSizeText(std::uintmax_t bytes);                                // "1.234 kb"
std::string PickSortDateText(PickListKind kind, const common::DateTime& written);  // "20040315, 09:05:07"

// One list row: the row text and its five sub-items.
struct PickRow {
    std::string carrierName;  // 0 "Destination Payer": column 1 of FoundFileList
    std::string fileDate;     // 1 "File Date"
    std::string fileSize;     // 2 "File Size"
    std::string carrierAbbr;  // 3 "Carrier Abbr": column 2
    std::string path;         // 4 "File": column 4
    std::string sortDate;     // 5 "Sort Date"
    bool selected = false;

    const std::string& column(int index) const;  // 0..5; std::out_of_range otherwise
};

class PickList {
public:
    PickList(PickListKind kind, common::SharedValues& shared, dlg::Prompter& prompter, reg::Store& settings,
             RunStarter& runs, SortMemory& memory);

    PickListKind kind() const { return kind_; }

    // Form_Load: sets HelpTopicID and fills the list.
    void FormLoad();

    // Builds the rows from FoundFileList as it is now, newest file first
    // (sorted descending on "Sort Date"). A file that has gone shows the
    // error box naming "FillLstBoxFromArray" for each text read from it.
    void FillLstBoxFromArray();

    // The rows in the order they stand in the list; the window keeps their
    // selected flags up to date.
    std::vector<PickRow>& rows() { return rows_; }
    const std::vector<PickRow>& rows() const { return rows_; }
    const ListSort& sort() const { return sort_; }

    // A click on the column header `header` (counted from 1): "File Date"
    // sorts by the hidden "Sort Date" text.
    void ColumnClick(int header);

    // Process All and Process Selected. `neverShowAgain` is the state of
    // ckNeverShowAgain (frmNewFile only; ignored for frmLastFile). True when
    // the run was started and the window is to close. Process All queues
    // FoundFileList as it was when the list was filled, every column, in the
    // search's order: another search made while the window is open does not
    // change what it queues.
    bool ProcessAll(bool neverShowAgain);
    bool ProcessSelected(bool neverShowAgain);

private:
    bool mayStart();
    void rememberAutoAllNew(bool neverShowAgain);
    void sortNow();

    PickListKind kind_;
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    reg::Store& settings_;
    RunStarter& runs_;
    SortMemory& memory_;
    common::ClaimFileList shown_;  // FoundFileList when the list was filled
    std::vector<PickRow> rows_;
    ListSort sort_;
};

// ---- after a search (the main window's New File and Last File) ----

enum class FoundFilesAction {
    NoFiles,       // show the "nothing found" message of the kind
    RunAll,        // queue every found file and start the run
    ShowPickList,  // show frmNewFile / frmLastFile
};

// One file, or several new ones with AutoAllNew = 1: RunAll.
FoundFilesAction afterSearch(PickListKind kind, const common::SharedValues& shared, reg::Store& settings);

// ClaimFileQueue becomes a copy of FoundFileList.
void queueAllFound(common::SharedValues& shared);

inline constexpr std::string_view kNoNewClaimsTitle = "No New Claims";
// Lines joined by CR LF.
std::string NoNewClaimsText();
inline constexpr std::string_view kNoLastFilesTitle = "No Last Claim Files Found";
inline constexpr std::string_view kNoLastFilesText =
    "The last claim file function allows you to process, or continue processing claim files that were "
    "interrupted during the last processing session. This feature of the program allows you to pick up where "
    "you left off on a file you stopped checking. At this time, no LAST files were found to be processed.";

}  // namespace qm::batch
