// The EOB reports filled from the tables the parser writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ini_file.h"
#include "fixture_tables.h"
#include "kept_report_window.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/remittance_report_definitions.h"
#include "platform/report/report_fill.h"
#include "platform/report/report_registry.h"
#include "responses/era_parser.h"
#include "responses/era_save.h"
#include "responses/era_summary.h"
#include "temp_folder.h"
#include "x12_835_checks.h"

namespace qm::responses {
namespace {

namespace sfs = std::filesystem;
const sfs::path kFixtures = sfs::path(QM_FIXTURES_DIR) / "responses";

// Runs the remittance handler on `text` with the support tables of `data`;
// the shared values then name the report and copies of the tables it showed.
void runHandler(const std::string& text, bool multiple, testsupport::TempFolder& data, common::SharedValues& shared) {
    testsupport::makeTablesFromFolder(kFixtures / "era_data", data.path());
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    KeptReportWindow window(shared);
    EraHandlerContext context{shared, prompter, window};
    ASSERT_TRUE(ERAHandler(text, multiple, context));
    EXPECT_TRUE(prompter.calls().empty());
    ASSERT_EQ(window.shown, 1);
    const sfs::path shown = data.path() / "shown";
    sfs::remove_all(shown);
    sfs::copy(window.dataFile.parent_path(), shown);
    shared.ReportDataFile = (shown / window.dataFile.filename()).string();
    shared.ReportSubDataFile = (shown / window.subDataFile.filename()).string();
}

TEST(EraReport, SeveralEobsOnePagePerCheck) {
    testsupport::TempFolder data;
    common::SharedValues shared;
    runHandler(testsupport::readBytes(kFixtures / "era_two_checks.835"), true, data, shared);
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
    common::SharedValues shared;
    const std::string text =
        "ISA*00*          *00*          *ZZ*PAYERSUBMIT01  *ZZ*QMRECEIVER01   *261212*0930*U*00401*000000101*0*P*:~"
        "GS*HP*P*Q*20261212*0930*101*X*004010X091A1~ST*835*0001~BPR*I*55*C*CHK~TRN*1*CHK9~DTM*405*20261210~"
        "N1*PR*ACME~N1*PE*CLINIC*XX*1234567893~"
        "CLP*A1*1*50*40*0*MB*ICN3~NM1*QC*1*ROE*RICH~SVC*HC:99212*50*40**1~"
        "CLP*B7*22*-100*-80*0*MB*ICN1~NM1*QC*1*DOE*JANE~SVC*HC:99213*-60*-50**1~SVC*HC:99214*-40*-30**1~"
        "CLP*B7*1*100*90*0*MB*ICN2~NM1*QC*1*DOE*JANE~SVC*HC:99213*60*55**1~SVC*HC:99214*40*35**1~"
        "PLB*1234567893*20261231*L6:X*5~SE*17*0001~GE*1*101~IEA*1*000000101~";
    runHandler(text, false, data, shared);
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

// The EOB of a whole remittance file, filled from the tables the handler
// writes.
report::FilledReport eobOf(const std::string& text, testsupport::TempFolder& data) {
    common::SharedValues shared;
    runHandler(text, true, data, shared);
    return report::fillReport(report::erasReport(), shared.ReportDataFile, shared.ReportSubDataFile, "12/12/2026");
}

// The money in a report text, "$1,234.50" or "($5.00)", as a number.
double money(const std::string& text) {
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    const double value = digits.empty() ? 0 : std::stod(digits);
    return text.find('(') != std::string::npos ? -value : value;
}

// A check with two provider adjustment segments of two pairs each, then a
// check with an adjustment and no claims: each check lists its own
// adjustments, the second shows no claim, and each check adds up (its claims'
// payments less its adjustments make the check amount).
TEST(EraReport, EveryProviderAdjustmentUnderItsOwnCheckAndEachCheckAddsUp) {
    const std::string text = testing::whole835({
        testing::checkSet("213.5", "CHK1",
                          {"CLP*PT1*1*200*160*0*MB*ICN1", "SVC*HC:99214*200*160**1", "CLP*PT9*1*50*40*0*MB*ICN2",
                           "SVC*HC:99212*50*40**1", "CLP*PT5*1*60*40*0*MB*ICN3", "SVC*HC:99211*60*40**1"},
                          {"PLB*1234567893*20261231*WO:OVP1*25.00*L6*-3.50",
                           "PLB*1234567893*20261231*FB:FWD9*10.00*CS:ADJ2*-5.00"}),
        testing::checkSet("12", "CHK2", {}, {"PLB*1234567893*20261231*L6:INT2*-12.00"}),
    });
    ASSERT_EQ(testing::x12_835Problems(text), std::vector<std::string>{});
    testsupport::TempFolder data;
    const report::FilledReport filled = eobOf(text, data);
    const auto& groups = filled.body.groups;
    ASSERT_EQ(groups.size(), 4u);  // three claims, then the check without claims

    const struct {
        const char* check;
        std::vector<std::string> adjustments;
        double amount;
    } checks[] = {
        {"CHK1",
         {"*PROVIDER ADJUSTMENT WO Overpayment Recovery $25.00", "*PROVIDER ADJUSTMENT L6 Interest Owed $-3.50",
          "*PROVIDER ADJUSTMENT FB Forwarding Balance $10.00", "*PROVIDER ADJUSTMENT CS Adjustment $-5.00"},
         213.5},
        {"CHK2", {"*PROVIDER ADJUSTMENT L6 Interest Owed $-12.00"}, 12},
    };
    const std::size_t opening[] = {0, 3};
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(checks[c].check);
        const auto& heading = groups[opening[c]].outerHeading;
        ASSERT_FALSE(heading.empty());
        EXPECT_EQ(heading[0], std::string("Check Number: ") + checks[c].check);
        std::vector<std::string> listed;
        double adjusted = 0;
        for (const std::string& line : heading) {
            if (!line.starts_with("Provider Adjustment: ")) continue;
            listed.push_back(line.substr(21));
            adjusted += std::stod(line.substr(line.rfind('$') + 1));
        }
        EXPECT_EQ(listed, checks[c].adjustments);
        double paid = 0;
        for (std::size_t g = opening[c]; g < groups.size() && (g == opening[c] || groups[g].outerHeading.empty()); ++g)
            if (!groups[g].footer.empty()) paid += money(groups[g].footer[10]);
        EXPECT_NEAR(paid - adjusted, checks[c].amount, 0.005);
    }
    // The check without claims: no claim heading, no line, no count.
    EXPECT_EQ(groups[3].heading, "");
    EXPECT_TRUE(groups[3].rows.empty());
    EXPECT_TRUE(groups[3].footer.empty());
    EXPECT_EQ(groups[2].heading, "Patient Account: PT9");
    EXPECT_EQ(filled.body.rowCount, 3u);
    EXPECT_EQ(filled.body.totals[0], "Total Service Lines: 3");
}

// A remittance cut in the middle of a service line: the EOB names its check
// incomplete first thing and still shows the line read last.
TEST(EraReport, ACutRemittanceIsNamedIncompleteOnItsCheck) {
    const std::string whole = testing::whole835({
        testing::checkSet("90", "CHK7",
                          {"CLP*A1*1*40*40*0*MB*I1", "SVC*HC:99211*40*40**1", "CLP*A2*1*70*50*0*MB*I2",
                           "SVC*HC:99213*40*30**1", "SVC*HC:85025*30*20**1"}),
    });
    ASSERT_EQ(testing::x12_835Problems(whole), std::vector<std::string>{});
    testsupport::TempFolder data, cutData;
    const report::FilledReport complete = eobOf(whole, data);
    ASSERT_FALSE(complete.body.groups.empty());
    EXPECT_EQ(complete.body.groups[0].outerHeading[1].rfind("Check Amount: ", 0), 0u);

    const report::FilledReport cut = eobOf(whole.substr(0, whole.find("SVC*HC:85025") + 15), cutData);
    ASSERT_EQ(cut.body.groups.size(), 2u);
    EXPECT_EQ(cut.body.groups[0].outerHeading[1],
              "WARNING: THIS FILE IS INCOMPLETE. The file ends inside transaction set 0001 (it has no SE segment). "
              "Only what was read is shown.");
    ASSERT_EQ(cut.body.groups[1].rows.size(), 2u);
    EXPECT_EQ(cut.body.groups[1].rows[1].cells[2], "85025");
}

// Cut before the first claim of its check, or before any check: the EOB
// still names the file incomplete; cut inside a CAS: the warning alone, no
// error box (runHandler checks there is none).
TEST(EraReport, ACutBeforeAnyClaimIsNamedIncomplete) {
    const std::string whole = testing::whole835({
        testing::checkSet("100", "CHK7", {"CLP*A1*1*112.5*100*0*MB*I1", "SVC*HC:99213*112.5*100**1", "CAS*CO*45*12.50"}),
    });
    auto upTo = [&](const std::string& mark) { return whole.substr(0, whole.find(mark) + mark.size()); };
    const struct {
        const char* what;
        std::string text;
        const char* checkNumber;
    } cases[] = {
        {"before the first claim", upTo("N1*PE*RIVERSIDE CLINIC*XX*1234567893~"), "Check Number: CHK7"},
        {"before the check", upTo("BPR*I*100*C*CHK"), "Check Number: "},
        {"inside a CAS", upTo("CAS*CO*45*12."), "Check Number: CHK7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempFolder data;
        const report::FilledReport eob = eobOf(c.text, data);
        ASSERT_FALSE(eob.body.groups.empty());
        const auto& heading = eob.body.groups[0].outerHeading;
        ASSERT_GE(heading.size(), 2u);
        EXPECT_EQ(heading[0], c.checkNumber);
        EXPECT_EQ(heading[1].rfind("WARNING: THIS FILE IS INCOMPLETE.", 0), 0u) << heading[1];
    }
}

// Two payers' checks of one number: two EOBs (in the order of their payers),
// each under its own payer with its own amount, claims and adjustments.
TEST(EraReport, TwoChecksOfOneNumberFromTwoPayersAreTwoChecks) {
    testsupport::TempFolder data;
    const report::FilledReport eob = eobOf(testing::sharedNumberChecks(), data);
    const auto& groups = eob.body.groups;
    ASSERT_EQ(groups.size(), 2u);
    const struct {
        const char* amount;
        const char* payer;
        const char* account;
        const char* writeOff;
    } checks[] = {
        {"Check Amount: $28.00", "Payer: BLUE SHIELD", "Patient Account: B1", "$12.00"},
        {"Check Amount: $213.50", "Payer: MEDICARE", "Patient Account: M1", "$86.50"},
    };
    for (std::size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(groups[g].outerHeading[0], "Check Number: CHK1001");
        EXPECT_EQ(groups[g].outerHeading[1], checks[g].amount);
        EXPECT_EQ(groups[g].outerHeading[3], checks[g].payer);
        EXPECT_EQ(groups[g].heading, checks[g].account);
        ASSERT_EQ(groups[g].rows.size(), 1u);
        EXPECT_EQ(groups[g].footer[8], checks[g].writeOff);
    }
}

// A save dialog whose user takes the name proposed.
struct TakesTheProposal : dlg::FileChooser {
    std::optional<std::string> openFile(const dlg::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const dlg::FileRequest& request) override {
        requests.push_back(request);
        return request.fileName;
    }
    std::vector<dlg::FileRequest> requests;
};

// A check is its number, payer (TRN03 and name) and date (BPR16), the same
// in the ERA window's summary, the EOB and the per-check saves: two checks
// of one number are two EOBs with their own amounts and claims, two saved
// files whose proposed names differ (looked up in the folder of the last
// save) and whose dialogs name the payer, each file in its own envelope.
TEST(EraReport, OneCheckIsOneCheckInTheSummaryTheEobAndTheSaves) {
    const struct {
        const char* differ;
        bool secondInterchange;
        const char* names[2];
        const char* titles[2];
    } cases[] = {
        {"payers", false, {"r_CHK1001_MEDICARE.era", "r_CHK1001_BLUE SHIELD.era"}, {" from MEDICARE(", " from BLUE SHIELD("}},
        {"payers", true, {"r_CHK1001_MEDICARE.era", "r_CHK1001_BLUE SHIELD.era"}, {" from MEDICARE(", " from BLUE SHIELD("}},
        {"dates", false, {"r_CHK1001_20261210.era", "r_CHK1001_20261211.era"},
         {" from ACME HEALTH PLAN of 20261210(", " from ACME HEALTH PLAN of 20261211("}},
        {"no DTM*405", false, {"r_CHK1001_20261210.era", "r_CHK1001_20261211.era"},
         {" from ACME HEALTH PLAN of 20261210(", " from ACME HEALTH PLAN of 20261211("}},
        {"ids", false, {"r_CHK1001_1512345678.era", "r_CHK1001_1987654321.era"},
         {" from ACME HEALTH PLAN (1512345678)(", " from ACME HEALTH PLAN (1987654321)("}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.differ) + (c.secondInterchange ? ", two interchanges" : ""));
        const std::string text = testing::sameNumberChecks(c.differ, c.secondInterchange);
        ASSERT_TRUE(testing::x12_835Problems(text).empty()) << testing::x12_835Problems(text)[0];
        dlg::ScriptedPrompter prompter;
        const EraSummary summary = DisplayERAStatistics(text, prompter);
        ASSERT_EQ(summary.checkCount(), 2u);

        // The EOB: two checks, each with its own amount, claim and total.
        testsupport::TempFolder data;
        const report::FilledReport eob = eobOf(text, data);
        std::vector<std::string> headings;
        for (const auto& group : eob.body.groups)
            if (!group.outerHeading.empty()) {
                EXPECT_EQ(group.outerHeading[0], "Check Number: CHK1001");
                headings.push_back(group.outerHeading[1] + " " + group.heading + " " + group.footer[10]);
            }
        std::sort(headings.begin(), headings.end());
        EXPECT_EQ(headings, (std::vector<std::string>{"Check Amount: $28.00 Patient Account: B1 $28.00",
                                                      "Check Amount: $60.00 Patient Account: A1 $60.00"}));

        // The saves, after an earlier one into a posting folder that holds
        // a file of the first name.
        const sfs::path posting = data.path() / "posting";
        sfs::create_directory(posting);
        common::cIniFile::forDataFolder(data.path()).setValue(kEraSection, "DefaultSaveDir", posting.string() + "/");
        testsupport::writeBytes(posting / c.names[0], "earlier");
        std::string eraText = summary.ERAText;
        TakesTheProposal chooser;
        EraSaveContext save{data.path(), eraText, prompter, chooser};
        const std::string report = (data.path() / "r.835").string();
        const auto outcomes = SplitNSaveERAFIle(report, summary.ERAChecks, save);
        ASSERT_EQ(outcomes, (std::vector<EraSaveOutcome>{EraSaveOutcome::Saved, EraSaveOutcome::Saved}));
        ASSERT_EQ(chooser.requests.size(), 2u);
        const std::string first = std::string(c.names[0]).insert(std::string(c.names[0]).size() - 4, "(1)");
        EXPECT_EQ(chooser.requests[0].fileName, (posting / first).string());
        EXPECT_EQ(chooser.requests[1].fileName, (posting / c.names[1]).string());
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(chooser.requests[k].title,
                      "Select a name for EOB chk# CHK1001" + std::string(c.titles[k]) + "for RIVERSIDE CLINIC)");
            const std::string saved = testsupport::readBytes(chooser.requests[k].fileName);
            EXPECT_TRUE(testing::x12_835Problems(saved).empty()) << testing::x12_835Problems(saved)[0];
            EXPECT_NE(saved.find(k == 0 ? "CLP*A1*" : "CLP*B1*"), std::string::npos);
            EXPECT_EQ(saved.find(k == 0 ? "CLP*B1*" : "CLP*A1*"), std::string::npos);
            // Each check keeps the envelope it came in.
            const bool other = k == 1 && c.secondInterchange;
            EXPECT_EQ(saved.find(other ? "OTHERPAYER02" : "PAYERSUBMIT01"), 35u) << saved.substr(0, 120);
            EXPECT_NE(saved.find(other ? "*PAYER02*" : "*PAYER01*"), std::string::npos);
        }
        EXPECT_EQ(testsupport::readBytes(posting / c.names[0]), "earlier");
        EXPECT_TRUE(prompter.calls().empty());
    }
}

}  // namespace
}  // namespace qm::responses
