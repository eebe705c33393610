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

// A check whose provider adjustment comes after its claims (so only its last
// rows carry it), holding a reversal and its corrected claim under one
// account number: the adjustment stands in the check's heading, and each
// claim payment is a claim of its own.
TEST(EraReport, ProviderAdjustmentWithItsCheckAndEachClaimPaymentApart) {
    testsupport::TempFolder data;
    testsupport::makeTablesFromFolder(kFixtures / "era_data", data.path());
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    NoWindow window;
    EraHandlerContext context{shared, prompter, window};
    const std::string text =
        "ISA*00*          *00*          *ZZ*PAYERSUBMIT01  *ZZ*QMRECEIVER01   *261212*0930*U*00401*000000101*0*P*:~"
        "GS*HP*P*Q*20261212*0930*101*X*004010X091A1~ST*835*0001~BPR*I*55*C*CHK~TRN*1*CHK9~DTM*405*20261210~"
        "N1*PR*ACME~N1*PE*CLINIC*XX*1234567893~"
        "CLP*A1*1*50*40*0*MB*ICN3~NM1*QC*1*ROE*RICH~SVC*HC:99212*50*40**1~"
        "CLP*B7*22*-100*-80*0*MB*ICN1~NM1*QC*1*DOE*JANE~SVC*HC:99213*-60*-50**1~SVC*HC:99214*-40*-30**1~"
        "CLP*B7*1*100*90*0*MB*ICN2~NM1*QC*1*DOE*JANE~SVC*HC:99213*60*55**1~SVC*HC:99214*40*35**1~"
        "PLB*1234567893*20261231*L6:X*5~SE*17*0001~GE*1*101~IEA*1*000000101~";
    ASSERT_TRUE(ERAHandler(text, false, context));
    const report::FilledReport filled =
        report::fillReport(report::eraReport(), shared.ReportDataFile, shared.ReportSubDataFile, "12/12/2026");
    const auto& groups = filled.body.groups;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].outerHeading.back(), "Provider Adjustment: *PROVIDER ADJUSTMENT L6 Interest Owed $5");
    const struct {
        const char* heading;
        const char* payerClaim;
        std::size_t lines;
        const char* paid;
    } claims[] = {
        {"Patient Account: A1", "Payer Claim Number: ICN3", 1, "$40.00"},
        {"Patient Account: B7", "Payer Claim Number: ICN1", 2, "($80.00)"},
        {"Patient Account: B7", "Payer Claim Number: ICN2", 2, "$90.00"},
    };
    for (std::size_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(groups[g].heading, claims[g].heading);
        EXPECT_EQ(groups[g].headingLines[4], claims[g].payerClaim);
        EXPECT_EQ(groups[g].rows.size(), claims[g].lines);
        EXPECT_EQ(groups[g].footer[10], claims[g].paid);
    }
}

}  // namespace
}  // namespace qm::responses
