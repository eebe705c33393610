#include "validation/conditional_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "element_checks_harness.h"

namespace qm::validation {
namespace {

ConditionalRule rule(std::optional<std::string> reqBy, std::optional<std::string> valid, long segIndex2 = 16200,
                     long element2 = 3) {
    ConditionalRule r;
    r.REQ_BY = std::move(reqBy);
    r.Valid = std::move(valid);
    r.SEGINDEX2 = segIndex2;
    r.ELEMENT2 = element2;
    return r;
}

TEST(ConditionalRules, TheTriggerRowIsTheFirstWhoseREQ_BYEqualsExactly) {
    const std::vector<ConditionalRule> rows = {rule(std::nullopt, "X"), rule("Y", "A", 100), rule("N", "B", 200),
                                               rule("Y", "C", 300)};
    EXPECT_EQ(FindTriggerRow(rows, "Y"), 1u);
    EXPECT_EQ(FindTriggerRow(rows, "N"), 2u);
    EXPECT_EQ(FindTriggerRow(rows, "y"), std::nullopt);   // case counts
    EXPECT_EQ(FindTriggerRow(rows, " Y"), std::nullopt);  // so do blanks
    EXPECT_EQ(FindTriggerRow(rows, ""), std::nullopt);    // a blank REQ_BY never equals
    EXPECT_EQ(FindTriggerRow({}, "Y"), std::nullopt);
}

TEST(ConditionalRules, TheFirstRowDecidesTheForm) {
    EXPECT_EQ(FormOf({rule("Y", "{NotBlank}")}), ConditionalForm::FilledElement);
    EXPECT_EQ(FormOf({rule("Y", "{Not Blank}"), rule("Y", "P")}), ConditionalForm::FilledElement);
    EXPECT_EQ(FormOf({rule("Y", "P"), rule("Y", "{NotBlank}")}), ConditionalForm::ValueList);
    EXPECT_EQ(FormOf({rule("Y", "{notblank}")}), ConditionalForm::ValueList);
    EXPECT_EQ(FormOf({rule("Y", std::nullopt)}), ConditionalForm::ValueList);
}

struct JudgeCase {
    std::vector<std::optional<std::string>> valid;  // one rule row each
    const char* second;
    bool broken;
    std::size_t current;  // the row current when broken
};

class JudgeSecond : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeSecond, BrokenAndCurrentRow) {
    const JudgeCase& c = GetParam();
    std::vector<ConditionalRule> rows;
    for (const auto& v : c.valid) rows.push_back(rule("Y", v));
    const ConditionalVerdict v = JudgeSecondValue(rows, c.second);
    EXPECT_EQ(v.broken, c.broken);
    if (c.broken) {
        EXPECT_EQ(v.currentRow, c.current);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeSecond,
    ::testing::Values(
        // filled-element form: the first row
        JudgeCase{{"{NotBlank}"}, "{BLANK}", true, 0}, JudgeCase{{"{NotBlank}"}, "", true, 0},
        JudgeCase{{"{Not Blank}", "P"}, "{BLANK}", true, 0}, JudgeCase{{"{NotBlank}"}, "X", false, 0},
        // value-list form: any row's accepted text, exactly; the last row current
        JudgeCase{{"P=Primary", "S"}, "P", false, 0}, JudgeCase{{"P=Primary", "S"}, "S", false, 0},
        JudgeCase{{"P=Primary", "S"}, "p", true, 1}, JudgeCase{{"P=Primary", "S"}, " P", true, 1},
        JudgeCase{{"P=Primary", "S"}, "Primary", true, 1},
        JudgeCase{{"P = Primary"}, "P", false, 0},
        // empty rows are passed over; with no value at all the rule always breaks
        JudgeCase{{std::nullopt, "S", ""}, "S", false, 0}, JudgeCase{{std::nullopt, ""}, "", true, 1},
        JudgeCase{{std::nullopt, ""}, "{BLANK}", true, 1},
        // only a row reading {BLANK} accepts an empty element; a later {NotBlank} is text
        JudgeCase{{"P", "{BLANK}"}, "{BLANK}", false, 0}, JudgeCase{{"P", "{NotBlank}"}, "{NotBlank}", false, 0},
        JudgeCase{{"P", "{NotBlank}"}, "X", true, 1}));

// ---------------------------------------------------------------------------
// The rules in the walk
// ---------------------------------------------------------------------------

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;

class ConditionalChecks : public CarrierChecks {};

TEST_F(ConditionalChecks, BrokenRulesOfAClaimFile) {
    takeInClaims("conditional_rules.837");
    check();
    // The first claim breaks both rules (an original claim whose first
    // service is dated "DT"; an assigned claim whose referring provider has no
    // identifier); the second claim is not assigned and gives a date range.
    ASSERT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-"}));
    const auto& list = dialogs.shown[0];
    EXPECT_TRUE(list.conditional);
    EXPECT_EQ(list.slots[4], "1");
    EXPECT_EQ(list.slots[5], "DT");
    EXPECT_EQ(list.slots[7], "Date Time Period Format Qualifier");
    EXPECT_EQ(list.slots[14], "17200");
    EXPECT_EQ(list.slots[16], "2");
    EXPECT_EQ(list.slots[18], "0");
    EXPECT_EQ(list.conditValid, (Keys{"D8=Date", "RD8=Range of Dates"}));
    EXPECT_EQ(list.conditCurrent, 1u);  // value-list form: the last row

    const auto& filled = dialogs.shown[1];
    EXPECT_TRUE(filled.conditional);
    EXPECT_EQ(filled.slots[4], "A");
    EXPECT_EQ(filled.slots[5], "{BLANK}");
    EXPECT_EQ(filled.slots[7], "Referring Provider Identifier");
    EXPECT_EQ(filled.slots[14], "10600");
    EXPECT_EQ(filled.slots[16], "9");
    EXPECT_EQ(filled.conditCurrent, 0u);  // filled-element form: the first row
}

TEST_F(ConditionalChecks, TheRecordFieldTextsFollowTheRuleKey) {
    takeInClaims("conditional_rules.837");
    changeMC("UPDATE MCCONDIT SET REC_FLD1 = 'FA0', REC_FLD2 = '21' WHERE SEGINDEX1 = 5500 AND ELEMENT1 = 7");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07FA0-21"}));
}

// The put of a second element's correction cuts it to the Size of the rule
// being applied (CLM05-3, one character); these tests give that rule room.
TEST_F(ConditionalChecks, ACorrectionOfTheSecondElementGoesIntoItsSegment) {
    takeInClaims("conditional_rules.837");
    changeMC("UPDATE MCMATRIX SET SIZE = 2 WHERE ELEMENT_ID = 'CLM05-3'");
    reply("D8", "TWO");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-"}));
    EXPECT_EQ(rowsStartingWith("MC", "DTP*472"), (Keys{"DTP*472*D8*20261201~", "DTP*472*RD8*20261201-20261202~"}));
    EXPECT_EQ(rowsStartingWith("MC", "CLM*CH4301"), (Keys{"CLM*CH4301*100***11::1*Y*A*Y*Y*C~"}));
}

TEST_F(ConditionalChecks, ARecheckJudgesTheCorrectedSecondElement) {
    // The correction is put only when the row's checks end; the re-check
    // judges it all the same, so the dialog does not come back with the old value.
    takeInClaims("conditional_rules.837");
    changeMC("UPDATE MCMATRIX SET SIZE = 2 WHERE ELEMENT_ID = 'CLM05-3'");
    setRecheckValues(1);
    reply("d8", "TWO");  // written upper-case, judged as written
    check();
    EXPECT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-"}));
    EXPECT_EQ(rowsStartingWith("MC", "DTP*472*D8"), (Keys{"DTP*472*D8*20261201~"}));
}

TEST_F(ConditionalChecks, ACorrectionOfTheFirstElementGoesIntoTheElementUnderTest) {
    takeInClaims("conditional_rules.837");
    reply("{Ignore}");
    reply("C", "ONE");
    check();
    EXPECT_EQ(rowsStartingWith("MC", "CLM*CH4301"), (Keys{"CLM*CH4301*100***11::1*Y*C*Y*Y*C~"}));
}

TEST_F(ConditionalChecks, ASecondSegmentAbsentFromTheClaimRaisesNothing) {
    takeInClaims("conditional_rules.837");
    changeMC("DELETE FROM MCANSI WHERE SEGINDEX = 10600");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-"}));
}

}  // namespace
}  // namespace qm::validation
