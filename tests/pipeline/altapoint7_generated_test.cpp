// Claims generated from an AltaPoint 7 practice on the PostgreSQL server go
// through the batch run like the AltaPoint 5 ones: the queue's "APDDL" entry
// skips intake, the generated work tables are checked and finished into 837
// files, the out-box lists them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "altapoint/ap7/claim_data.h"
#include "altapoint/generator_run.h"
#include "altapoint/template_table.h"
#include "batch/batch_driver.h"
#include "finishing/run_reports.h"
#include "platform/fs/fs.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_files.h"
#include "support/fixture_tables.h"
#include "support/pg_server.h"
#include "support/pipeline_run.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

// Runs an AltaPoint 7 practice through the generator and then the batch run, all inside one test
// installation. SetUp points shared_ at the test's own PostgreSQL database and fills the data
// folder with fixture tables. generate() must come first, since batchRun() queues only the marker
// entry and relies on the work tables already being there. Both work on the same shared_, store_,
// prompter_ and outbox_, so what one step leaves there is seen by the next.
class AltaPoint7Generated : public RunFixture {
protected:
    AltaPoint7Generated() : RunFixture("qm_ap7_generated") {}

    void SetUp() override {
        saveSummaryAndErrorReports(store_);
        report::installTemplateFiles(data_, report::ReportRegistry::standard());
        const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "altapoint7";
        // Both folders go into data_ itself, because generate() gives that one folder to the claim
        // data and to LoadTemplate.
        for (const char* folder : {"templates", "generator"})
            testsupport::makeTablesFromFolder(fixtures / folder, data_);
        shared_.DataFolder = data_.string();
        shared_.IsAltaPoint = true;
        shared_.PMSName = "AltaPoint";
        shared_.APTableType = "postgres";
        shared_.ClaimType = "PROF";
        const apdb::ConnectionSettings server = practice_.settings();
        shared_.PGServer = server.server;
        shared_.PGPort = server.port;
        shared_.PGUser = server.user;
        shared_.PGPassword = server.password;
        shared_.PGLastDatabase = practice_.name();
        // The table type is kept in two places, shared_.APTableType and the settings store; keep
        // the two the same.
        common::RegistryRoutines::at(store_, common::kApplicationSettings)
            .SetRegistryValue("ADSTableType", std::string("postgres"), reg::ValueType::String);
        // The window must exist before the port, whose context dereferences the optional.
        reportWindow_.emplace(shared_, store_, prompter_);
        reports_.emplace(finishing::RunReportsContext{shared_, store_, prompter_, *reportWindow_, textViewer_});
    }

    // The connection is declared before the claim data built on it, so it is destroyed after it.
    altapoint::GeneratorEnd generate() {
        auto connection = practice_.connect();
        altapoint::ap7::AP7ClaimData data(*connection, data_);
        testsupport::NoGeneratorView view;
        return altapoint::RunGenerator({shared_, store_, prompter_, outbox_, view}, data,
                                       altapoint::LoadTemplate(data_, "PROF"), altapoint::AltaPoint7Policy(),
                                       common::DateTime::now());
    }

    batch::RunEnd batchRun() {
        // Clearing first leaves the marker as the sole entry. Its carrier ZZ is not one the claims
        // go to: the dialogs come up under BS and MC.
        shared_.ClaimFileQueue.clear();
        common::ClaimFileRow queued;
        queued.carrierAbbr = "ZZ";
        queued.fullPath = "APDDL";
        shared_.ClaimFileQueue.add(queued);
        return runQueued(runParts(*reports_));
    }

    testsupport::PgDatabase practice_{"qm_ap7_pipeline"};
    // Declared ahead of reports_, which is handed this window and the viewer: members are
    // destroyed in reverse order, so the port goes first.
    std::optional<WidgetlessReportWindow> reportWindow_;
    NoTextViewer textViewer_;
    std::optional<finishing::RunReportsPort> reports_;
};

TEST_F(AltaPoint7Generated, GeneratedClaimsAreCheckedAndFinished) {
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    ASSERT_TRUE(shared_.ClaimsReadyToCheck);
    EXPECT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();

    ASSERT_EQ(outbox_.rows.size(), 2u) << diagnostics();
    EXPECT_TRUE(prompter_.shown.empty()) << diagnostics();
    // The checks stop only at the envelope's placeholder submitter and
    // contact, two diagnoses and one procedure the rule tables question.
    EXPECT_EQ(dialogs_.shown,
              (std::vector<std::string>{"BS:V-400-NM102", "BS:M-400-NM103", "BS:M-400-NM109", "BS:M-600-PER02",
                                        "BS:M-600-PER04", "MC:V-400-NM102", "MC:M-400-NM103", "MC:M-400-NM109",
                                        "MC:M-600-PER02", "MC:M-600-PER04", "MC:I-10000-HI01-2",
                                        "MC:I-10000-HI01-2", "MC:X-16200-SV101-2"}));
    for (const auto& row : outbox_.rows.rows()) {
        SCOPED_TRACE(row.field(2));
        EXPECT_EQ(row.field(3), "Ready to Send!") << diagnostics();
        // An unreadable file becomes empty text, so for MC the segment searches below fail instead
        // of an exception ending the test.
        const std::string text = fs::readFile(row.field(4)).value_or("");
        std::vector<std::string> problems;
        // rfind with position 0 matches only at the start, so a problem beginning "PER (" is
        // dropped, while "does not repeat" is dropped wherever it stands. Any other problem fails
        // the test.
        for (const auto& p : x12Problems(text))
            if (p.rfind("PER (", 0) != 0 && p.find("does not repeat") == std::string::npos)
                problems.push_back(p);
        EXPECT_EQ(problems, std::vector<std::string>{}) << text;
        if (row.field(2) == "MC") {
            // Level 3 under parent 2, code 23 for a dependent, and 0 for no level below it.
            EXPECT_NE(text.find("HL*3*2*23*0~"), std::string::npos);  // the dependent's patient level
            // RD8 marks a date range, here 9 to 10 November 2026, so the service's two days must
            // stay one span.
            EXPECT_NE(text.find("DTP*472*RD8*20261109-20261110~"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace qm::pipeline_testing
