// The EOB reports filled from the tables the parser writes.
#include <gtest/gtest.h>

#include "fixture_tables.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/remittance_report_definitions.h"
#include "platform/report/report_fill.h"
#include "platform/report/report_registry.h"
#include "responses/era_parser.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace sfs = std::filesystem;
const sfs::path kFixtures = sfs::path(QM_FIXTURES_DIR) / "responses";

struct NoWindow : finishing::ReportWindow {
    void show() override {}
};

TEST(EraReport, SeveralEobsOnePagePerCheck) {
    testsupport::TempFolder data;
    testsupport::makeTablesFromFolder(kFixtures / "era_data", data.path());
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    NoWindow window;
    EraHandlerContext context{shared, prompter, window};
    ASSERT_TRUE(ERAHandler(testsupport::readBytes(kFixtures / "era_two_checks.835"), true, context));
    const report::ReportRegistry registry = report::ReportRegistry::standard();
    const report::ReportDefinition* eras = registry.find(shared.ReportTemplate);
    ASSERT_NE(eras, nullptr);
    const report::FilledReport filled =
        report::fillReport(*eras, shared.ReportDataFile, shared.ReportSubDataFile, "12/12/2026");
    const auto& groups = filled.body.groups;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].outerHeading[0], "Check Number: CHK1001");
    EXPECT_EQ(groups[0].outerHeading[1], "Check Amount: $170.00");
    EXPECT_EQ(groups[0].outerHeading[2], "Check Date: 12/10/2026");
    EXPECT_EQ(groups[0].outerHeading[3], "Payer: ACME HEALTH PLAN");
    EXPECT_EQ(groups[0].heading, "Patient Account: 123-1");
    EXPECT_EQ(groups[0].headingLines[0], "Patient: DOE, JANE");
    EXPECT_EQ(groups[0].headingLines[10], "Claim Adjustment Code: OA-23");
    EXPECT_EQ(groups[0].headingLines[11], "Claim Remarks: MOA MA01 MA18");
    ASSERT_EQ(groups[0].rows.size(), 2u);
    EXPECT_EQ(groups[0].rows[0].cells[0], "11/1/2026");
    EXPECT_EQ(groups[0].rows[0].cells[2], "99213");
    EXPECT_EQ(groups[0].footer[4], "$150.00");
    EXPECT_FALSE(groups[0].newPage);
    EXPECT_TRUE(groups[1].newPage);
    EXPECT_EQ(groups[1].outerHeading[0], "Check Number: CHK2002");
    EXPECT_EQ(groups[1].outerHeading.back(), "Provider Adjustment: *PROVIDER ADJUSTMENT  $1");
    EXPECT_EQ(groups[2].heading, "Patient Account: 456");
    ASSERT_TRUE(filled.subreport);
    const auto& codes = filled.subreport->groups[0].rows;
    ASSERT_EQ(codes.size(), 7u);
    EXPECT_EQ(codes[0].cells[0], "OA-23");
    EXPECT_EQ(codes[1].cells[0], "MA01");
    EXPECT_EQ(codes[1].cells[1].substr(0, 21), "If you do not agree w");

    // One EOB: the same tables, no page breaks.
    const report::FilledReport single =
        report::fillReport(report::eraReport(), shared.ReportDataFile, shared.ReportSubDataFile, "12/12/2026");
    for (const auto& g : single.body.groups) EXPECT_FALSE(g.newPage);
}

}  // namespace
}  // namespace qm::responses
