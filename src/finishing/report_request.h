// The report request and the two ways a report reaches the user.
//
// The request itself is four shared values (common::SharedValues):
// ReportTemplate (template path; "%\name" or "%/name" stands for the data
// folder, any other text is used as it is, so callers join a bare name to the
// data folder themselves), ReportDataFile (the data table), ReportSubDataFile
// (the sub-report's table, read for kind "ERA" only) and ReportKind (one of
// the kinds below). A caller fills them and shows the report window, which
// previews, prints or saves by the kind's output setting (report_window.h).
#pragma once

#include <string>

namespace qm::finishing {

// ReportKind values. The kind picks the output setting and names saved files.
inline constexpr const char* kKindSummary = "Summary";
inline constexpr const char* kKindError = "Error";
inline constexpr const char* kKindPaperwork = "PWK";
inline constexpr const char* kKindHistory = "History";
inline constexpr const char* kKind997 = "997";
inline constexpr const char* kKindERA = "ERA";

// The report window (frmShowReport) as logic sees it: shows the report the
// shared request names, modally; returns when the window has closed.
class ReportWindow {
public:
    virtual ~ReportWindow() = default;
    virtual void show() = 0;
};

// The text-report viewer: shows or prints a plain-text report file line for
// line in Courier New 10 (or its stand-in). Returns when the preview has
// closed or the report has gone to the printer.
class TextReportViewer {
public:
    virtual ~TextReportViewer() = default;
    virtual void preview(const std::string& file) = 0;
    virtual void print(const std::string& file) = 0;
};

}  // namespace qm::finishing
