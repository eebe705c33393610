// MakeLowQualReport: a run report as a fixed-width plain-text file in the data
// folder, then shown or printed by the report's output setting.
//
// Kinds: "SR" the Summary (HIST_TMP, one line per claim, a carrier line before
// each carrier's first claim, ordered by carrier), "ER" the Error report
// (ERRORS in stored order, three lines per entry: chart, name, service date,
// procedure and code; the reason; the action).
//
// The file is <data><code><YYMMDD>_<n>.txt with the first n from 0 to 1000
// that is free (when all are taken, n = 1000 is written anew), Windows-1252
// text with CR LF line ends, created owner-only: it holds patient data. Pages
// have 57 lines: a blank line, a rule, the date line (long date at the left,
// the file's path at the right end), a blank line, the title, a rule, the
// column headings, a rule, 47 body lines, a rule and "Page n". The last page
// is filled with blank lines. A page is closed when the next body line needs
// room, so a report whose body ends exactly at the end of a page gets no
// empty page after it.
//
// Output setting (Reports key; SumOutput for SR, ErrOutput for ER; default
// "PREVIEW"): "PREVIEW" shows the file in the text-report viewer, "PRINT"
// prints it, any other text (compared exactly) leaves only the file.
//
// Failures show the common error box for "MakeLowQualReport": Abort ends the
// report without showing or printing it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "finishing/report_request.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::finishing {

inline constexpr const char* kSummaryCode = "SR";
inline constexpr const char* kErrorCode = "ER";

struct TextReportContext {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    TextReportViewer& viewer;
    std::function<common::DateTime()> now = [] { return common::DateTime::now(); };
};

// Writes the report of the kind and shows or prints it. Returns the file
// written ("" when none was).
std::string MakeLowQualReport(const std::string& kindCode, TextReportContext& context);

// ---- helpers ----

inline constexpr int kTextReportPageLines = 57;
inline constexpr int kTextReportBodyLines = 47;
inline constexpr int kTextReportLastNumber = 1000;

// <data><code><YYMMDD>_<n>.txt
std::string textReportPath(const std::string& dataFolder, const std::string& kindCode,
                           const common::DateTime& today, int n);
// The first free name from n = 0; n = 1000 when every name is taken.
std::string chooseTextReportPath(const std::string& dataFolder, const std::string& kindCode,
                                 const common::DateTime& today);

// A text of `width` blanks with `value` written from 1-based `column`, cut
// to `fieldWidth`.
void placeField(std::string& line, int column, int fieldWidth, const std::string& value);

// The pages of one report: heading, body lines, footer. Lines end in CR LF.
class TextReportPages {
public:
    TextReportPages(std::string kindCode, const common::DateTime& today, std::string reportPath);

    void addBodyLine(const std::string& line);
    // Fills and closes the last page; returns the whole text.
    std::string finish();
    int pageCount() const { return page_; }

private:
    void writeHeading();
    void writeFooter();
    void line(const std::string& text);

    std::string kindCode_;
    std::string dateText_;
    std::string reportPath_;
    std::string text_;
    int page_ = 1;
    int count_ = 0;  // the number of the next line on the page
};

// The detail lines of one row (already formatted texts, "" when missing).
struct SummaryRow {
    std::string carrier, chartNo, patientName, serviceDate, procedure, charge;
};
struct ErrorRow {
    std::string chartNo, patientName, serviceDate, procedure, code, reason, action;
};
std::string summaryDetailLine(const SummaryRow& row);
std::vector<std::string> errorDetailLines(const ErrorRow& row);

}  // namespace qm::finishing
