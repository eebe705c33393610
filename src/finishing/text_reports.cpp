/*
 * Turns the rows of HIST_TMP or ERRORS into paged, fixed-width text, writes it to a file in the
 * data folder and hands that file to the viewer. The path is chosen first because every page
 * heading prints it. The rows become finished lines in one list, and after the query these go
 * through the page builder, which counts lines to know when to close a page. The builder writes
 * its first heading when constructed and must be finished once, after the last body line.
 */
#include "finishing/text_reports.h"

#include <cstdio>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::finishing {

namespace {

constexpr int kLineWidth = 80;
constexpr const char* kCrLf = "\r\n";

struct TextKind {
    const char* code;
    const char* titleLine;   // 81 characters
    const char* lastHeading; // the heading of columns 70-80
    const char* outputValue;
};

const TextKind kKinds[] = {
    {kSummaryCode, "                        Zararudoru Ririvo Summary Report                         ", "CHARGE",
     "SumOutput"},
    {kErrorCode, "                         Zararudoru Ririvo Error Report                          ", "ERROR",
     "ErrOutput"},
};

const TextKind& kindOf(const std::string& code) {
    for (const TextKind& kind : kKinds)
        if (code == kind.code)
            return kind;
    throw NumberedError(common::kGenericErrorNumber, "There is no plain-text report of the kind " + code + ".");
}

std::string rule() {
    return std::string(81, '=');
}

// The columns shared by the heading and the detail lines.
std::string columnsLine(const std::string& chart, const std::string& name, const std::string& date,
                        const std::string& procedure, const std::string& last) {
    std::string line(kLineWidth, ' ');
    placeField(line, 3, 15, chart);
    placeField(line, 20, 25, name);
    placeField(line, 47, 10, date);
    placeField(line, 58, 10, procedure);
    placeField(line, 70, 11, last);
    return line;
}

// A text that does not parse as YYYY-MM-DD, or whose parts make no date, comes back as stored. A
// time after the date is ignored: "2024-03-05 10:00" prints like "2024-03-05".
std::string dateText(const std::string& iso) {
    int year = 0, month = 0, day = 0;
    if (iso.size() >= 10 && std::sscanf(iso.c_str(), "%4d-%2d-%2d", &year, &month, &day) == 3)
        if (const auto date = common::DateTime::fromParts(year, month, day))
            // The zero date stands for a date that could not be read: blank.
            return date->hasDate() ? common::ShortDate(*date) : std::string();
    return iso;
}

// A NULL charge prints as blank, so it can be told from a charge of 0.
std::string chargeText(const db::Rows& rows, std::string_view column) {
    return rows.isNull(column) ? std::string() : common::CStr(rows.real(column));
}

}  // namespace

std::string textReportPath(const std::string& dataFolder, const std::string& kindCode,
                           const common::DateTime& today, int n) {
    return common::EndingSlash(dataFolder) + kindCode + common::FormatDate(today, "yymmdd") + "_" +
           std::to_string(n) + ".txt";
}

std::string chooseTextReportPath(const std::string& dataFolder, const std::string& kindCode,
                                 const common::DateTime& today) {
    // Tries 0 to 999; number 1000 is returned without a test, which ends the search even when that
    // file exists.
    for (int n = 0; n < kTextReportLastNumber; ++n) {
        const std::string path = textReportPath(dataFolder, kindCode, today, n);
        if (!fs::exists(path))
            return path;
    }
    return textReportPath(dataFolder, kindCode, today, kTextReportLastNumber);
}

// The line keeps its length: the value overwrites as many characters as it has, and what passes
// the end of the field or line is dropped. In an 80-character line, column 70 with width 11 gives
// at = 69 and room = min(11, 80 - 69) = 11. A column past the end writes nothing.
void placeField(std::string& line, int column, int fieldWidth, const std::string& value) {
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (at >= line.size())
        return;
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(fieldWidth), line.size() - at);
    const std::string cut = value.substr(0, std::min(room, value.size()));
    line.replace(at, cut.size(), cut);
}

std::string summaryDetailLine(const SummaryRow& row) {
    return columnsLine(row.chartNo, row.patientName, row.serviceDate, row.procedure, row.charge);
}

std::vector<std::string> errorDetailLines(const ErrorRow& row) {
    std::string reason(kLineWidth, ' ');
    placeField(reason, 6, 72, row.reason);
    std::string action(kLineWidth, ' ');
    placeField(action, 6, 72, row.action);
    return {columnsLine(row.chartNo, row.patientName, row.serviceDate, row.procedure, row.code), reason, action};
}

TextReportPages::TextReportPages(std::string kindCode, const common::DateTime& today, std::string reportPath)
    : kindCode_(std::move(kindCode)), dateText_(common::LongDate(today)), reportPath_(std::move(reportPath)) {
    writeHeading();
}

void TextReportPages::line(const std::string& text) {
    text_ += text;
    text_ += kCrLf;
}

void TextReportPages::writeHeading() {
    const TextKind& kind = kindOf(kindCode_);
    line("");
    line(rule());
    // The long date at the left, the report's path at the right end. A path
    // too long for the line follows the date after one blank.
    if (dateText_.size() + reportPath_.size() < static_cast<std::size_t>(kLineWidth))
        line(dateText_ + std::string(kLineWidth - dateText_.size() - reportPath_.size(), ' ') + reportPath_);
    else
        line(dateText_ + " " + reportPath_);
    line(std::string(81, ' '));
    line(kind.titleLine);
    line(rule());
    line(columnsLine("PATIENT CHART", "PATIENT NAME", "SVC DATE", "PROCEDURE", kind.lastHeading));
    line(rule());
    count_ = 9;
}

void TextReportPages::writeFooter() {
    line(rule());
    line(std::string(36, ' ') + "Page " + std::to_string(page_));
}

void TextReportPages::addBodyLine(const std::string& text) {
    if (count_ >= kTextReportPageLines - 1) {  // the page is full: close it now
        writeFooter();
        ++page_;
        writeHeading();
    }
    line(text);
    ++count_;
}

// A report without body lines still gets one full page. count_ stays at 56 afterwards, so a second
// call would add another footer.
std::string TextReportPages::finish() {
    while (count_ < kTextReportPageLines - 1) {
        line("");
        ++count_;
    }
    writeFooter();
    return text_;
}

std::string MakeLowQualReport(const std::string& kindCode, TextReportContext& context) {
    common::ErrorGuard guard(context.prompter, "MakeLowQualReport");
    const common::DateTime today = context.now();
    const std::string data = common::EndingSlash(context.shared.DataFolder);

    std::string path;
    std::string output;
    std::optional<TextReportPages> pages;
    std::vector<std::string> body;
    bool written = false;

    guard.step(10, [&] {
        // The result is unused: the call makes an unknown kind fail before a path is chosen.
        kindOf(kindCode);
        path = chooseTextReportPath(data, kindCode, today);
    });
    guard.step(20, [&] {
        pages.emplace(kindCode, today, path);
        output = common::RegistryRoutines::at(context.settings, common::kReports)
                     .getText(kindOf(kindCode).outputValue, "PREVIEW");
    });
    guard.step(30, [&] {
        // Emptied here so that a repeated run of this step does not double the rows.
        body.clear();
        db::Database database(context.shared.DataFolder);
        if (kindCode == kSummaryCode) {
            // NULL joined with || gives NULL, so ifnull keeps a name whose first name or initial
            // is missing. Doe, John and Q give "Doe, John Q".
            db::Rows rows = database.query(
                "SELECT CARRIER, CHARTNO, ifnull(LNAME, ?) || ? || ifnull(FNAME, ?) || ? || ifnull(MINIT, ?) AS PtName, "
                "DOS1, PROCMOD, CHARGE FROM HIST_TMP ORDER BY CARRIER, rowid",
                {std::string(), std::string(", "), std::string(), std::string(" "), std::string()});
            std::string carrier;
            while (rows.next()) {
                const std::string rowCarrier = rows.text("CARRIER");
                // Ordering by carrier puts equal carriers together, so comparing with the previous
                // row is enough to print each one once. carrier starts empty, so claims with an
                // empty carrier get no carrier line.
                if (rowCarrier != carrier) {
                    body.push_back(rowCarrier);
                    carrier = rowCarrier;
                }
                body.push_back(summaryDetailLine({rowCarrier, rows.text("CHARTNO"), rows.text("PtName"),
                                                  dateText(rows.text("DOS1")), rows.text("PROCMOD"),
                                                  chargeText(rows, "CHARGE")}));
            }
        } else {
            db::Rows rows = database.query("SELECT * FROM ERRORS");
            while (rows.next())
                for (const std::string& line :
                     errorDetailLines({rows.text("CHARTNO"), rows.text("PTNAME"), dateText(rows.text("DOS1")),
                                       rows.text("PROCMOD"), rows.text("R_CODE"), rows.text("REASON"),
                                       rows.text("ACTION")}))
                    body.push_back(line);
        }
    });
    std::optional<std::string> text;
    guard.step(40, [&] {
        if (!pages)
            return;
        // The finished text is kept outside the step: if the write fails and the step runs again,
        // the body is not added to the pages a second time.
        if (!text) {
            for (const std::string& line : body)
                pages->addBodyLine(line);
            text = pages->finish();
        }
        std::string error;
        if (!fs::writeFile(path, *text, true, &error))
            throw NumberedError(75, "Path/File access error: " + error);
        // Set after the write has succeeded, so the caller gets a path only for a written file.
        written = true;
    });
    guard.step(50, [&] {
        if (output == "PREVIEW")
            context.viewer.preview(path);
        else if (output == "PRINT")
            context.viewer.print(path);
    });
    return written ? path : std::string();
}

}  // namespace qm::finishing
