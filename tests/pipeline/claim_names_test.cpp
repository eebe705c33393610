// A subscriber or patient with more than one claim sends the name segment
// once, before the first: every claim of the loop reaches the history and the
// Summary report under that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "finishing/run_reports.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/fs/fs.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_files.h"
#include "support/pipeline_run.h"
#include "reporting_run.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

class ClaimNames : public ReportingRunFixture {
protected:
    ClaimNames() : ReportingRunFixture("qm_claim_names") {}
    void SetUp() override {
        saveSummaryAndErrorReports(store_);
        report::installTemplateFiles(data_, report::ReportRegistry::standard());
        shared_.DataFolder = data_.string();
        openReports();
    }

    std::string summary() {
        for (const auto& entry : fs::list(data_ / "Reports", "ZUZ_Summary*.rtf"))
            return fs::readFile(entry.path).value_or("");
        return {};
    }
};

TEST_F(ClaimNames, EveryClaimOfALoopCarriesItsName) {
    ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "claims/prof_three_payers_unbroken.837",
                             data_ / "input/mc/MCELEX.UNC", true));
    ASSERT_EQ(searchAndRun(runParts(*reports_), "NEW", &found_), batch::RunEnd::Completed) << diagnostics();

    // CH1003 is the patient's second claim, CH2002 the subscriber's.
    struct Expected {
        const char* chart;
        const char* name;
    };
    db::Database db(data_);
    for (const Expected& e : {Expected{"CH1002", "ROE|SAMMY"}, Expected{"CH1003", "ROE|SAMMY"},
                              Expected{"CH2001-800111", "PUBLIC|JOHN"}, Expected{"CH2002-800112", "PUBLIC|JOHN"}}) {
        const auto rows = db.queryAll("SELECT LNAME, FNAME FROM HISTORY WHERE CHARTNO = ?", {std::string(e.chart)});
        ASSERT_EQ(rows.rows.size(), 1u) << e.chart << "\n" << diagnostics();
        EXPECT_EQ(db::asText(rows.rows[0][0]) + "|" + db::asText(rows.rows[0][1]), e.name) << e.chart;
    }
    // The Summary names each claim's patient: ROE twice (and the subscriber
    // ROE, RICHARD never), PUBLIC twice.
    const std::string report = summary();
    auto count = [&report](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = report.find(what); at != std::string::npos; at = report.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("SAMMY"), 2u) << report;
    EXPECT_EQ(count("PUBLIC"), 2u) << report;
}

}  // namespace
}  // namespace qm::pipeline_testing
