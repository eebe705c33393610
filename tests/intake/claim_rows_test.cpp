/*
 * Feeds numbered claim segments through CollectClaimValues into one ClaimValues, then hands such
 * values to HistoryRowWriter and reads the written tables back. Collecting is stateful: the effect
 * of a segment can depend on those before it, and the returned flag tells when the claim's row is
 * due. The history tests share a temporary data folder with a CARRIER table, and each writer is
 * destroyed or flushed before its rows are read.
 */
#include "common/tables/history_tables.h"
#include "intake/claim_rows.h"

#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::intake {
namespace {

const X12Separators kSeps{"*", ":", "~"};

// One ClaimValues goes through the segments in list order, because their effects build up. If
// given, due receives one flag per segment, at the same index.
ClaimValues collect(std::initializer_list<std::pair<std::int32_t, const char*>> segments,
                    std::vector<bool>* due = nullptr) {
    ClaimValues v;
    for (const auto& [n, segment] : segments) {
        const bool d = CollectClaimValues(v, n, segment, kSeps);
        if (due) due->push_back(d);
    }
    return v;
}

// Segments 1200, 2700 and 10600 are all NM1, and their names must end up apart, as provider,
// patient and referring name.
TEST(ClaimValues, TakenByCatalogueNumber) {
    const ClaimValues v = collect({
        {1200, "NM1*85*1*WELBY*MARCUS*J***XX*1000000004~"},
        {2700, "NM1*IL*1*DOE*JANE*Q***MI*1~"},
        {5500, "CLM*CH1*125.5***11::1~"},
        {10000, "HI*BK:4019*BF:25000*BF:V700*BF:78900*BF:4659~"},
        {10600, "NM1*DN*1*HOUSE*GREGORY~"},
        {16200, "SV1*HC:99213:25:59*100~"},
        {17200, "DTP*472*D8*20261201~"},
    });
    EXPECT_EQ(v.providerName, "WELBY, MARCUS");
    EXPECT_EQ(v.providerId, "1000000004");
    EXPECT_EQ(v.lastName, "DOE");
    EXPECT_EQ(v.firstName, "JANE");
    EXPECT_EQ(v.middleInitial, "Q");
    EXPECT_EQ(v.chartNo, "CH1");
    EXPECT_DOUBLE_EQ(v.charge, 125.5);
    EXPECT_EQ(v.diagnosis[0], "4019");
    EXPECT_EQ(v.diagnosis[3], "78900");  // only four are kept
    EXPECT_EQ(v.referringName, "HOUSE, GREGORY");
    // The code and its first modifier, joined by a blank; the second modifier, 59, is left out.
    EXPECT_EQ(v.procedure, "99213 25");
    EXPECT_EQ(v.serviceDate, common::DateTime::fromParts(2026, 12, 1));
    EXPECT_EQ(v.serviceLines, 1);
}

TEST(ClaimValues, APatientNameReplacesTheSubscribers) {
    const ClaimValues v = collect({{2700, "NM1*IL*1*ROE*RICHARD*A~"}, {4800, "NM1*QC*1*ROE*SAMMY~"}});
    EXPECT_EQ(v.firstName, "SAMMY");
    // SAMMY's segment has no middle name, so the subscriber's A must be cleared and not carried
    // over to the patient.
    EXPECT_EQ(v.middleInitial, "");
}

TEST(ClaimValues, AnOrganisationProviderEndsInACommaAndBlank) {
    // An organisation has no first name, and the separator between last and first name is kept
    // even then.
    EXPECT_EQ(collect({{1200, "NM1*85*2*ACME CLINIC*****24*1~"}}).providerName, "ACME CLINIC, ");
}

struct ChargeCase {
    const char* element;
    double charge;
};
class ClaimCharge : public ::testing::TestWithParam<ChargeCase> {};
// Text behind the number is ignored and a missing number gives 0: 12AB becomes 12, X becomes 0,
// and 125.456 becomes 125.46.
TEST_P(ClaimCharge, IsTheLeadingNumberRoundedToCents) {
    const std::string clm = std::string("CLM*A*") + GetParam().element + "~";
    EXPECT_DOUBLE_EQ(collect({{5500, clm.c_str()}}).charge, GetParam().charge);
}
INSTANTIATE_TEST_SUITE_P(Cases, ClaimCharge,
                         ::testing::Values(ChargeCase{"125.5", 125.5}, ChargeCase{"125.456", 125.46},
                                           ChargeCase{"12AB", 12}, ChargeCase{"", 0}, ChargeCase{"X", 0}));

struct ChartCase {
    const char* chart;
    const char* ref;
    const char* expected;
};
class ChartExtension : public ::testing::TestWithParam<ChartCase> {};
// The invoice is the REF element without its last four characters: 8765430001 gives 876543, and
// 12345 becomes 12345-876543. An element of four characters or fewer leaves nothing to add, and a
// hyphen in either the element or the chart number leaves the chart number as it was.
TEST_P(ChartExtension, AddsTheInvoiceOfTheFirstLine) {
    const ChartCase& c = GetParam();
    const std::string clm = std::string("CLM*") + c.chart + "*10~";
    const std::string ref = std::string("REF*6R*") + c.ref + "~";
    std::vector<bool> due;
    const ClaimValues v = collect({{5500, clm.c_str()}, {16200, "SV1*HC:99213*10~"}, {19300, ref.c_str()}}, &due);
    EXPECT_EQ(v.chartNo, c.expected);
    // The row falls due at the REF segment in all four cases, also where the chart number stays
    // unchanged.
    EXPECT_EQ(due, (std::vector<bool>{false, false, true}));
}
INSTANTIATE_TEST_SUITE_P(Cases, ChartExtension,
                         ::testing::Values(ChartCase{"12345", "8765430001", "12345-876543"},
                                           ChartCase{"12345", "0001", "12345"},       // 4 characters or fewer
                                           ChartCase{"12345", "87-6543001", "12345"},  // a hyphen in the element
                                           ChartCase{"123-45", "8765430001", "123-45"}));

// The second SV1 comes before the REF, so that REF belongs to line two: it neither extends the
// chart number nor makes the row due. Procedure and date stay those of line one, the date being
// the first day of its range, while serviceLines counts both lines.
TEST(ClaimValues, OnlyTheFirstServiceLineCounts) {
    std::vector<bool> due;
    const ClaimValues v = collect({{5500, "CLM*A*30~"},
                                   {16200, "SV1*HC:A1234567890*10~"},
                                   {17200, "DTP*472*RD8*20261205-20261206~"},
                                   {16200, "SV1*HC:99999*20~"},
                                   {17200, "DTP*472*D8*20261207~"},
                                   {19300, "REF*6R*8765430001~"}},
                                  &due);
    EXPECT_EQ(v.procedure, "A123456789");  // cut to 10
    EXPECT_EQ(v.serviceDate, common::DateTime::fromParts(2026, 12, 5));
    EXPECT_EQ(v.chartNo, "A");
    EXPECT_EQ(v.serviceLines, 2);
    EXPECT_EQ(due, (std::vector<bool>{false, false, false, false, false, false}));
}

// An institutional claim, like a professional one, gets its row once the
// first line's invoice has extended the chart number.
TEST(ClaimValues, AnInstitutionalRowFallsDueWithTheFirstLinesInvoice) {
    std::vector<bool> due;
    const ClaimValues inst = collect({{5500, "CLM*A*30~"},
                                      {16200, "SV2*0300*HC:80053*30~"},
                                      {17200, "DTP*472*D8*20261201~"},
                                      {19300, "REF*6R*8765430001~"}},
                                     &due);
    // The date segment does not make the row due; a row written at that point would lack the
    // invoice in its chart number.
    EXPECT_EQ(due, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(inst.chartNo, "A-876543");
    EXPECT_EQ(inst.serviceDate, common::DateTime::fromParts(2026, 12, 1));
    // An empty date element gives the zero date, not a failure.
    const ClaimValues v = collect({{5500, "CLM*A*30~"}, {16200, "SV1*HC:1*1~"}, {17200, "DTP*472*D8*~"}});
    EXPECT_TRUE(v.serviceDate.isZero());
}

TEST(ClaimValues, ResetKeepsTheProviderNamesAndLineCount) {
    ClaimValues v = collect({{1200, "NM1*85*2*ACME*****24*7~"},
                             {2700, "NM1*IL*1*DOE*JANE*Q~"},
                             {5500, "CLM*A*30~"},
                             {16200, "SV1*HC:1*1~"}});
    // Clears what belongs to a single claim, such as chart number, charge and procedure, so that
    // the next claim of the loop cannot inherit it.
    v.resetAfterRow();
    EXPECT_EQ(v.providerName, "ACME, ");
    EXPECT_EQ(v.providerId, "7");
    EXPECT_EQ(v.serviceLines, 1);
    // The names are the loop's: a later claim of the loop brings none.
    EXPECT_EQ(v.lastName + "," + v.firstName + "," + v.middleInitial, "DOE,JANE,Q");
    EXPECT_EQ(v.chartNo, "");
    EXPECT_EQ(v.charge, 0);
    EXPECT_EQ(v.procedure, "");
}

class HistoryRows : public ::testing::Test {
protected:
    void SetUp() override {
        const auto support = std::filesystem::path(QM_FIXTURES_DIR) / "support";
        testsupport::makeTableFromCsv(support / "CARRIER.csv", data.path(), "CARRIER");
        shared.DataFolder = data.path().string();
    }
    // Opens a database of its own on each call, so it sees what the writer has put into the files.
    db::RowSet rows(const char* table) {
        db::Database db(data.path());
        return db.queryAll(std::string("SELECT * FROM ") + table);
    }
    // A value that is not text comes back as an empty string, so number columns are read with
    // std::get instead. Dates do arrive as text.
    static std::string text(const db::RowSet& rs, std::size_t row, const char* column) {
        const auto& v = rs.at(row, column);
        return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
    }

    testsupport::TempFolder data;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
};

// The lower-case letters let the tests tell the upper-cased columns from PROCMOD, which keeps the
// text as read.
ClaimValues sample() {
    ClaimValues v;
    v.providerName = "Sunnydale Clinic, ";
    v.providerId = "ab123";
    v.lastName = "doe";
    v.firstName = "jane";
    v.middleInitial = "q";
    v.chartNo = "ch1-77";
    v.charge = 42.5;
    v.diagnosis[0] = "v700";
    v.referringName = "house, greg";
    v.procedure = "j3490 jw";
    v.serviceDate = *common::DateTime::fromParts(2026, 12, 1);
    return v;
}

TEST_F(HistoryRows, ARowPerClaimUpperCasedWithTheCarriersName) {
    {
        // The inner scope ends the writer before the tables are read, so no row can still be
        // waiting in it.
        HistoryRowWriter writer(shared, prompter);
        writer.write(sample(), "MC", 7);
        // A claim without any values still gets its row, with the carrier's name and the zero
        // date.
        ClaimValues second;
        writer.write(second, "BS", 8);
    }
    const db::RowSet h = rows("HIST_TMP");
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(std::get<std::int64_t>(h.at(0, "UCN")), 7);
    EXPECT_EQ(text(h, 0, "CAR_ABBR"), "MC");
    EXPECT_EQ(text(h, 0, "CARRIER"), "MEDICARE PART B OF OHIO");
    EXPECT_EQ(text(h, 0, "CHARTNO"), "CH1-77");
    EXPECT_EQ(text(h, 0, "LNAME"), "DOE");
    EXPECT_EQ(text(h, 0, "FNAME"), "JANE");
    EXPECT_EQ(text(h, 0, "MINIT"), "Q");
    EXPECT_EQ(text(h, 0, "PROCMOD"), "j3490 jw");  // as read
    EXPECT_EQ(text(h, 0, "DXCODE1"), "V700");
    EXPECT_EQ(text(h, 0, "PROVIDER"), "SUNNYDALE CLINIC,");
    EXPECT_EQ(text(h, 0, "PROV_ID"), "AB123");
    EXPECT_EQ(text(h, 0, "REF_LNAME"), "HOUSE, GREG");
    EXPECT_EQ(text(h, 0, "DOS1"), "2026-12-01");
    EXPECT_DOUBLE_EQ(std::get<double>(h.at(0, "CHARGE")), 42.5);
    EXPECT_EQ(text(h, 1, "CARRIER"), "BLUE SHIELD OF OHIO");
    EXPECT_EQ(text(h, 1, "DOS1"), "1899-12-30");  // no service date: the zero date
    EXPECT_FALSE(fs::exists(data.path() / "Errors.dbf"));
}

TEST_F(HistoryRows, AnAltaPointFileTakenUpAgainKeepsTheChartNumbersItsInvoicesWentOutWith) {
    // The claim generator's files carry the bare invoice as the claim's
    // number; the history of the run that made them holds "<account>-<invoice>".
    common::tables::CreateHistoryTable(data.path());
    {
        db::Database db(data.path());
        // Insertion order counts: OLD01-5004 and SMITH01-5004 share an invoice, and the later row
        // wins. LEE-50041 only begins with the same digits, so the whole part behind the hyphen
        // has to match.
        for (const char* chart : {"OLD01-5004", "SMITH01-5004", "DOE01-5005", "LEE-50041", "5-5006"})
            db.exec("INSERT INTO HISTORY (CARRIER, CHARTNO) VALUES ('MEDICARE', ?)", {std::string(chart)});
    }
    // The last pull's batch tables: AltaPoint 7's in the data folder,
    // AltaPoint 5's in the AltaPoint folder.
    testsupport::TempFolder altaPoint;
    shared.APDataFolder = altaPoint.path().string();
    const std::vector<dbf::FieldDef> batchFields{{"SBR_CODE", dbf::FieldType::Character, 30, 0},
                                                {"PAT_CODE", dbf::FieldType::Character, 30, 0},
                                                {"INVOICE", dbf::FieldType::Numeric, 10, 0}};
    // Each folder knows one invoice, and both rows carry the same SUB9 and PAT9. The expected
    // account therefore shows which folder's table supplied it: 5008 becomes SUB9-5008, 5009
    // becomes PAT9-5009.
    for (const auto& [folder, invoice] :
         std::vector<std::pair<std::filesystem::path, std::int64_t>>{{data.path(), 5008}, {altaPoint.path(), 5009}}) {
        db::Database db(folder);
        db.createTable("ECLAIMS", batchFields);
        db.exec("INSERT INTO ECLAIMS (SBR_CODE, PAT_CODE, INVOICE) VALUES ('SUB9', 'PAT9', ?)", {invoice});
    }
    struct Case {
        bool altaPoint;
        const char* chart;
        const char* expected;
    };
    // A leading blank does not hinder the lookup, an unknown invoice stays bare, and a number that
    // already has a hyphen is only upper-cased.
    const Case cases[] = {
        {true, "5008", "SUB9-5008"},     // AltaPoint 7: charted by subscriber
        {true, "5009", "PAT9-5009"},     // AltaPoint 5: charted by patient
        {true, "5004", "SMITH01-5004"},  // the latest history row of the invoice
        {true, " 5005", "DOE01-5005"},   {true, "5006", "5-5006"},
        {true, "5007", "5007"},  // an invoice the history does not know
        {true, "ch1-77", "CH1-77"},
        {false, "5004", "5004"},  // other practice systems keep the file's number
    };
    int ucn = 0;
    for (const Case& c : cases) {
        // Set before this case's own writer is built, so it holds whether the writer reads it on
        // construction or on write.
        shared.IsAltaPoint = c.altaPoint;
        ClaimValues v = sample();
        v.chartNo = c.chart;
        { HistoryRowWriter(shared, prompter).write(v, "MC", ++ucn); }
    }
    const db::RowSet h = rows("HIST_TMP");
    ASSERT_EQ(h.rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(text(h, i, "CHARTNO"), cases[i].expected) << cases[i].chart;
}

TEST_F(HistoryRows, RowsCollectInAnExistingTable) {
    { HistoryRowWriter(shared, prompter).write(sample(), "MC", 1); }
    { HistoryRowWriter(shared, prompter).write(sample(), "MC", 2); }
    // The second writer adds to the table the first one left; making it anew would leave one row.
    EXPECT_EQ(rows("HIST_TMP").rows.size(), 2u);
}

TEST_F(HistoryRows, NoReceiverExcludesTheClaimWithItsErrorRow) {
    {
        HistoryRowWriter writer(shared, prompter);
        // The carrier XC stands for a missing receiver: the row is still written, with EXCLUDED
        // set to 1. The error row comes from the separate call below, and the single row in ERRORS
        // shows that write adds none itself.
        writer.write(sample(), "XC", 3);
        writer.writeNoReceiverError(sample());
    }
    const db::RowSet h = rows("HIST_TMP");
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(h.at(0, "EXCLUDED")), 1);
    const db::RowSet e = rows("ERRORS");
    ASSERT_EQ(e.rows.size(), 1u);
    EXPECT_EQ(text(e, 0, "CHARTNO"), "CH1-77");
    EXPECT_EQ(text(e, 0, "PTNAME"), "DOE, JANE");
    EXPECT_EQ(text(e, 0, "DOS1"), "2026-12-01");
    EXPECT_EQ(text(e, 0, "PROCMOD"), "j3490 jw");
    EXPECT_DOUBLE_EQ(std::get<double>(e.at(0, "CHARGE")), 42.5);
    EXPECT_EQ(text(e, 0, "PROV_ID"), "AB123");
    EXPECT_EQ(text(e, 0, "PROVIDER"), "SUNNYDALE CLINIC,");
    EXPECT_EQ(text(e, 0, "R_CODE"), "XC");
    // The doubled backslash is C++ escaping; the column holds a single one.
    EXPECT_EQ(text(e, 0, "REASON"), "There was no Receiver\\Payer ID in the claim");
    EXPECT_EQ(text(e, 0, "ACTION"), "The claim was excluded by the system");
}

TEST_F(HistoryRows, AValueTooWideForItsColumnWritesNothing) {
    HistoryRowWriter writer(shared, prompter);
    ClaimValues v = sample();
    v.diagnosis[1] = "12345678901";  // DXCODE2 holds 10
    EXPECT_THROW(writer.write(v, "MC", 1), dbf::DbfError);
    // The writer is still alive here, so flush puts out whatever it holds. The count of 0 then
    // shows that the failed write left no partly filled row behind.
    writer.flush();
    EXPECT_EQ(rows("HIST_TMP").rows.size(), 0u);
}

}  // namespace
}  // namespace qm::intake
