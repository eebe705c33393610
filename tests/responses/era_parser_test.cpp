// The 835 remittance parser: its text routines, its line-break rules, the
// rows and footer codes it collects, and a whole run into real tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture_tables.h"
#include "kept_report_window.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/numbered_error.h"
#include "responses/era_parser.h"
#include "responses/era_summary.h"
#include "responses/era_tables.h"
#include "responses/era_text.h"
#include "temp_folder.h"
#include "x12_835_checks.h"

namespace qm::responses {
namespace {

namespace sfs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

const sfs::path kFixtures = sfs::path(QM_FIXTURES_DIR) / "responses";

const std::string kIsa =
    "ISA*00*          *00*          *ZZ*PAYERSUBMIT01  *ZZ*QMRECEIVER01   *261212*0930*U*00401*000000101*0*P*:~";

// An 835 of the given segments ("~" after each), behind the ISA.
std::string make835(const std::vector<std::string>& segments) {
    std::string text = kIsa;
    for (const auto& s : segments) text += s + "~";
    return text;
}

EraRemarkTable sampleRemarks() {
    EraRemarkTable t;
    t.add("CO-45", "Contractual obligation.");
    t.add("PR-1", "Deductible amount.");
    t.add("PR-2", "Coinsurance amount.");
    return t;
}

std::vector<EraRow> parseRows(const std::vector<std::string>& segments) {
    static const EraRemarkTable remarks = sampleRemarks();
    EraParser parser(remarks);
    parser.parse(make835(segments));
    return parser.rows();
}

// ---- text routines ----

TEST(EraText, GetANSIValueReadsElementsAndComponents) {
    const EraSeparators s{"*", ":", "~"};
    const std::string clp = "CLP*77-2*1*100*80~";
    EXPECT_EQ(GetANSIValue(clp, 0, 0, s), "CLP");
    EXPECT_EQ(GetANSIValue(clp, 1, 0, s), "77-2");
    EXPECT_EQ(GetANSIValue(clp, 4, 0, s), "80");
    EXPECT_EQ(GetANSIValue(clp, 9, 0, s), "");
    const std::string svc = "SVC*HC:A4*10~";
    EXPECT_EQ(GetANSIValue(svc, 1, 0, s), "HC");
    EXPECT_EQ(GetANSIValue(svc, 1, 1, s), "HC");
    EXPECT_EQ(GetANSIValue(svc, 1, 2, s), "A4");
    EXPECT_EQ(GetANSIValue(svc, 1, 3, s), "");
    EXPECT_EQ(GetANSIValue("NM1*QC* DOE *   ~", 2, 0, s), "DOE");
    EXPECT_EQ(GetANSIValue("NM1*QC* DOE *   ~", 3, 0, s), "");
}

TEST(EraText, PLBReasonTextIsExact) {
    EXPECT_EQ(PLBReasonText("WU"), "WU Unspecified Recovery");
    EXPECT_EQ(PLBReasonText("WO"), "WO Overpayment Recovery");
    EXPECT_EQ(PLBReasonText("AM"), "AM Applied to Borrower's Account");
    EXPECT_EQ(PLBReasonText("wu"), "");
    EXPECT_EQ(PLBReasonText("ZZ"), "");
    EXPECT_EQ(PLBReasonText(""), "");
}

struct RewriteCase {
    const char* segment;
    const char* expected;  // "" when the segment is dropped
};

TEST(EraText, CheckPR45Table) {
    const RewriteCase cases[] = {
        {"CAS*PR*45*10*1*2*5", "CAS*PR*2*5"},
        {"CAS*PR*1*5*1*45*10*1", "CAS*PR*1*5*1"},
        {"CAS*PR*45*10*1", ""},
        {"CAS*PR*45*10", "CAS*PR*45*10"},
        {"CAS*CO*45*10*1", "CAS*CO*45*10*1"},
    };
    for (const auto& c : cases) {
        const std::string in = make835({"ST*835*0001", c.segment, "SE*3*0001"});
        const std::string expected =
            make835({"ST*835*0001"}) + (*c.expected ? std::string(c.expected) + "~" : "") + "SE*3*0001~";
        EXPECT_EQ(CheckPR45(in), expected) << c.segment;
    }
    // Line breaks go even when nothing changes.
    EXPECT_EQ(CheckPR45(kIsa + "\r\nST*835*0001~\r\n"), kIsa + "ST*835*0001~");
    EXPECT_EQ(CheckPR45("short\r\ntext"), "shorttext");
}

TEST(EraText, CheckCLP01Table) {
    const RewriteCase cases[] = {
        {"CLP*77-2*1*100", "CLP*77*1*100"},
        {"CLP*12-34-5*1", "CLP*12*1"},
        {"CLP*-7*1", "CLP**1"},
        {"CLP*77*1-2", "CLP*77*1-2"},
        {"REF*EA*12-3", "REF*EA*12-3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCLP01(make835({c.segment}) + "\r\n"), make835({c.expected})) << c.segment;
}

// Each reader keeps its own line-break rule.
TEST(EraText, LineBreakRulesPerReader) {
    const std::string body = "ST*835*0001";
    const std::string isa = kIsa.substr(0, 105);
    const std::string crlf = isa + "\r\n" + body + "\r\n";
    const std::string lf = isa + "\n" + body + "\n";
    const std::string cr = isa + "\r" + body + "\r";
    EXPECT_EQ(normaliseForSummary(crlf), isa + "~" + body + "~");
    EXPECT_EQ(normaliseForParser(lf), isa + "~" + body + "~");
    EXPECT_EQ(normaliseForAdvancedOptions(cr), isa + "~" + body + "~");
    // "~" and a lone LF after every segment: the load removes the LFs, the
    // parser and Advanced Options keep them.
    const std::string tildeLf = kIsa + "\n" + body + "~\n";
    EXPECT_EQ(normaliseForSummary(tildeLf), kIsa + body + "~");
    EXPECT_EQ(normaliseForParser(tildeLf), tildeLf);
    EXPECT_EQ(normaliseForAdvancedOptions(tildeLf), tildeLf);
    // "~" plus CR LF, or wrapped at 80 columns: the pairs go.
    const std::string wrapped = kIsa.substr(0, 80) + "\r\n" + kIsa.substr(80) + body + "~\r\n";
    EXPECT_EQ(normaliseForParser(wrapped), kIsa + body + "~");
    EXPECT_EQ(normaliseForAdvancedOptions(wrapped), kIsa + body + "~");
    // A CR at 106 and an LF earlier: the load and the parser look for the LF
    // first, Advanced Options for the CR.
    const std::string mixed = isa.substr(0, 50) + "\n" + isa.substr(51) + "\r" + body + "\r";
    EXPECT_EQ(normaliseForParser(mixed), isa.substr(0, 50) + "\n" + isa.substr(51) + "~" + body + "~");
    EXPECT_EQ(normaliseForAdvancedOptions(mixed), isa.substr(0, 50) + "\n" + isa.substr(51) + "~" + body + "~");
    EXPECT_EQ(normaliseForSummary(isa + "x\r" + body + "\n"), isa + "x" + body);
}

// ---- the worked example ----

TEST(EraParser, WorkedExampleGoldenRows) {
    EraRemarkTable remarks = sampleRemarks();
    EraParser parser(remarks);
    parser.parse(readBytes(kFixtures / "era_worked_example.835"));
    const auto& rows = parser.rows();
    ASSERT_EQ(rows.size(), 2u);
    const EraRow& a = rows[0];
    EXPECT_EQ(a.CPT, "P1");
    EXPECT_EQ(a.Billed, 100);
    EXPECT_EQ(a.PRV_PAID, 60);
    EXPECT_EQ(a.UNITS, 1);
    EXPECT_EQ(a.DOS, "20261101");
    EXPECT_EQ(a.Writeoff, 30);
    EXPECT_EQ(a.Deduct, 10);
    EXPECT_EQ(a.Coins, 0);
    EXPECT_EQ(a.Allowed, 70);
    EXPECT_EQ(a.DetailAdj, "PR-1");
    EXPECT_EQ(a.CLM_WO, 30);
    EXPECT_EQ(a.CLM_DED, 10);
    EXPECT_EQ(a.CLM_COIN, 0);
    EXPECT_EQ(a.CLM_ALLOW, 70);
    const EraRow& b = rows[1];
    EXPECT_EQ(b.CPT, "P2");
    EXPECT_EQ(b.Billed, 50);
    EXPECT_EQ(b.PRV_PAID, 30);
    EXPECT_EQ(b.Writeoff, 10);
    EXPECT_EQ(b.Deduct, 0);
    EXPECT_EQ(b.Coins, 10);
    EXPECT_EQ(b.Allowed, 40);
    EXPECT_EQ(b.DetailAdj, "CO-45");
    EXPECT_EQ(b.CLM_WO, 40);
    EXPECT_EQ(b.CLM_DED, 10);
    EXPECT_EQ(b.CLM_COIN, 10);
    EXPECT_EQ(b.CLM_ALLOW, 110);
    for (const EraRow& r : rows) {
        EXPECT_EQ(r.PAT_CHART, "PC1");
        EXPECT_EQ(r.CLM_BILLED, 150);
        EXPECT_EQ(r.CLM_PAID, 90);
        EXPECT_EQ(r.CLM_PTRESP, 20);
        EXPECT_EQ(r.INS_TYPE, "MB");
        EXPECT_EQ(r.PAT_ICN, "ICN1");
        EXPECT_EQ(r.PAT_NAME, "DOE, JANE");
        EXPECT_EQ(r.PAT_HIC, "HIC1");
        EXPECT_EQ(r.CLMADJCD, "");
        EXPECT_EQ(r.CLM_ADJ, 0);
        // Header values
        EXPECT_EQ(r.CHECKNUM, "CHK1001");
        EXPECT_EQ(r.CHK_AMT, 90);
        EXPECT_EQ(r.DATE_EOB, "20261210");
        EXPECT_EQ(r.PAYER, "ACME HEALTH PLAN");
        EXPECT_EQ(r.PYR_ADD, "100 PAYER WAY");
        EXPECT_EQ(r.PYR_CITY, "SPRINGFIELD");
        EXPECT_EQ(r.PYR_STATE, "IL");
        EXPECT_EQ(r.PYR_ZIP, "62701");
        EXPECT_EQ(r.PYR_CONT, "CLAIMS DESK");
        EXPECT_EQ(r.PYR_PHONE, "8005551234");
        EXPECT_EQ(r.PRAC_NAME, "RIVERSIDE CLINIC");
        EXPECT_EQ(r.PRACIDTYPE, "NPI #");
        EXPECT_EQ(r.PRAC_ID, "1234567893");
        EXPECT_EQ(r.PRAC_ADD, "12 MAIN ST");
        EXPECT_EQ(r.PRAC_CITY, "RIVERTON");
        EXPECT_EQ(r.PRVINSID, "371234567");
        EXPECT_EQ(r.RENDPRVID, "371234567");  // no NM1*82: the payee's identifier
        EXPECT_EQ(r.PLB, "");
    }
    ASSERT_EQ(parser.footer().size(), 3u);
    EXPECT_EQ(parser.footer()[0].REM_CODE, "CO-45");
    EXPECT_EQ(parser.footer()[0].REM_DEF, "Contractual obligation.");
    EXPECT_EQ(parser.footer()[1].REM_CODE, "PR-1");
    EXPECT_EQ(parser.footer()[2].REM_CODE, "PR-2");
}

// ---- edge cases ----

TEST(EraParser, ClaimWithoutLinesYieldsOneRow) {
    const auto rows = parseRows({"ST*835*1", "CLP*A*1*80*50*5*MB*I1", "DTM*232*20260301", "CAS*PR*1*7",
                                 "CLP*B*1*20*20**MB*I2", "SE*6*1"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].PAT_CHART, "A");
    EXPECT_EQ(rows[0].Billed, 80);
    EXPECT_EQ(rows[0].PRV_PAID, 50);
    EXPECT_EQ(rows[0].UNITS, 0);
    EXPECT_EQ(rows[0].DOS, "20260301");
    EXPECT_EQ(rows[0].Deduct, 7);
    EXPECT_EQ(rows[0].CLM_DED, 7);
    EXPECT_EQ(rows[1].PAT_CHART, "B");
    EXPECT_EQ(rows[1].DOS, kEraNoServiceDate);
    EXPECT_EQ(rows[1].CLM_DED, 0);
    EXPECT_EQ(rows[1].CLM_PTRESP, 0);
}

TEST(EraParser, CasTableCases) {
    struct Case {
        const char* cas;
        double wo, ded, coin, clmWo, clmDed, clmCoin;
        const char* detail;
    };
    const Case cases[] = {
        // A line's write-off sums its CO pairs, as the claim total does.
        {"CAS*CO*45*10*1*253*5", 15, 0, 0, 15, 0, 0, "CO-45"},
        {"CAS*CO*45*13.50*1*253*0.50", 14, 0, 0, 14, 0, 0, "CO-45"},
        {"CAS*PR*1*10*1*2*5", 0, 10, 5, 0, 10, 5, "PR-1"},
        {"CAS*CR*2*7", 0, 0, 7, 0, 0, 7, "CR-2"},
        {"CAS*PR*3*15", 0, 0, 0, 0, 0, 0, "PR-3"},
        {"CAS*OA*23*9", 0, 0, 0, 0, 0, 0, "OA-23"},
    };
    for (const auto& c : cases) {
        const EraRemarkTable none;
        EraParser p(none);
        p.parse(make835({"ST*835*1", "CLP*A*1*100*50", "SVC*HC:99213*100*50**1", c.cas, "SE*5*1"}));
        ASSERT_EQ(p.rows().size(), 1u) << c.cas;
        const EraRow& r = p.rows()[0];
        EXPECT_EQ(r.Writeoff, c.wo) << c.cas;
        EXPECT_EQ(r.Deduct, c.ded) << c.cas;
        EXPECT_EQ(r.Coins, c.coin) << c.cas;
        EXPECT_EQ(r.CLM_WO, c.clmWo) << c.cas;
        EXPECT_EQ(r.CLM_DED, c.clmDed) << c.cas;
        EXPECT_EQ(r.CLM_COIN, c.clmCoin) << c.cas;
        EXPECT_EQ(r.DetailAdj, c.detail) << c.cas;
        ASSERT_EQ(p.footer().size(), 1u);
        EXPECT_EQ(p.footer()[0].REM_CODE, c.detail);
        EXPECT_EQ(p.footer()[0].REM_DEF, "");
    }
}

TEST(EraParser, ClaimLevelValuesAndClearing) {
    const auto rows = parseRows({
        "ST*835*1", "CLP*A*1*100*50*0*MB*I1", "CAS*CO*45*12", "MOA***MA01*MA18", "NM1*IL*1*ROE*RICH****MI*S1",
        "NM1*82*1*DOC*DAN****XX*999", "NM1*TT*2*CROSSOVER PLAN", "SVC*HC:P1*100*50**1", "DTM*472*20260101",
        "DTM*472*20260105", "SVC*HC:P2*10*5**2", "LQ*HE*N130", "CLP*B*1*10*10*0*MB*I2", "SVC*HC:P3*10*10",
        "SE*14*1",
    });
    ASSERT_EQ(rows.size(), 3u);
    // A CAS directly after CLP gives the claim adjustment, then counts again.
    EXPECT_EQ(rows[0].CLMADJCD, "CO-45");
    EXPECT_EQ(rows[0].CLM_ADJ, 12);
    EXPECT_EQ(rows[0].CLM_WO, 12);
    EXPECT_EQ(rows[0].Writeoff, 0);  // cleared by the first SVC
    EXPECT_EQ(rows[0].CLM_REM, "MOA MA01 MA18 ");
    EXPECT_EQ(rows[0].SBR_NAME, "ROE, RICH");
    EXPECT_EQ(rows[0].RENDPRVID, "999");
    EXPECT_EQ(rows[0].XOVER, "CROSSOVER PLAN");
    EXPECT_EQ(rows[0].DOS, "20260101");  // the DTM after the SVC wins
    EXPECT_EQ(rows[1].DOS, "20260105");  // look-behind
    EXPECT_EQ(rows[1].UNITS, 2);
    EXPECT_EQ(rows[1].DetailAdj, " N130");
    // The next claim starts clean: no remarks, subscriber or provider of the claim before.
    EXPECT_EQ(rows[2].PAT_CHART, "B");
    EXPECT_EQ(rows[2].CLM_REM, "");
    EXPECT_EQ(rows[2].SBR_NAME, "");
    EXPECT_EQ(rows[2].RENDPRVID, "");
    EXPECT_EQ(rows[2].XOVER, "");
    EXPECT_EQ(rows[2].CLMADJCD, "");
    EXPECT_EQ(rows[2].UNITS, 0);
}

TEST(EraParser, HeaderAddressesByIdentifier) {
    // N1*PR followed by a REF and no N3: the address stays empty; N1*PE then
    // REF directly: the REF is the payee's identifier, the address empty.
    const auto rows = parseRows({"ST*835*1", "TRN*1*C1", "N1*PR*PAYER", "REF*2U*X", "N4*TOWN*TX*75001",
                                 "N1*PE*CLINIC*FI*751234567", "REF*PQ*PIN9", "SE*7*1"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].PYR_ADD, "");
    EXPECT_EQ(rows[0].PYR_CITY, "TOWN");
    EXPECT_EQ(rows[0].PYR_ZIP, "75001");
    EXPECT_EQ(rows[0].PRACIDTYPE, "Tax ID");
    EXPECT_EQ(rows[0].PRAC_ADD, "");
    EXPECT_EQ(rows[0].PRVINSID, "PIN9");
    // An N1 at the very end reads nothing beyond it.
    EXPECT_NO_THROW(parseRows({"ST*835*1", "N1*PE*CLINIC*XX*1"}));
    EXPECT_NO_THROW(parseRows({"ST*835*1", "N1*PR*PAYER"}));
}

TEST(EraParser, TwoChecksAndProviderAdjustments) {
    const auto rows = parseRows({
        "ST*835*1", "BPR*I*100*C*CHK", "TRN*1*C1", "PER*CX*ANN*TE*111", "CLP*A*1*100*100", "SE*5*1",
        "ST*835*2", "BPR*I*45.5*C*CHK", "TRN*1*C2", "CLP*B*1*50*50", "PLB*P1*20261231*WO:X*-4.5", "SE*5*2",
        "ST*835*3", "TRN*1*C3", "PLB*P1*20261231*ZZ*7", "SE*3*3",
    });
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].PLB, "");  // a claim's row carries no adjustment
    EXPECT_EQ(rows[1].CHECKNUM, "C2");
    EXPECT_EQ(rows[1].PAT_CHART, "B");
    EXPECT_EQ(rows[1].PLB, "");
    // Each adjustment is a row of its check with the check's values only.
    EXPECT_EQ(rows[2].CHECKNUM, "C2");
    EXPECT_EQ(rows[2].CHK_AMT, 45.5);
    EXPECT_EQ(rows[2].PYR_CONT, "");  // nothing of the first check carries over
    EXPECT_EQ(rows[2].PAT_CHART, "");
    EXPECT_EQ(rows[2].CLM_PAID, 0);
    EXPECT_EQ(rows[2].PLB, "*PROVIDER ADJUSTMENT WO Overpayment Recovery $-4.5");
    // A check without claims shows nothing of the claim before it.
    EXPECT_EQ(rows[3].CHECKNUM, "C3");
    EXPECT_EQ(rows[3].PAT_CHART, "");
    EXPECT_EQ(rows[3].CLM_PAID, 0);
    EXPECT_EQ(rows[3].PRV_PAID, 0);
    EXPECT_EQ(rows[3].PLB, "*PROVIDER ADJUSTMENT  $7");  // unknown reason: two spaces
}

TEST(EraParser, EveryAdjustmentPairOfEveryPlbIsARow) {
    const auto rows = parseRows({
        "ST*835*1", "BPR*I*213.5*C*CHK", "TRN*1*C1", "CLP*A*1*300*240*0*MB*I1",
        "PLB*P1*20261231*WO:OVP1*25.00*L6*-3.50", "PLB*P1*20261231*FB:FWD9*10.00*CS:ADJ2*-5.00",
        "PLB*P1*20261231*WO*1*WO*2*WO*3*WO*4*WO*5*L6*6", "SE*7*1",
    });
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].PAT_CHART, "A");
    const char* expected[] = {
        "*PROVIDER ADJUSTMENT WO Overpayment Recovery $25.00", "*PROVIDER ADJUSTMENT L6 Interest Owed $-3.50",
        "*PROVIDER ADJUSTMENT FB Forwarding Balance $10.00",   "*PROVIDER ADJUSTMENT CS Adjustment $-5.00",
        "*PROVIDER ADJUSTMENT WO Overpayment Recovery $1",     "*PROVIDER ADJUSTMENT WO Overpayment Recovery $2",
        "*PROVIDER ADJUSTMENT WO Overpayment Recovery $3",     "*PROVIDER ADJUSTMENT WO Overpayment Recovery $4",
        "*PROVIDER ADJUSTMENT WO Overpayment Recovery $5",     "*PROVIDER ADJUSTMENT L6 Interest Owed $6",
    };
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i + 1].PLB, expected[i]);
        EXPECT_EQ(rows[i + 1].CHECKNUM, "C1");
        EXPECT_EQ(rows[i + 1].PAT_CHART, "");
    }
}

TEST(EraParser, CheckWithoutClaimsOrAdjustmentsIsOneRow) {
    const auto rows = parseRows({"ST*835*1", "TRN*1*C1", "CLP*A*1*10*10", "SE*4*1", "ST*835*2", "TRN*1*C2", "SE*3*2"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].CHECKNUM, "C2");
    EXPECT_EQ(rows[1].PAT_CHART, "");
    EXPECT_EQ(rows[1].PLB, "*NO CLAIMS AND NO PROVIDER ADJUSTMENTS");
}

TEST(EraParser, WidthsAndPlaceholders) {
    const std::string longPayer(40, 'P');
    const std::string longAmount(40, '9');
    const auto rows = parseRows({"ST*835*1", "N1*PR*" + longPayer, "PLB*P1*1*CW*" + longAmount, "PLB*P1*1*CW*5", "SE*4*1"});
    ASSERT_EQ(rows.size(), 2u);
    const auto rec = rows[0].record();
    EXPECT_EQ(std::get<std::string>(rec[10]), std::string(35, 'P'));
    // A PLB text over 80 characters: its first 80, without "*".
    EXPECT_EQ(rows[0].PLB.size(), 80u);
    EXPECT_EQ(rows[0].PLB.substr(0, 9), "PROVIDER ");
    EXPECT_EQ(rows[1].PLB[0], '*');
    EXPECT_EQ(rows[0].DATE_EOB, kEraNoEobDate);
    EXPECT_EQ(rows[0].DOS, kEraNoServiceDate);
}

TEST(EraParser, EndsAndEmptyInput) {
    // No SE: the claim read so far is written, marked incomplete.
    const auto cut = parseRows({"ST*835*1", "CLP*A*1*100*50"});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].PAT_CHART, "A");
    EXPECT_NE(cut[0].EOB_NOTE.find("INCOMPLETE"), std::string::npos);
    EXPECT_NO_THROW(parseRows({"SVC*HC:X*1*1"}));                     // SVC first, nothing before it
    EXPECT_NO_THROW(parseRows({"ST*835*1", "CLP*A*1*100*50", "SVC*HC:X*1*1"}));
    EraRemarkTable none;
    EraParser p(none);
    EXPECT_NO_THROW(p.parse(""));
    EXPECT_TRUE(p.rows().empty());
    // "~" plus lone LF: the segments begin with LF and match nothing; the
    // file has no IEA, so its one row is the warning's, without a claim.
    EraParser q(none);
    q.parse(kIsa + "\nST*835*1~\nCLP*A*1*1*1~\nSE*3*1~\n");
    ASSERT_EQ(q.rows().size(), 1u);
    EXPECT_EQ(q.rows()[0].PAT_CHART, "");
    EXPECT_NE(q.rows()[0].EOB_NOTE.find("INCOMPLETE"), std::string::npos);
    // A transaction set without claims still gives one row at its SE.
    EXPECT_EQ(parseRows({"ST*835*1", "SE*2*1"}).size(), 1u);
}

// Two checks of two claims each, the second claim of the second check with
// two service lines; whole and balanced.
const std::vector<std::vector<std::string>> kTwoChecks = {
    testing::checkSet("150", "C1",
                      {"CLP*A1*1*100*100*0*MB*I1", "SVC*HC:99213*100*100**1", "CLP*A2*1*50*50*0*MB*I2",
                       "SVC*HC:99212*50*50**1"}),
    testing::checkSet("90", "C2",
                      {"CLP*B1*1*40*40*0*MB*I3", "SVC*HC:99211*40*40**1", "CLP*B2*1*70*50*0*MB*I4",
                       "SVC*HC:99213*40*30**1", "SVC*HC:85025*30*20**1"}),
};

TEST(EraParser, ARemittanceCutShortIsMarkedIncomplete) {
    const std::string whole = testing::whole835(kTwoChecks);
    ASSERT_EQ(testing::x12_835Problems(whole), std::vector<std::string>{});
    const std::size_t lastLine = whole.find("SVC*HC:85025");
    struct Case {
        const char* what;
        std::string text;
        std::string setOneNote;  // "" for none
        std::string setTwoNote;
    };
    // The second set's SE counting one segment less than it holds.
    std::string wrongCount = whole;
    const std::size_t se = wrongCount.find("SE*", wrongCount.find("ST*835*0002"));
    const std::size_t count = std::stoul(wrongCount.substr(se + 3));
    wrongCount.replace(se + 3, std::to_string(count).size(), std::to_string(count - 1));
    EXPECT_FALSE(testing::x12_835Problems(wrongCount).empty());  // the check sees it too
    const std::string countNote =
        "counts " + std::to_string(count - 1) + " segments, but it holds " + std::to_string(count);
    const Case cases[] = {
        {"whole", whole, "", ""},
        // Cut in the middle of the last service line: no SE, GE or IEA.
        {"cut", whole.substr(0, lastLine + 15), "it has no GE segment", "ends inside transaction set 0002"},
        {"count", wrongCount, "", countNote},
        {"no IEA", whole.substr(0, whole.find("IEA*")), "it has no IEA segment", "it has no IEA segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EraRemarkTable none;
        EraParser p(none);
        p.parse(c.text);
        ASSERT_EQ(p.rows().size(), 5u);  // the line pending at the cut is kept
        EXPECT_EQ(p.rows()[4].CPT, "85025");
        EXPECT_EQ(p.incomplete().empty(), c.setTwoNote.empty());
        for (std::size_t r = 0; r < 5; ++r) {
            const std::string expected = r < 2 ? c.setOneNote : c.setTwoNote;
            const std::string& note = p.rows()[r].EOB_NOTE;
            if (expected.empty()) {
                EXPECT_EQ(note, "") << r;
            } else {
                EXPECT_EQ(note.rfind("WARNING: THIS FILE IS INCOMPLETE.", 0), 0u) << note;
                EXPECT_NE(note.find(expected), std::string::npos) << note;
            }
        }
    }
}

// A remittance cut at every character past its ISA: the parser and the
// window's summary read it without an error box (a value the cut shortened
// is passed over), the file is named incomplete, and the EOB has a row to
// carry the warning, also when the cut comes before the first claim or check.
TEST(EraParser, EveryCutIsReadWithoutAnErrorAndNamedIncomplete) {
    // A service line's date after it (DTM*472, DTM*150) and a claim's
    // adjustment right after the claim: a cut inside them is no error either.
    std::string whole = testing::whole835({
        testing::checkSet("100", "C1",
                          {"CLP*A1*1*112.5*100*0*MB*I1", "SVC*HC:99213*112.5*100**1", "DTM*472*20261101", "CAS*CO*45*12.50"}),
        testing::checkSet("28", "C2", {"CLP*B1*1*40*28*0*12*I2", "SVC*HC:99211*40*28**1", "DTM*150*20261102", "CAS*CO*45*12"}),
    });
    whole.erase(whole.find("CAS*CO*45*12~", whole.find("DTM*150")), 13);
    whole.insert(whole.find("NM1*QC*1*DOE*B1"), "CAS*CO*45*12~");
    ASSERT_EQ(testing::x12_835Problems(whole), std::vector<std::string>{});
    for (std::size_t n = 106; n + 1 < whole.size(); ++n) {
        const std::string cut = whole.substr(0, n);
        SCOPED_TRACE(cut.substr(cut.size() > 40 ? cut.size() - 40 : 0));
        EraRemarkTable none;
        EraParser p(none);
        ASSERT_NO_THROW(p.parse(cut));
        EXPECT_FALSE(p.incomplete().empty());
        ASSERT_FALSE(p.rows().empty());
        for (const EraRow& row : p.rows()) EXPECT_EQ(row.EOB_NOTE.rfind("WARNING: THIS FILE IS INCOMPLETE.", 0), 0u);
        dlg::ScriptedPrompter prompter;
        EXPECT_FALSE(DisplayERAStatistics(cut, prompter).incomplete.empty());
        ASSERT_TRUE(prompter.calls().empty());
    }
}

// A payer's value that is no number or date is not read: no error, the row
// shows it empty, and it is named among what was not read.
TEST(EraParser, BadValuesAreNotReadButNamed) {
    struct Case {
        const char* segment;
        const char* named;
    };
    const Case cases[] = {
        {"BPR*I*12A", "\"12A\""},         {"BPR*I*", "BPR02 (the check amount) of the check is empty"},
        {"DTM*405*20261332", "\"20261332\""}, {"CLP*A*1*X*1", "\"X\""},
        {"CAS*CO*45*abc", "\"abc\""},     {"AMT*B6*", "AMT02 (the allowed amount)"},
        {"SVC*HC:1*1*1**40000", "\"40000\""}, {"SVC*HC:1*1,5*1", "\"1,5\""},
        {"DTM*232*2026", "\"2026\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        EraRemarkTable none;
        EraParser p(none);
        p.load(make835({c.segment}));
        EXPECT_NO_THROW(p.handleSegment(1));
        ASSERT_EQ(p.unread().size(), 1u);
        EXPECT_NE(p.unread()[0].find(c.named), std::string::npos) << p.unread()[0];
    }
}

// ---- a whole run into the data folder ----

TEST(EraHandler, WritesTablesAndShowsTheReport) {
    testsupport::TempFolder data;
    testsupport::makeTablesFromFolder(kFixtures / "era_data", data.path());
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    KeptReportWindow window(shared);
    EraHandlerContext context{shared, prompter, window};
    const std::string text = readBytes(kFixtures / "era_worked_example.835");
    for (int run = 0; run < 2; ++run) {  // a second run starts from fresh tables
        ASSERT_TRUE(ERAHandler(text, run == 1, context));
    }
    EXPECT_EQ(window.shown, 2);
    EXPECT_EQ(shared.ReportTemplate, (data.path() / "ERAS.rpt").string());
    // The run's own tables, gone once the report was shown; none in the data folder.
    EXPECT_EQ(sfs::path(shared.ReportDataFile).filename(), "ERADATA.dbf");
    EXPECT_EQ(sfs::path(shared.ReportSubDataFile).filename(), "ERAFOOTE.dbf");
    EXPECT_EQ(sfs::path(shared.ReportDataFile).parent_path(), sfs::path(shared.ReportSubDataFile).parent_path());
    EXPECT_FALSE(sfs::exists(sfs::path(shared.ReportDataFile).parent_path()));
    EXPECT_FALSE(sfs::exists(data.path() / "ERADATA.dbf"));
    EXPECT_EQ(shared.ReportKind, "ERA");

    dbf::Table rows = dbf::Table::open(window.dataFile, dbf::Table::Mode::ReadOnly);
    ASSERT_EQ(rows.fields().size(), 54u);  // the check's payer identifier and date close the row
    ASSERT_EQ(rows.recordCount(), 2u);
    EXPECT_EQ(std::get<std::string>(rows.get(0, rows.fieldIndex("CPT"))), "P1");
    EXPECT_DOUBLE_EQ(std::get<double>(rows.get(1, rows.fieldIndex("CLM_ALLOW"))), 110.0);
    EXPECT_EQ(std::get<std::string>(rows.get(0, rows.fieldIndex("DOS"))), "20261101");
    EXPECT_EQ(window.dataMode, 0600u);
    dbf::Table footer = dbf::Table::open(window.subDataFile, dbf::Table::Mode::ReadOnly);
    ASSERT_EQ(footer.recordCount(), 3u);
    EXPECT_EQ(std::get<std::string>(footer.get(0, 0)), "CO-45");
    // A description over 255 characters is kept whole in the memo.
    EXPECT_GT(std::get<std::string>(footer.get(0, 1)).size(), 255u);
    EXPECT_EQ(std::get<std::string>(footer.get(0, 1)).substr(0, 8), "Charges ");
    EXPECT_TRUE(prompter.calls().empty());
}

// A payer's misformed amount is no error box: its row shows it empty and
// the EOB names it on its check.
TEST(EraHandler, ABadAmountIsNamedOnTheEobNotABox) {
    testsupport::TempFolder data;
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    KeptReportWindow window(shared);
    EraHandlerContext context{shared, prompter, window};
    ASSERT_TRUE(ERAHandler(make835({"ST*835*1", "BPR*I*ABC", "CLP*A*1*5*5", "SE*4*1"}), false, context));
    EXPECT_TRUE(prompter.calls().empty());
    dbf::Table rows = dbf::Table::open(window.dataFile, dbf::Table::Mode::ReadOnly);
    ASSERT_EQ(rows.recordCount(), 1u);
    EXPECT_TRUE(dbf::isNull(rows.get(0, rows.fieldIndex("CHK_AMT"))));
    EXPECT_EQ(rows.get(0, rows.fieldIndex("CLM_PAID")), dbf::Value(5.0));
    const dbf::Value note = rows.get(0, rows.fieldIndex("EOB_NOTE"));
    ASSERT_TRUE(std::holds_alternative<std::string>(note));
    EXPECT_NE(std::get<std::string>(note).find("\"ABC\""), std::string::npos);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(shared.ReportTemplate, (data.path() / "ERA.rpt").string());
}

TEST(EraHandler, AbortStopsBeforeTheReport) {
    testsupport::TempFolder data;
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::Abort);
    KeptReportWindow window(shared);
    // No work folder can be made: the temporary folder is a file.
    testsupport::writeBytes(data.path() / "not-a-folder", "x");
    ScopedTempDir temp(data.path() / "not-a-folder");
    EraHandlerContext context{shared, prompter, window};
    EXPECT_FALSE(ERAHandler(make835({"ST*835*1", "DTM*405*20260101", "SE*3*1"}), false, context));
    EXPECT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(window.shown, 0);
}

}  // namespace
}  // namespace qm::responses
