/*
 * Checks how selection choices become one SQL statement with bound values, and which invoices that
 * statement returns from the sample practice. Range rules turn a From and a To text into
 * comparison terms, the practice entry gives the table prefix, and BuildSelectionQuery joins these
 * with the fixed conditions for the print option. Unusable input raises SelectionError while the
 * query is being built. The last tests run the command through a DbfConnection, so they also cover
 * the joins and the sort order.
 */
#include "altapoint/selection_query.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fixture_tables.h"
#include "support/temp_folder.h"
#include "platform/apdb/dbf_connection.h"

namespace qm::altapoint {
namespace {

using Terms = std::vector<std::pair<std::string, std::string>>;

TEST(RangeRules, EachRuleGivesItsTerms) {
    struct Case {
        RangeRule rule;
        std::string from, to;
        Terms terms;
    };
    // An empty end gives no term. The rules part when both ends are equal: A gives "=" and also
    // "<=", while B and C give "=" alone. The ends are compared as typed text.
    const Case cases[] = {
        {RangeRule::A, "", "", {}},
        {RangeRule::A, "SMITH", "", {{">=", "SMITH"}}},
        {RangeRule::A, "", "SMITH", {{"<=", "SMITH"}}},
        {RangeRule::A, "SMITH", "SMITH", {{"=", "SMITH"}, {"<=", "SMITH"}}},
        {RangeRule::A, "A", "M", {{">=", "A"}, {"<=", "M"}}},
        {RangeRule::A, "smith", "SMITH", {{">=", "smith"}, {"<=", "SMITH"}}},  // equality is case-sensitive
        {RangeRule::B, "01/05/2024", "01/05/2024", {{"=", "01/05/2024"}}},
        {RangeRule::B, "01/05/2024", "", {{">=", "01/05/2024"}}},
        {RangeRule::B, "", "01/05/2024", {{"<=", "01/05/2024"}}},
        {RangeRule::B, "1/1/2024", "1/5/2024", {{">=", "1/1/2024"}, {"<=", "1/5/2024"}}},
        {RangeRule::C, "100", "100", {{"=", "100"}}},
        {RangeRule::C, "100", "250", {{">=", "100"}, {"<=", "250"}}},
        {RangeRule::C, "100", "", {{">=", "100"}}},
        {RangeRule::C, "", "250", {{"<=", "250"}}},
        {RangeRule::C, "", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeTerms(c.rule, c.from, c.to), c.terms) << c.from << " / " << c.to;
}

TEST(PracticePrefix, IsTheEntryUpToItsFirstBlank) {
    EXPECT_EQ(PracticePrefix("ABC  -  Smith Clinic"), "ABC");
    // Without a blank there is no prefix at all, not the whole entry. An empty prefix is refused
    // by BuildSelectionQuery, as a later test shows.
    EXPECT_EQ(PracticePrefix("ABC"), "");
    EXPECT_EQ(PracticePrefix(""), "");
}

TEST(SelectionQuery, TheStatementTextFollowsTheChoicesAndBindsEveryValue) {
    SelectionCriteria c;
    c.practiceEntry = "ABC  -  Smith Clinic";
    c.ranges[Insurances] = "AET";
    // The ranges array keeps a To end seven places after its From end, so this closes the
    // insurance range that the line above opens.
    c.ranges[Insurances + 7] = "AET";
    c.billsFrom = "100";
    c.billsTo = "250";
    c.billDateFrom = "01/05/2024";
    c.billDateTo = "01/05/2024";
    c.electronicOnly = true;
    const SelectionQuery q = BuildSelectionQuery(c, apdb::Dialect::LocalTables);
    EXPECT_EQ(q.prefix, "ABC");
    EXPECT_EQ(q.claimType, "PROF");
    // The fixed conditions come first and the user's ranges after them. Equal insurance ends give
    // the "=" and "<=" pair of rule A, the bills 100 to 250 give two bounds, and the equal dates
    // give a single "=".
    EXPECT_EQ(q.where,
              "WHERE (ABC11.INS1_STAT='P' OR ABC11.INS1_RESUB=1) AND ABC12.CODE_TYPE='CH' AND (ABC12.BILL_PAT=0 OR "
              "ABC12.BILL_PAT Is Null) AND (ABC12.BILL_NEVER=0 OR ABC12.BILL_NEVER IS Null) AND ABC16.ZUZ_ID1<>'' "
              "AND ABC11.INS1_CODE=? AND ABC11.INS1_CODE<=? AND ABC11.INVOICE>=? AND ABC11.INVOICE<=? AND "
              "ABC11.DATE=?");
    // The values must stand in the order of the question marks, as they are matched by position.
    // Bill numbers are bound as integers, and the date 01/05/2024 is turned into 2024-01-05.
    const db::Params expected{std::string("AET"), std::string("AET"), std::int64_t{100}, std::int64_t{250},
                              std::string("2024-01-05")};
    EXPECT_EQ(q.params, expected);
    EXPECT_EQ(q.orderBy, " ORDER BY RCVIDS.CARABBR, ABC11.PATIENT, ABC11.INVOICE;");
    // Cuts off the column list, so only the joins are compared. The LEFT JOINs keep a claim whose
    // payer, carrier or provider ID has no matching row; an INNER JOIN there would drop it from
    // the preview.
    EXPECT_EQ(q.select.substr(q.select.find(" FROM ")),
              " FROM ABC12 INNER JOIN ABC11 ON ABC12.INVOICE = ABC11.INVOICE LEFT JOIN ABC16 ON ABC11.INS1_CODE = "
              "ABC16.CODE LEFT JOIN RCVIDS ON ABC16.ZUZ_ID1 = RCVIDS.DESTID LEFT JOIN ABC03 ON ABC11.EMPLOYEE = "
              "ABC03.PROV_CODE AND ABC11.INS1_CODE = ABC03.INS_CODE LEFT JOIN ABC04 ON ABC11.PATIENT = ABC04.CODE  "
              "LEFT JOIN ABC02 ON ABC12.EMPLOYEE = ABC02.EMPLOYEE ");

    // This option replaces the status test at the start of the WHERE with INS1_PAID=0, and the
    // next one drops that condition as well. The ranges set above are still in c, so only the
    // start of the text is compared.
    c.printOption = kReprintAllUnpaid;
    c.institutional = true;
    EXPECT_EQ(BuildSelectionQuery(c, apdb::Dialect::LocalTables).claimType, "UB92");
    EXPECT_TRUE(BuildSelectionQuery(c, apdb::Dialect::LocalTables)
                    .where.starts_with("WHERE ABC11.INS1_PAID=0 AND ABC12.CODE_TYPE='CH' AND ABC12.BILL_PAT<>1 AND "
                                       "(ABC12.BILL_NEVER=0 OR ABC12.BILL_NEVER is Null) AND ABC16.ZUZ_ID1<>''"));
    c.printOption = kReprintAllClaims;
    EXPECT_TRUE(BuildSelectionQuery(c, apdb::Dialect::LocalTables)
                    .where.starts_with("WHERE ABC12.CODE_TYPE='CH' AND ABC12.BILL_PAT<>1 AND (ABC12.BILL_NEVER IS "
                                       "NULL OR ABC12.BILL_NEVER=0) AND"));
}

TEST(SelectionQuery, UnusableValuesAreNamedBeforeAnyStatementRuns) {
    SelectionCriteria base;
    base.practiceEntry = "ABC  -  Smith Clinic";
    struct Case {
        const char* what;
        void (*set)(SelectionCriteria&);
    };
    // Both ends of the bill range are reported under the one caption "Bills From:". The date
    // 02/30/2024 has the right form but is refused because no such day exists. The prefix becomes
    // part of table names, which cannot be bound as values, so its characters are limited instead.
    const Case cases[] = {
        {"\"12a\" in \"Bills From:\" is not a whole number.", [](SelectionCriteria& c) { c.billsFrom = "12a"; }},
        {"\"1.5\" in \"Bills From:\" is not a whole number.", [](SelectionCriteria& c) { c.billsTo = "1.5"; }},
        {"\"02/30/2024\" in \"Bill Dates From:\" is not a date.",
         [](SelectionCriteria& c) { c.billDateFrom = "02/30/2024"; }},
        {"\"soon\" in \"Dates Last Printed\" is not a date.", [](SelectionCriteria& c) { c.lastPrintedTo = "soon"; }},
        {"The practice's table prefix \"A;B\" may hold only letters, digits and '_'.",
         [](SelectionCriteria& c) { c.practiceEntry = "A;B  -  x"; }},
        {"The practice's table prefix \"\" may hold only letters, digits and '_'.",
         [](SelectionCriteria& c) { c.practiceEntry = ""; }},
    };
    for (const auto& k : cases) {
        // A fresh copy for each case, so that one bad value cannot hide the message of the next.
        SelectionCriteria c = base;
        k.set(c);
        try {
            BuildSelectionQuery(c, apdb::Dialect::LocalTables);
            // Reached only when nothing was thrown; an exception of another type leaves the test
            // body and fails the test.
            ADD_FAILURE() << k.what;
        } catch (const SelectionError& e) {
            EXPECT_EQ(std::string(e.what()), k.what);
        }
    }
}

// The statement run over the sample practice: which invoices come back.
class SelectionOverPractice : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
    }
    // Returns the invoice numbers in the order of the rows. The query gives a row per service
    // line, so a number equal to the one before it is dropped; this works because the sort keeps
    // the lines of an invoice together.
    std::vector<std::int64_t> invoices(const SelectionCriteria& c) {
        apdb::DbfConnection connection(tmp.path());
        const auto rows = connection.query(BuildSelectionQuery(c, apdb::Dialect::LocalTables).command());
        std::vector<std::int64_t> out;
        const int column = rows.columnIndex("INVOICE");
        for (const auto& row : rows.rows) {
            // Throws if INVOICE comes back null or as another type, which fails the test instead
            // of skipping the row.
            const auto n = std::get<std::int64_t>(row[column]);
            if (out.empty() || out.back() != n)
                out.push_back(n);
        }
        return out;
    }
    testsupport::TempFolder tmp;
};

TEST_F(SelectionOverPractice, PendingBillsComeBackSortedByCarrierChartAndInvoice) {
    SelectionCriteria c;
    c.practiceEntry = "ABC  -  Smith Clinic";
    // Empty payer ID (1007) and unmatched payer (1006) sort first with no carrier;
    // the paid bill (1009) is left out; a line whose bill-the-patient flag is
    // null (1008) comes back.
    EXPECT_EQ(invoices(c), (std::vector<std::int64_t>{1007, 1006, 1003, 1005, 1004, 1008, 1002, 1001}));

    // Only 1007 goes, for its payer ID is empty. 1006 stays: it has an ID, merely one without a
    // carrier in RCVIDS.
    c.electronicOnly = true;
    EXPECT_EQ(invoices(c), (std::vector<std::int64_t>{1006, 1003, 1005, 1004, 1008, 1002, 1001}));

    c.billsFrom = "1002";
    c.billsTo = "1004";
    // Both ends are included. The order is by carrier and patient before invoice, which is why
    // 1002 comes after 1004.
    EXPECT_EQ(invoices(c), (std::vector<std::int64_t>{1003, 1004, 1002}));

    // The bill range has to be cleared, or it would go on narrowing the date test; electronicOnly
    // stays set. The dates are accepted with or without leading zeros.
    c.billsFrom = c.billsTo = "";
    c.billDateFrom = "1/6/2024";
    c.billDateTo = "01/07/2024";
    EXPECT_EQ(invoices(c), (std::vector<std::int64_t>{1003, 1002}));
}

TEST_F(SelectionOverPractice, RowsCarryTheJoinedColumnsWithNullsFromTheLeftJoins) {
    SelectionCriteria c;
    c.practiceEntry = "ABC  -  Smith Clinic";
    c.ranges[Patients] = "O'BRIEN01";  // an apostrophe is a bound value like any other
    c.ranges[Patients + 7] = "O'BRIEN01";
    apdb::DbfConnection connection(tmp.path());
    auto rows = connection.query(BuildSelectionQuery(c, apdb::Dialect::LocalTables).command());
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CARABBR")), "BS");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "PRVUNQID")), "LIC100P1BSO");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CHART")), "O'BRIEN01");

    c.ranges[Patients] = c.ranges[Patients + 7] = "JONES01";
    // The To end stays empty, so this asks for insurance codes from SELF upward, not for SELF
    // alone.
    c.ranges[Insurances] = "SELF";
    rows = connection.query(BuildSelectionQuery(c, apdb::Dialect::LocalTables).command());
    ASSERT_EQ(rows.rows.size(), 1u);
    // A monostate is a null: the LEFT JOIN found no carrier for this payer, yet the claim's row is
    // still there.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows.at(0, "CARABBR")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows.at(0, "PRVUNQID")));  // null joined with text
}

}  // namespace
}  // namespace qm::altapoint
