/*
 * Checks how the texts of a TovrelRanges become the bill query. Each case fills a fresh set of
 * ranges, hands it to BuildBillSelection with the prefix T1, and compares both the SQL text and
 * the bound values, since a term and its value must stay in step. Texts that cannot be read as a
 * bill number or a date must end in a RangeTextError instead of a query.
 */
#include <gtest/gtest.h>

#include "fixedfile/bill_selection.h"

namespace qm::fixedfile {
namespace {

// `where` is only what follows the fixed head, and `params` holds one value for each question mark
// in it, in the same order.
struct Case {
    const char* label;
    std::function<void(TovrelRanges&)> set;
    const char* where;
    db::Params params;
};

TEST(BillSelection, TermsAreBoundInTheirOrder) {
    const std::string head = "SELECT T111.* FROM T111 WHERE T111.LAST_RX IS NULL";
    // A "to" text sits seven places after its "from" text: range[0] and range[7] both bound
    // INS1_CODE. Equal ends fold into one "=" for bills and bill dates, but not for codes, so AET
    // twice still gives >= and <=. Bill numbers are bound as integers, dates as yyyymmdd text:
    // 6/3/10 becomes 20100603.
    const Case cases[] = {
        {"nothing", [](TovrelRanges&) {}, "", {}},
        {"same insurance twice",
         [](TovrelRanges& r) { r.range[0] = "AET"; r.range[7] = "AET"; },
         " AND T111.INS1_CODE=? AND T111.INS1_CODE<=?", {std::string("AET"), std::string("AET")}},
        {"guarantor from only", [](TovrelRanges& r) { r.range[1] = "G1"; }, " AND T111.INS1_GUAR>=?",
         {std::string("G1")}},
        {"patient to only", [](TovrelRanges& r) { r.range[9] = "P9"; }, " AND T111.PATIENT<=?", {std::string("P9")}},
        {"bills range", [](TovrelRanges& r) { r.billFrom = "100"; r.billTo = "200"; },
         " AND T111.INVOICE>=? AND T111.INVOICE<=?", {std::int64_t{100}, std::int64_t{200}}},
        {"one bill", [](TovrelRanges& r) { r.billFrom = "1002"; r.billTo = "1002"; }, " AND T111.INVOICE=?",
         {std::int64_t{1002}}},
        {"bills to only", [](TovrelRanges& r) { r.billTo = "7"; }, " AND T111.INVOICE<=?", {std::int64_t{7}}},
        {"one bill date", [](TovrelRanges& r) { r.billDateFrom = "6/2/2010"; r.billDateTo = "6/2/2010"; },
         " AND T111.DATE=?", {std::string("20100602")}},
        {"bill dates", [](TovrelRanges& r) { r.billDateFrom = "06/01/2010"; r.billDateTo = "6/3/10"; },
         " AND T111.DATE>=? AND T111.DATE<=?", {std::string("20100601"), std::string("20100603")}},
        {"provider and types",
         [](TovrelRanges& r) { r.range[3] = "E1"; r.range[4] = "A"; r.range[12] = "X"; r.range[6] = "C"; r.range[13] = "D"; },
         " AND T111.EMPLOYEE>=? AND T111.PATIENT IN (SELECT CODE FROM T104 WHERE TYPE1>=?)"
         " AND T111.PATIENT IN (SELECT CODE FROM T104 WHERE TYPE2<=?)"
         " AND T111.INS1_CODE IN (SELECT CODE FROM T116 WHERE INS_TYPE>=?)"
         " AND T111.INS1_CODE IN (SELECT CODE FROM T116 WHERE INS_TYPE<=?)",
         {std::string("E1"), std::string("A"), std::string("X"), std::string("C"), std::string("D")}},
        {"a quote stays a value", [](TovrelRanges& r) { r.range[0] = "O'X"; }, " AND T111.INS1_CODE>=?",
         {std::string("O'X")}},
    };
    for (const Case& c : cases) {
        TovrelRanges ranges;
        c.set(ranges);
        const BillSelection s = BuildBillSelection("T1", ranges);
        EXPECT_EQ(s.sql, head + c.where) << c.label;
        EXPECT_EQ(s.params, c.params) << c.label;
    }
}

TEST(BillSelection, TextsThatAreNoNumberOrDateAreRefusedByRow) {
    TovrelRanges bills;
    bills.billFrom = "12a";
    try {
        BuildBillSelection("T1", bills);
        FAIL();
    } catch (const RangeTextError& e) {
        EXPECT_NE(std::string(e.what()).find("Bills"), std::string::npos);
    }
    TovrelRanges huge;
    // 1E400 has the form of a number but lies beyond the largest double, about 1.8E308, so it has
    // to be refused as well.
    huge.billTo = "1E400";
    EXPECT_THROW(BuildBillSelection("T1", huge), RangeTextError);
    TovrelRanges dates;
    dates.billDateTo = "soon";
    try {
        BuildBillSelection("T1", dates);
        FAIL();
    } catch (const RangeTextError& e) {
        EXPECT_NE(std::string(e.what()).find("Bill Dates"), std::string::npos);
    }
}

}  // namespace
}  // namespace qm::fixedfile
