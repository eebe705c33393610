/*
 * Turns the rows of the history list into a printed report or an export file. printHistoryList
 * reads a setting and then either rewrites the report table, puts the report's paths and kind into
 * the shared values and shows the report window, or writes the text of historyTextReport to the
 * data folder and previews it. exportHistoryList asks for a target and writes the text of
 * historyExportText there. The two text builders touch no file, so the layouts stay apart from
 * dialogs and error handling.
 */
#include "history/history_output.h"

#include <algorithm>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "platform/report/report_registry.h"

namespace qm::history {

namespace {

const char* const kCrLf = "\r\n";

std::string dataPath(const std::string& dataFolder, const std::string& name) {
    std::string out = dataFolder;
    if (out.empty() || (out.back() != '/' && out.back() != '\\')) out += '/';
    return out + name;
}

std::string yymmdd(const common::DateTime& d) { return common::FormatDate(d, "yymmdd"); }

// Writes `text` over the blanks of `line` from 1-based column `start`, at most
// `width` characters.
void place(std::string& line, int start, int width, const std::string& text) {
    // The text is cut to `width` and replaces the same number of characters, so the line keeps its
    // length. A `start` beyond the line's end makes replace throw std::out_of_range.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(width));
    line.replace(static_cast<std::size_t>(start - 1), n, text, 0, n);
}

std::string fieldLine(const std::string& c0, const std::string& c1, const std::string& c2, const std::string& c3,
                      const std::string& c4) {
    std::string line(80, ' ');
    // The fields take columns 1-15, 17-31, 35-49, 52-66 and 68-79. At least one blank stays
    // between neighbours, even when a text is cut at its full width.
    place(line, 1, 15, c0);
    place(line, 17, 15, c1);
    place(line, 35, 15, c2);
    place(line, 52, 15, c3);
    place(line, 68, 12, c4);
    return line;
}

std::string csvField(const std::string& text) {
    // Text without a comma or quote goes out unchanged. Otherwise Smith, "Al" becomes "Smith,
    // ""Al""".
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The first day a template may carry.
const common::DateTime kOldestTemplate = *common::DateTime::fromParts(2004, 12, 1);

}  // namespace

std::string exportFileName(const common::DateTime& today) { return "Claim History_" + yymmdd(today) + ".csv"; }

std::string historyTextReport(const std::vector<HistoryRow>& rows, const std::string& reportPath,
                              const common::DateTime& today) {
    const std::string equals(81, '=');
    std::string out;
    out += equals + kCrLf;
    const std::string date = common::LongDate(today);
    // The blanks push the path to the right edge of 80 columns: a date of 16 characters and a path
    // of 30 get 34 blanks. When the two fill the line by themselves, one blank still parts them.
    const std::size_t used = date.size() + reportPath.size();
    out += date + std::string(used < 80 ? 80 - used : 1, ' ') + reportPath + kCrLf;
    out += std::string(81, ' ') + kCrLf;
    // 24 blanks, the 32 characters of the title and 25 blanks make 81, the width of the rules
    // above and below.
    out += std::string(24, ' ') + "Zararudoru Ririvo History Report" + std::string(25, ' ') + kCrLf;
    out += equals + kCrLf;
    const auto& cols = historyColumns();
    // The captions pass through fieldLine as the rows do, so headings and data share the same
    // columns and the same cuts.
    out += fieldLine(cols[0].caption, cols[1].caption, cols[2].caption, cols[3].caption, cols[4].caption) + kCrLf;
    out += equals + kCrLf;
    for (const HistoryRow& row : rows) out += fieldLine(row[0], row[1], row[2], row[3], row[4]) + kCrLf;
    return out;
}

std::string historyExportText(const std::vector<HistoryRow>& rows) {
    std::string out;
    const auto& cols = historyColumns();
    for (int c = 0; c < kHistoryColumns; ++c) {
        if (c > 0) out += ", ";
        out += cols[c].caption;
    }
    for (const HistoryRow& row : rows) {
        // The line break goes before each row, so an empty list gives the caption line alone.
        out += kCrLf;
        for (int c = 0; c < kHistoryColumns; ++c) {
            if (c > 0) out += ", ";
            out += csvField(row[c]);
        }
    }
    return out;
}

void printHistoryList(HistoryOutputContext& context, const std::vector<HistoryRow>& rows,
                      const ReportSources& sources) {
    common::ErrorGuard guard(context.prompter, "cmdPrintLookup_Click");
    std::int32_t useText = 0;
    // useText starts at 0, so a read that fails without aborting the guard leads to the template
    // report.
    guard.step(10, [&] { useText = common::RegistryRoutines::at(context.settings, common::kReports).getNumber("HxUseText", 0); });
    if (guard.aborted()) return;
    const common::DateTime today = context.now();
    if (useText == 0) {
        guard.step(20, [&] {
            const std::string templatePath = dataPath(context.shared.DataFolder, report::kHistoryTemplate);
            // No time comes back when the template can't be read, and the step then fails with
            // error 53 before the report table is touched.
            const auto changed = fs::lastWriteTime(templatePath);
            if (!changed) throw NumberedError(53, "File not found");
            // The time of day is dropped first, so a template changed at any hour of 1 December
            // 2004 is accepted.
            if (common::DateTime::fromTimePoint(*changed).dateOnly() < kOldestTemplate) {
                context.prompter.messageBox(kOutdatedTemplateText, "", dlg::Buttons::OKOnly, dlg::Icon::None);
                return;
            }
            // The table is filled from the lookups, not from `rows`. It and the shared values must
            // be ready before show(), since the window gets no arguments.
            writeReportTable(context.shared.DataFolder, sources);
            context.shared.ReportTemplate = templatePath;
            context.shared.ReportDataFile = dataPath(context.shared.DataFolder, kReportTableFile);
            context.shared.ReportKind = finishing::kKindHistory;
            context.reportWindow.show();
        });
        return;
    }
    guard.step(30, [&] {
        const std::string path = dataPath(context.shared.DataFolder, "HX" + yymmdd(today) + ".txt");
        std::string error;
        // The throw leaves the step before the preview, so a report that could not be written is
        // not shown.
        if (!fs::writeFile(path, historyTextReport(rows, path, today), true, &error))
            throw NumberedError(75, "Path/File access error: " + error);
        context.textViewer.preview(path);
    });
}

std::string exportHistoryList(HistoryOutputContext& context, const std::vector<HistoryRow>& rows) {
    dlg::FileRequest request;
    request.title = kExportTitle;
    request.fileName = exportFileName(context.now());
    request.filter = kExportFilter;
    const auto chosen = context.files.saveFile(request);
    if (!chosen || chosen->empty()) return {};
    if (fs::exists(*chosen)) {
        const auto answer = context.prompter.messageBox(
            "The File: " + *chosen + " already exists in the specified location. Do you want to overwrite the file?",
            kOverwriteTitle, dlg::Buttons::YesNoCancel, dlg::Icon::None);
        // No and Cancel both end the export here, with the existing file untouched.
        if (answer != dlg::UserReply::Yes) return {};
    }
    std::string error;
    // There is no ErrorGuard here: a failed write comes back as false with its reason in `error`,
    // and is told in a box of its own.
    if (!fs::writeFile(*chosen, historyExportText(rows), true, &error)) {
        context.prompter.messageBox("The list could not be exported to " + *chosen + ": " + error, "",
                                    dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return {};
    }
    return *chosen;
}

}  // namespace qm::history
