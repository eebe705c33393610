// The register of received report files (RPTS) as the report list uses it:
// picking up the drop folder, adding a file by hand, filling the list (unread
// or all, with an optional search of the files' text), rewriting old Viewed
// forms, marking reports read, and the list's sort keys.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "platform/dialogs/prompter.h"

namespace qm::responses {

// One row of the report list: the row text and sub-items 1 to 8.
struct ReportListRow {
    std::string reportFile;    // "Report File": the name without folder
    std::string viewed;        // 1 "Viewed"
    std::string from;          // 2 "From"
    std::string size;          // 3 "Size": "##,###" or "File Not Found"
    std::string date;          // 4 "Date"
    std::string sortDate;      // 5 "Sort Date" (hidden)
    std::string sortViewed;    // 6 "Sort Viewed" (hidden): "YYYYMMDD" or ""
    std::string batch;         // 7 "Batch" (hidden)
    std::string fileWithPath;  // 8 "FileWithPath" (hidden): the full path

    // Sub-item 0 (the row text) to 8.
    std::string& cell(int subItem);
    const std::string& cell(int subItem) const;
};

inline constexpr const char* kFileNotFound = "File Not Found";

// The name a received file is kept under so that RPTS finds it again: RPTS
// keeps no blank at the end of a value, so a name's blanks at its end go
// ("report" when nothing is left).
std::string keptReportName(const std::string& name);

// The name a picked-up file takes in `folder`: its kept name (above) when
// free, else base(n).ext for the first free n from 1 (split at the last dot;
// a name without a dot gets (n) at its end).
std::string nextFreeReportName(const std::filesystem::path& folder, const std::string& name);

// Moves every file of the drop folder into <data>/Reports (created when
// missing) and adds one unread RPTS row per file (RPTS is created first when
// missing). Nothing happens without a <data>/downloads folder; the drop
// folder is [Downloads] DropFolder of Quillmark.INI when that names a folder,
// else <data>/downloads. A file that cannot be deleted from the drop folder
// is reported once and its copy withdrawn. Returns the filed paths.
std::vector<std::filesystem::path> CheckDownloadedReports(const std::filesystem::path& dataFolder,
                                                          dlg::Prompter& prompter);

// The list row of a file that is not (yet) in RPTS: name, size, its
// last-modified date in the general date form and as "yyyymmdd".
ReportListRow listRowOfFile(const std::filesystem::path& file);

// Adds an unread RPTS row for a file where it lies, unless a row has its
// path already. True when a row was added.
bool AddReportByHand(const std::filesystem::path& dataFolder, const std::filesystem::path& file);

// The rows of the list: unread ones (`unreadOnly`) or all, or with a search
// text every row whose file holds that text in any letter case. Rows whose
// FILE is empty are left out. Old Viewed forms (yymmdd, ymmdd) are rewritten
// to mm/dd/yy in RPTS as they are listed. Creates RPTS when it is missing.
std::vector<ReportListRow> FillReportsListBox(const std::filesystem::path& dataFolder, bool unreadOnly,
                                              const std::string& strSearchFor);

// Marks one listed report read: its RPTS row's Viewed becomes today's date
// "MM/DD/YYYY", or a row is added (Viewed "mm/dd/yy") when none has its path.
// The list row shows today as "MM/DD/YYYY", sort key "YYYYMMDD".
void markReportRead(const std::filesystem::path& dataFolder, ReportListRow& row, const common::DateTime& today);

// The sub-item a header click sorts by: Date (5) by Sort Date, Viewed (2) by
// Sort Viewed, any other column h by sub-item h - 1.
int sortSubItemForColumn(int header);

// The text of a file's length in "##,###" ("" for 0).
std::string sizeText(std::uintmax_t bytes);

}  // namespace qm::responses
