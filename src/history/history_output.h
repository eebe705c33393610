// Printing and exporting the claim history list.
//
// Print: the Reports setting HxUseText chooses. 0 (or missing): the report
// template "Hxdbf1.rpt" of the data folder over TMPHXRPT through the report
// window (kind "History"); a template last changed before 1 December 2004 is
// refused. Otherwise a fixed 80-column text report HX<YYMMDD>.txt of the
// list's first five columns (owner-only: patient data), previewed in the
// text-report viewer.
//
// Export: every list row and column, fields joined by ", ", to a file the
// user picks (proposed "Claim History_<YYMMDD>.csv"). A field holding a comma
// or a double quote is put in double quotes with its quotes doubled. The file
// is written beside the target and replaces it only when complete; it is
// owner-only (patient data).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "finishing/report_request.h"
#include "history/history_list.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::history {

inline constexpr const char* kOutdatedTemplateText =
    "The report file you are trying to use is no longer compatible with this version of the Quillmark. Please "
    "obtain a new one from your Quillmark support representative";
inline constexpr const char* kExportTitle = "Please choose a name and location for your file...";
inline constexpr const char* kExportFilter = "Text Files (*.csv)|*.csv|All Files(*.*)|*.*";
inline constexpr const char* kOverwriteTitle = "Overwrite file?";

// The text report's lines (CR LF ended) for `rows`; `reportPath` is the text
// the second line ends with.
std::string historyTextReport(const std::vector<HistoryRow>& rows, const std::string& reportPath,
                              const common::DateTime& today);

// The export's text: the caption line, then one line per row, CR LF between
// lines and none after the last.
std::string historyExportText(const std::vector<HistoryRow>& rows);

// "Claim History_<YYMMDD>.csv".
std::string exportFileName(const common::DateTime& today);

struct HistoryOutputContext {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    dlg::FileChooser& files;
    finishing::ReportWindow& reportWindow;
    finishing::TextReportViewer& textViewer;
    std::function<common::DateTime()> now = [] { return common::DateTime::now(); };
};

// The Print button (cmdPrintLookup_Click); failures go to the common error
// box. The template report first has TMPHXRPT written from `sources`, the
// lookups that made the list.
void printHistoryList(HistoryOutputContext& context, const std::vector<HistoryRow>& rows,
                      const ReportSources& sources);

// The Export button (cmdExport_Click). Returns the path written, or "" when
// nothing was (Cancel, No, or a failure, which is reported).
std::string exportHistoryList(HistoryOutputContext& context, const std::vector<HistoryRow>& rows);

}  // namespace qm::history
