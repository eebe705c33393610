// Two workstations making the EOB, or the 997 detail report, at the same
// moment on one data folder: each report is filled in tables of its own run
// and shows only its own file's rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture_tables.h"
#include "forked_child.h"
#include "kept_report_window.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "responses/ack_detail_report.h"
#include "responses/era_parser.h"
#include "responses/era_tables.h"
#include "responses/report_work_folder.h"
#include "sample_installation.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace sfs = std::filesystem;
using testsupport::ForkedChild;
using testsupport::readBytes;
using testsupport::writeBytes;

const sfs::path kFixtures = sfs::path(QM_FIXTURES_DIR);
const sfs::path kResponses = kFixtures / "responses";

// The claim accounts of an EOB's rows, in order.
std::vector<std::string> accountsOf(const sfs::path& eradata) {
    dbf::Table rows = dbf::Table::open(eradata, dbf::Table::Mode::ReadOnly);
    std::vector<std::string> accounts;
    for (std::uint32_t r = 0; r < rows.recordCount(); ++r) {
        const dbf::Value v = rows.get(r, rows.fieldIndex("PAT_CHART"));
        accounts.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string());
    }
    return accounts;
}

// What the EOB of `text` alone holds.
std::vector<std::string> accountsAlone(const std::string& text) {
    EraRemarkTable none;
    EraParser parser(none);
    parser.parse(text);
    std::vector<std::string> accounts;
    for (const EraRow& row : parser.rows()) accounts.push_back(row.PAT_CHART);
    return accounts;
}

// The child's EOB is open (its report filled, not yet read) while this
// workstation makes its own EOB of another remittance whole; then the child
// reads its report. Each shows its own remittance's rows only.
TEST(OwnWorkTables, TwoWorkstationsMakingEobsAtOnceEachShowTheirOwn) {
    testsupport::TempFolder data;
    testsupport::makeTablesFromFolder(kResponses / "era_data", data.path());
    const std::string mine = readBytes(kResponses / "era_worked_example.835");
    const std::string theirs = readBytes(kResponses / "era_two_checks.835");
    ASSERT_NE(accountsAlone(mine), accountsAlone(theirs));

    ForkedChild other([&](const ForkedChild::Line& line) {
        common::SharedValues shared;
        shared.DataFolder = data.path().string();
        dlg::ScriptedPrompter prompter;
        KeptReportWindow window(shared);
        // Shown: the report is filled; the first workstation runs meanwhile.
        window.during = [&] {
            line.tell('s');
            line.hear();
        };
        EraHandlerContext context{shared, prompter, window};
        const bool ran = ERAHandler(theirs, true, context);
        line.tell(ran && window.shown == 1 && prompter.calls().empty() && accountsOf(window.dataFile) == accountsAlone(theirs)
                      ? 'y'
                      : 'n');
    });
    ASSERT_EQ(other.hear(), 's');

    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    KeptReportWindow window(shared);
    EraHandlerContext context{shared, prompter, window};
    ASSERT_TRUE(ERAHandler(mine, false, context));
    EXPECT_TRUE(prompter.calls().empty());
    ASSERT_EQ(window.shown, 1);
    EXPECT_EQ(accountsOf(window.dataFile), accountsAlone(mine));

    other.tell('g');
    EXPECT_EQ(other.hear(), 'y') << "the other workstation's EOB did not show its own rows only";
    other.wait();
}

// The same for the 997 detail report: the other workstation's report of
// another 997 is built (not yet shown) while this one builds its own.
TEST(OwnWorkTables, TwoWorkstationsMakingDetailReportsAtOnceEachShowTheirOwn) {
    testsupport::SampleInstallation install("qm997own");
    sfs::copy_file(kResponses / "data" / "997CODES", install.data() / "997CODES");
    writeBytes(install.data() / "ClaimFiles" / "1.txt", readBytes(kFixtures / "claims" / "prof_small.837"));
    sfs::create_directories(install.data() / "Reports");
    const std::string test = readBytes(kResponses / "ack_errors.997");
    std::string prod = test;
    prod.replace(prod.find("*0*T*:~"), 7, "*0*P*:~");
    // Production's answer reports only the first error.
    prod.erase(prod.find("AK3*CLM"), prod.find("AK5") - prod.find("AK3*CLM"));
    prod.replace(prod.find("SE*12*"), 6, "SE*8*");
    writeBytes(install.data() / "Reports" / "test.997", test);
    writeBytes(install.data() / "Reports" / "prod.997", prod);
    auto rowsOf = [](const AckReport& report) {
        std::vector<std::string> rows;
        if (!report.tables) return rows;
        db::Database db(report.tables->path());
        db::Rows r = db.query("SELECT TESTPROD, ELEMENT_ID, BILLNO FROM \"997RPT\"");
        while (r.next()) rows.push_back(r.text(0) + " " + r.text(1) + " " + r.text(2));
        return rows;
    };
    const auto today = *common::DateTime::fromParts(2026, 12, 13);

    ForkedChild other([&](const ForkedChild::Line& line) {
        common::SharedValues shared;
        shared.DataFolder = install.data().string();
        dlg::ScriptedPrompter prompter;
        NullAckReportProgress progress;
        const AckReport report = Build997Report(shared, prompter, progress, install.data() / "Reports" / "prod.997", today);
        line.tell('s');
        line.hear();
        const std::vector<std::string> rows = rowsOf(report);
        line.tell(report.outcome == AckReportOutcome::Ready && prompter.calls().empty() &&
                          rows == std::vector<std::string>{"PROD NM109 SM1"}
                      ? 'y'
                      : 'n');
    });
    ASSERT_EQ(other.hear(), 's');

    common::SharedValues shared;
    shared.DataFolder = install.data().string();
    dlg::ScriptedPrompter prompter;
    NullAckReportProgress progress;
    const AckReport report = Build997Report(shared, prompter, progress, install.data() / "Reports" / "test.997", today);
    ASSERT_EQ(report.outcome, AckReportOutcome::Ready);
    EXPECT_EQ(rowsOf(report), (std::vector<std::string>{"TEST NM109 SM1", "TEST CLM SM1", "TEST DTP03 SM1"}));

    other.tell('g');
    EXPECT_EQ(other.hear(), 'y') << "the other workstation's detail report did not hold its own rows only";
    other.wait();
}

// A run's folder is removed when the run is done; one a killed run left
// (its lock free) is removed by the next run, one in use is not.
TEST(OwnWorkTables, FoldersOfRunsAreRemovedWhenNoRunHoldsThem) {
    testsupport::TempFolder temp;
    ScopedTempDir scoped(temp.path());
    sfs::path kept;
    {
        const auto folder = ReportWorkFolder::make();
        kept = folder->path();
        EXPECT_EQ(kept.parent_path(), temp.path());
        EXPECT_EQ(testsupport::fileMode(kept), 0700u);
        const auto second = ReportWorkFolder::make();
        EXPECT_NE(second->path(), kept);
        EXPECT_TRUE(sfs::exists(kept));  // in use: left alone
    }
    EXPECT_FALSE(sfs::exists(kept));

    // A run killed while it held its folder.
    ForkedChild killed([&](const ForkedChild::Line& line) {
        const auto folder = ReportWorkFolder::make();
        writeBytes(folder->path() / "ERADATA.dbf", "rows");
        line.tell(folder->path().filename().string().back());
        line.hear();
    });
    killed.hear();
    std::vector<sfs::path> left;
    for (const auto& e : sfs::directory_iterator(temp.path())) left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(removeLeftReportFolders(temp.path()), 0);  // its run still holds it
    killed.kill();
    const auto next = ReportWorkFolder::make();
    EXPECT_FALSE(sfs::exists(left[0]));
    EXPECT_TRUE(sfs::exists(next->path()));
}

}  // namespace
}  // namespace qm::responses
