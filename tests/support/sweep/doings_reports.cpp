// The payers' answers' reports for the sweeps' program, each built in work
// tables of the data folder and shown from them:
//   eob-a, eob-b  the EOB of a remittance of the data folder's Reports
//                 (more_roads.h names the two): its work tables ERADATA and
//                 ERAFOOTE deleted, made anew and filled, then the report
//                 shown; what the shown report holds is compared with the
//                 remittance's own rows, read apart from any table
//   ack-a, ack-b  the 997 detail report of an acknowledgment of Reports:
//                 RAW997D and 997RPT filled from it and the claim files it
//                 names, then the report shown
//   eob-or-ack    a pair of roads: the EOB of the first remittance at the
//                 first workstation, the 997 detail report of the first
//                 acknowledgment at another (its settings beside the first's,
//                 in a folder named "other")
//   ack-or-eob    the same the other way round
// What each shown report holds is written as "report<TAB><doing> ...": its
// rows as the report's table holds them at the moment it is shown.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "finishing/report_request.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "responses/ack_detail_report.h"
#include "responses/era_parser.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::Context;
using sweep_program::tell;
namespace stdfs = std::filesystem;

// One EOB row as the report lists it: its check, its claim and its service
// (its date's digits alone, as the table and the parser each write it).
std::string eobRowOf(const std::string& check, const std::string& chart, const std::string& cpt,
                     const std::string& dos) {
    std::string day;
    for (const char ch : dos)
        if (ch >= '0' && ch <= '9') day += ch;
    return check + "/" + chart + "/" + cpt + "/" + day;
}

std::string joined(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r;
    return out;
}

// The report window: at the moment it is shown, the rows of the table the
// report request names, compared with the rows the report must show.
struct ComparingEobWindow : finishing::ReportWindow {
    ComparingEobWindow(Context& c, std::string doing, std::string own) : c(c), doing(std::move(doing)), own(std::move(own)) {}
    void show() override {
        shown = true;
        std::vector<std::string> rows;
        try {
            const stdfs::path file = c.shared.ReportDataFile;
            db::Database folder(file.parent_path());
            db::Rows r = folder.query("SELECT CHECKNUM, PAT_CHART, CPT, DOS FROM \"" + file.stem().string() + "\"");
            while (r.next()) rows.push_back(eobRowOf(r.text(0), r.text(1), r.text(2), r.text(3)));
        } catch (const std::exception& e) {
            tell("box", std::string("Report | the report's table cannot be read: ") + e.what());
            return;
        }
        const std::string shownRows = joined(rows);
        if (shownRows == own)
            tell("report", doing + " own " + std::to_string(rows.size()) + " rows");
        else
            tell("report", doing + " other: shows " + std::to_string(rows.size()) + " rows [" + shownRows +
                               "]; its remittance has [" + own + "]");
    }
    Context& c;
    std::string doing, own;
    bool shown = false;
};

void eob(Context& c, const std::string& doing, const char* remittance) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path file = stdfs::path(c.shared.DataFolder) / "Reports" / remittance;
    const std::string text = fs::readFile(file).value_or("");
    // The rows of this remittance alone, read in memory.
    const responses::EraRemarkTable noTexts;
    responses::EraParser alone(noTexts);
    alone.parse(text);
    std::vector<std::string> own;
    for (const auto& row : alone.rows()) own.push_back(eobRowOf(row.CHECKNUM, row.PAT_CHART, row.CPT, row.DOS));
    ComparingEobWindow window(c, doing, joined(own));
    responses::EraHandlerContext context{c.shared, c.user, window};
    const bool handled = responses::ERAHandler(text, false, context);
    tell("end", doing + (window.shown ? " shown" : handled ? " not shown" : " Aborted"));
}

const sweep_program::AddDoing eobA{"eob-a", [](Context& c) { eob(c, "eob-a", sweep_program::kEobRemittanceA); }};
const sweep_program::AddDoing eobB{"eob-b", [](Context& c) { eob(c, "eob-b", sweep_program::kEobRemittanceB); }};

// The 997 detail report as its window builds and shows it.
void ackDetail(Context& c, const std::string& doing, const char* acknowledgment) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path data = c.shared.DataFolder;
    responses::NullAckReportProgress progress;
    const responses::AckReport report =
        responses::Build997Report(c.shared, c.user, progress, data / "Reports" / acknowledgment, common::DateTime::now());
    if (report.outcome != responses::AckReportOutcome::Ready) {
        tell("end", doing + " not shown");
        return;
    }
    // The window shows 997.rpt over the run's own 997RPT.
    std::vector<std::string> rows;
    try {
        db::Database folder(report.table().parent_path());
        db::Rows r = folder.query("SELECT BATCH, BILLNO, ELEMENT_ID FROM \"997RPT\"");
        while (r.next()) rows.push_back(r.text(0) + "/" + r.text(1) + "/" + r.text(2));
    } catch (const std::exception& e) {
        tell("box", std::string("Report | the report's table cannot be read: ") + e.what());
        tell("end", doing + " not shown");
        return;
    }
    tell("report", doing + " rows [" + joined(rows) + "]");
    tell("end", doing + " shown");
}

const sweep_program::AddDoing ackA{"ack-a", [](Context& c) { ackDetail(c, "ack-a", sweep_program::kAckA); }};
const sweep_program::AddDoing ackB{"ack-b", [](Context& c) { ackDetail(c, "ack-b", sweep_program::kAckB); }};

// The second workstation of a sweep runs from its own settings in "other".
bool atAnotherWorkstation(const Context& c) { return c.root.filename() == "other"; }

const sweep_program::AddDoing eobOrAck{"eob-or-ack", [](Context& c) {
                                           if (atAnotherWorkstation(c)) ackDetail(c, "ack-a", sweep_program::kAckA);
                                           else eob(c, "eob-a", sweep_program::kEobRemittanceA);
                                       }};
const sweep_program::AddDoing ackOrEob{"ack-or-eob", [](Context& c) {
                                           if (atAnotherWorkstation(c)) eob(c, "eob-a", sweep_program::kEobRemittanceA);
                                           else ackDetail(c, "ack-a", sweep_program::kAckA);
                                       }};

}  // namespace
