// The valid values and conditional rules of an element are the carrier
// table's answer for every claim of the file: the same whether the table is
// held in memory or (a table of another layout) asked row by row, and on
// the second and later claims as on the first.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "element_checks_harness.h"

namespace qm::validation {
namespace {

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;

// Held: the rule tables as the fixtures make them; ByStatement: the same rows
// with the first key column a text column, which no lookup holds.
enum class Layout { Held, ByStatement };

class RuleLookups : public CarrierChecks, public ::testing::WithParamInterface<Layout> {
protected:
    // Makes MC's `table` again from its fixture, its `keyColumn` a text
    // column when the layout asks for it.
    void makeMCTable(const std::string& table, const std::string& keyColumn) {
        if (GetParam() == Layout::Held) return;
        std::ifstream in(checks_testing::kFixtures / "validation/carrier" / (table + ".csv"), std::ios::binary);
        std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string numeric = keyColumn + ":N:6", text = keyColumn + ":C:6";
        ASSERT_EQ(csv.rfind(numeric, 0), 0u);
        csv.replace(0, numeric.size(), text);
        const auto source = tmp.path() / (table + ".csv");
        std::ofstream(source, std::ios::binary) << csv;
        carrierDb("MC").dropTable(table);
        testsupport::makeTableFromCsv(source, data / "carriers/MC", table);
    }
};

TEST_P(RuleLookups, EveryClaimIsCheckedAgainstItsElementsOwnValidValues) {
    makeMCTable("MCVALID", "SEGINDEX");
    // "P" is no longer a payer responsibility code MC accepts: each of MC's
    // claims shows SBR01 with the two codes left; nothing else is refused.
    changeMC("DELETE FROM MCVALID WHERE SEGINDEX = 2500 AND ELEMENT = 1 AND VALUE = 'P=Primary'");
    takeIn(checks_testing::kFixtures / "validation/claims/clean_three_payers.837", 1);
    check();
    const std::size_t mcClaims = rowsStartingWith("MC", "SBR*P").size();
    ASSERT_GE(mcClaims, 2u);
    EXPECT_EQ(shownKeys(), Keys(mcClaims, "V-2500-SBR01"));
    for (const auto& e : dialogs.shown) EXPECT_EQ(e.validValues, (Keys{"S=Secondary", "T=Tertiary"}));
}

TEST_P(RuleLookups, EveryClaimIsJudgedByItsElementsOwnConditionalRules) {
    makeMCTable("MCCONDIT", "SEGINDEX1");
    // Without the range of dates among the accepted qualifiers the second
    // claim breaks the date rule too.
    changeMC("DELETE FROM MCCONDIT WHERE SEGINDEX1 = 5500 AND VALID = 'RD8=Range of Dates'");
    takeInClaims("conditional_rules.837");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-", "C-5500-CLM05-3-"}));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].slots[5], "RD8");
    EXPECT_EQ(dialogs.shown[2].conditValid, (Keys{"D8=Date"}));
}

// Each carrier's errors name the rule as that carrier's own matrix does, the
// second carrier's after the first carrier's matrix is gone.
class MatrixTexts : public CarrierChecks {};

TEST_F(MatrixTexts, ErrorsNameTheRuleOfTheirCarriersOwnMatrix) {
    changeMC("DELETE FROM MCVALID WHERE SEGINDEX = 2500 AND ELEMENT = 1 AND VALUE = 'P=Primary'");
    carrierDb("BS").exec("DELETE FROM BSVALID WHERE SEGINDEX = 2500 AND ELEMENT = 1 AND VALUE = 'P=Primary'");
    changeMC("UPDATE MCMATRIX SET NAME = 'Payer Sequence (MC)', TYPE = 'ZZ' WHERE ELEMENT_ID = 'SBR01'");
    carrierDb("BS").exec("UPDATE BSMATRIX SET NAME = 'Payer Sequence (BS)' WHERE ELEMENT_ID = 'SBR01'");
    takeIn(checks_testing::kFixtures / "validation/claims/clean_three_payers.837", 1);
    check();
    std::vector<std::string> named;
    for (const auto& e : dialogs.shown) named.push_back(e.carrier + ":" + e.slots[6] + ":" + e.slots[10]);
    const std::size_t mc = rowsStartingWith("MC", "SBR*P").size(), bs = rowsStartingWith("BS", "SBR*P").size();
    ASSERT_GE(bs, 1u);
    Keys expected(mc, "MC:Payer Sequence (MC):ZZ");
    expected.insert(expected.end(), bs, "BS:Payer Sequence (BS):");
    EXPECT_EQ(named, expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RuleLookups, ::testing::Values(Layout::Held, Layout::ByStatement),
                         [](const auto& info) { return info.param == Layout::Held ? "Held" : "ByStatement"; });

}  // namespace
}  // namespace qm::validation
