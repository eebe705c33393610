/*
 * Holds the date, amount and format rules to their answers at two levels. The first half calls the
 * rule functions directly with texts from case tables and compares both the error code and the
 * value handed back, since a rule may rewrite what it is given. The second half runs the rules in
 * the walk: each test takes in a claim file, alters the carrier's tables, scripts any replies and
 * then calls check(). The errors shown, and in some tests the rows left in the work table, are
 * compared afterwards.
 */
#include "validation/format_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "element_checks_harness.h"

namespace qm::validation {
namespace {

// A fixed day keeps the cases independent of the clock. The day itself passes and later ones give
// "N-", so the comparison is strict.
constexpr const char* kToday = "20261213";

// The value afterwards differs from the one given in just the two accepted slashed dates; a
// refused value must come back untouched.
struct DateCase {
    const char* value;
    const char* code;      // expected error code, "" for none
    const char* becomes;   // the value afterwards
};

class DateRule : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateRule, CodeAndValue) {
    const DateCase& c = GetParam();
    const RuleVerdict v = CheckX12DateRule(c.value, kToday);
    EXPECT_EQ(v.code, c.code);
    EXPECT_EQ(v.value, c.becomes);
}

// The length picks the branch: 8 is one date, 16 two dates run together, 17 two dates around a
// skipped ninth character, 10 a slashed date. "{BLANK}" has seven characters and so ends in "F-"
// with the other lengths. In "2027010120261101" the range also runs backwards, which alone would
// give "D-"; the expected "N-" pins the order of the tests.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateRule,
    ::testing::Values(
        // one date
        DateCase{"20261213", "", "20261213"},            // today
        DateCase{"20250101", "", "20250101"},            // earlier
        DateCase{"20271231", "N-", "20271231"},          // last day of a year ahead
        DateCase{"20260230", "D-", "20260230"},          // 30th of February
        DateCase{"20261301", "D-", "20261301"},          // month 13
        DateCase{"2026120A", "D-", "2026120A"},          // not all digits
        // ranges of sixteen and seventeen characters
        DateCase{"2026110120261115", "", "2026110120261115"},
        DateCase{"2026111520261101", "D-", "2026111520261101"},  // ends before it starts
        DateCase{"20261101-20261115", "", "20261101-20261115"},
        DateCase{"20261101X20261115", "", "20261101X20261115"},  // any separator
        DateCase{"20261115-20261101", "D-", "20261115-20261101"},
        DateCase{"2026023020261101", "D-", "2026023020261101"},  // first not a date
        DateCase{"2027010120261101", "N-", "2027010120261101"},  // first ahead, before the order test
        DateCase{"2026110120261301", "D-", "2026110120261301"},  // second not a date
        DateCase{"2026110120271101", "N-", "2026110120271101"},  // second ahead
        // slashed dates are rewritten, never tested against today
        DateCase{"12/01/2026", "", "20261201"},
        DateCase{"12/31/2030", "", "20301231"},
        DateCase{"1/05/2026", "F-", "1/05/2026"},         // nine characters
        DateCase{"13/45/2026", "F-", "13/45/2026"},       // ten characters, no date
        // blank and other lengths
        DateCase{"{BLANK}", "F-", "{BLANK}"},
        DateCase{"", "F-", ""},
        DateCase{"261201", "F-", "261201"}));

// 2024 is a leap year and 2023 is not, day 00 is refused, and seven digits are too few. Today's
// date changes from run to run, so its length is what can be checked.
TEST(X12Date, CalendarDays) {
    EXPECT_TRUE(IsValidX12Date("20240229"));
    EXPECT_FALSE(IsValidX12Date("20230229"));
    EXPECT_FALSE(IsValidX12Date("20261200"));
    EXPECT_FALSE(IsValidX12Date("2026121"));
    EXPECT_EQ(TodayCCYYMMDD().size(), 8u);
}

// The rule compares text, not numbers: "0.0", "00" and "-0" are zero as well, yet they pass.
TEST(AmountRule, OnlyTheThreeZeroTextsFail) {
    for (const char* zero : {"0", "0.00", ".00"}) EXPECT_EQ(CheckAmountRule(zero), "F-") << zero;
    for (const char* fine : {"0.0", "00", "{BLANK}", "", "12.50", "-0"}) EXPECT_EQ(CheckAmountRule(fine), "") << fine;
}

struct FormatCase {
    const char* value;
    const char* format;
    // Empty when the rule has no size, which RJ cannot work without.
    std::optional<long long> size;
    const char* code;
    const char* becomes;
};

class FormatRule : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatRule, CodeAndValue) {
    const FormatCase& c = GetParam();
    const RuleVerdict v = ApplyFormatRule(c.value, c.format, c.size);
    EXPECT_EQ(v.code, c.code);
    EXPECT_EQ(v.value, c.becomes);
}

// UN drops zeros at the end of a fraction, then a bare point, so "12.00" becomes "12" while "100"
// stays. RJ keeps the last `size` characters and does not pad a shorter value. In a pattern N
// takes a digit, A a letter of either case, X either of them, and "-" also a blank or a slash. The
// length must match too. "ab1C9" fails AAXNN because its fourth character, C, meets an N; AAXAN
// accepts it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatRule,
    ::testing::Values(
        // clean-ups
        FormatCase{"(555) 010-0199", "RNNC", 10, "", "5550100199"},
        FormatCase{"ab-12 c", "RNANC", 10, "", "AB12C"},
        FormatCase{"12.50", "UN", 10, "", "12.5"},
        FormatCase{"12.00", "UN", 10, "", "12"},
        FormatCase{"100", "UN", 10, "", "100"},
        FormatCase{"10.0", "UN", 10, "", "10"},
        FormatCase{"0012345", "RJ", 5, "", "12345"},
        FormatCase{"123", "RJ", 5, "", "123"},
        // patterns
        FormatCase{"12345", "NNNNN", 5, "", "12345"},
        FormatCase{"1234", "NNNNN", 5, "F-", "1234"},
        FormatCase{"1234A", "NNNNN", 5, "F-", "1234A"},
        FormatCase{"ab1C9", "AAXNN", 5, "F-", "ab1C9"},
        FormatCase{"ab1C9", "AAXAN", 5, "", "ab1C9"},
        FormatCase{"7", "N", 1, "", "7"},
        FormatCase{"12", "N", 2, "F-", "12"},
        FormatCase{"Q", "A", 1, "", "Q"},
        FormatCase{"123456789", "NNN-NN-NNNN", 11, "F-", "123456789"},
        FormatCase{"123-45-6789", "NNN-NN-NNNN", 11, "", "123-45-6789"},
        FormatCase{"123 45/6789", "NNN-NN-NNNN", 11, "", "123 45/6789"},
        FormatCase{"1a", "XX", 2, "", "1a"},
        FormatCase{"1-", "XX", 2, "F-", "1-"},
        // codes are exact; anything else leaves the value alone
        FormatCase{"12.50", "un", 10, "", "12.50"},
        FormatCase{"ab-12", "rnanc", 10, "", "ab-12"},
        FormatCase{"whatever", "ZIP", 10, "", "whatever"}));

// A missing size is a fault in the rule and not in the claim's value, so it throws instead of
// returning an error code.
TEST(FormatRule, RJWithoutSizeIsAnErrorOfTheRule) {
    EXPECT_THROW(ApplyFormatRule("12345", "RJ", std::nullopt), std::invalid_argument);
}

TEST(DatedFormat, CodeUntilItsDateIsReached) {
    DatesReached reached{};
    // The index is the digit of the code itself, not one less: this entry empties F2 and leaves F1
    // standing.
    reached[2] = true;
    EXPECT_EQ(ResolveDatedFormat("F1", reached), "F1");
    EXPECT_EQ(ResolveDatedFormat("F2", reached), "");
    EXPECT_EQ(ResolveDatedFormat("F5", reached), "F5");
    EXPECT_EQ(ResolveDatedFormat("F6", reached), "");
    EXPECT_EQ(ResolveDatedFormat("f1", reached), "");
    EXPECT_EQ(ResolveDatedFormat("", reached), "");
    EXPECT_EQ(ResolveDatedFormat("D8", reached), "");
}

// ---------------------------------------------------------------------------
// The rules in the walk
// ---------------------------------------------------------------------------

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;

class FormatChecks : public CarrierChecks {};

TEST_F(FormatChecks, DatesAmountsAndFormatsOfAClaimFile) {
    takeInClaims("formats_and_dates.837");
    // The contact comes from the file here: the telephone is cleaned up by
    // its format, the name is not replaced by the carrier's.
    changeMC("UPDATE MCMATRIX SET TYPE = '', FORMAT = 'RNNC' WHERE SEGINDEX = 600 AND ELEMENT = 4");
    setCarrierColumn("CONTACT_NM", std::string());
    check();
    // A key is the error code, the SEGINDEX and the element. The last two differ in their code
    // alone, so both the order and the code matter here.
    EXPECT_EQ(shownKeys(), (Keys{"F-2900-N403", "F-5500-CLM02", "D-5800-DTP03", "F-16200-SV102", "N-17200-DTP03",
                                 "D-17200-DTP03"}));
    for (const auto& e : dialogs.shown) EXPECT_FALSE(e.conditional);
    // Slot 4 holds the refused value. This range ends a day before it starts, hence the "D-".
    EXPECT_EQ(dialogs.shown[5].slots[4], "20261206-20261205");
    // Slot 10 carries the TYPE of the element's matrix row.
    EXPECT_EQ(dialogs.shown[1].slots[10], "AM");
    EXPECT_EQ(dialogs.shown[2].slots[10], "D8");
    // The clean-ups changed the file silently.
    EXPECT_EQ(rowsStartingWith("MC", "PER*"), (Keys{"PER*IC*TERRY BILLER*TE*5555550100~"}));
    // The refused 0.00 was not corrected and stays in the row, while the quantity 2.5 beside it
    // raised no error.
    EXPECT_EQ(rowsStartingWith("MC", "SV1*HC:99213*0.00"), (Keys{"SV1*HC:99213*0.00*UN*2.5***1~"}));
}

TEST_F(FormatChecks, ASlashedDateGivenAsCorrectionIsRewrittenOnRecheck) {
    takeInClaims("formats_and_dates.837");
    setRecheckValues(1);
    reply("{Ignore}");
    reply("{Ignore}");
    // Replies are used up in the order the errors are shown, so this third one answers
    // D-5800-DTP03.
    reply("11/20/2026");
    check();
    EXPECT_EQ(shownKeys(),
              (Keys{"F-2900-N403", "F-5500-CLM02", "D-5800-DTP03", "F-16200-SV102", "N-17200-DTP03", "D-17200-DTP03"}));
    // The slashed text would still stand here had the correction not gone through the date rule
    // again.
    EXPECT_EQ(rowsStartingWith("MC", "DTP*431"), (Keys{"DTP*431*D8*20261120~"}));
}

TEST_F(FormatChecks, ARowWithADatedFormatCodeGetsNoFormatRule) {
    takeInClaims("formats_and_dates.837");
    changeMC("UPDATE MCMATRIX SET TYPE = 'F1' WHERE SEGINDEX = 2900 AND ELEMENT = 3");
    setCarrierColumn("DATE1", std::string("20200101"));
    check();
    // N403 is element 3 of segment 2900 and leads the list in the tests above; with its format
    // rule gone, CLM02 comes first.
    EXPECT_EQ(shownKeys().front(), "F-5500-CLM02");
}

TEST_F(FormatChecks, AnEmptyDateIsAnImproperFormatWhateverItsUsage) {
    takeInClaims("usage_and_values.837");
    changeMC("UPDATE MCMATRIX SET REQ = 'O' WHERE SEGINDEX = 5800 AND ELEMENT = 3");
    // The segment now ends after its second element, so DTP03 is absent. This has to follow
    // takeInClaims, which fills the table being updated.
    changeMC("UPDATE MCANSI SET RAWDATA = 'DTP*431*D8~' WHERE SEGINDEX = 5800");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"V-2500-SBR01", "V-2500-SBR09", "M-2700-NM103", "F-5800-DTP03"}));
    EXPECT_EQ(dialogs.shown[3].slots[4], "{BLANK}");
}

}  // namespace
}  // namespace qm::validation
