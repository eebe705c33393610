// What the plain error dialog shows around the data: texts by error kind,
// the current value, dates and the chart number split.
#include <gtest/gtest.h>

#include "errordialogs/found_error_texts.h"

namespace qm::errordialogs {
namespace {

TEST(FoundErrorTexts, ByErrorKind) {
    struct Case {
        const char* code;
        const char* suffix;
        std::optional<std::string> extra;
        std::size_t defaultLines;
    };
    // The letter at the front of the code picks the texts: V-2500-NM103 gets "(Invalid Entry)" and
    // two default lines. A letter without texts of its own, as in Q-1, and an empty code both get
    // an empty suffix, no extra line and one default line.
    const Case cases[] = {
        {"V-2500-NM103", "(Invalid Entry)", std::nullopt, 2},
        {"M-2500-NM103", "(Missing Entry)", std::nullopt, 1},
        {"F-2500-NM103", "(Improper Format)", std::nullopt, 4},
        {"D-2500-DMG02", "(Not A Valid Date)", "This field was not recognized as a valid date", 1},
        {"N-2500-DMG02", "(Future Date)", "The Date cannot be greater than the current date", 4},
        {"I-10000-HI01", "(Invalid ICD9 Code)", "The ICD9 Code was not in the list of Valid ICD9s", 1},
        {"Q-1", "", std::nullopt, 1},
        {"", "", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ErrorKindTexts texts = errorKindTexts(c.code);
        EXPECT_EQ(texts.captionSuffix, c.suffix);
        EXPECT_EQ(texts.extraLine, c.extra);
        EXPECT_EQ(defaultExplanationLines(c.code).size(), c.defaultLines);
    }
    // The prefix alone is enough, so the segment and element behind it play no part in choosing
    // these lines.
    EXPECT_EQ(defaultExplanationLines("M-"), std::vector<std::string>{"This Field May Not Be Blank"});
    // Only the first of the two lines is compared; the blank at its end belongs to the expected
    // text.
    EXPECT_EQ(defaultExplanationLines("V-").front(),
              "The value for this field does not match one of the valid values for this field. ");
}

TEST(FoundErrorTexts, CurrentValueAndDates) {
    EXPECT_EQ(shownCurrentValue(""), "{BLANK}");
    EXPECT_EQ(shownCurrentValue("SMITH"), "SMITH");
    struct Case {
        const char* shown;
        const char* type;
        const char* result;
    };
    // Eight characters with type D or D8 are rewritten, so 20260105 becomes 01/05/2026. Six or
    // sixteen characters, another type, an empty type and {BLANK} come back unchanged.
    const Case cases[] = {
        {"20260105", "D8", "01/05/2026"}, {"20260105", "D", "01/05/2026"}, {"260105", "D8", "260105"},
        {"2026010520260120", "D8", "2026010520260120"}, {"20260105", "D6", "20260105"},
        {"20260105", "", "20260105"}, {"{BLANK}", "D8", "{BLANK}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " " + c.type);
        EXPECT_EQ(shownDateValue(c.shown, c.type), c.result);
    }
}

TEST(FoundErrorTexts, ChartNumberSplitAtTheLastDash) {
    // The heading is compared whole, so the runs of 11 and 30 blanks count as much as the words.
    const std::string chart = std::string(11, ' ') + "Chart:" + std::string(30, ' ');
    struct Case {
        std::optional<std::string> chartNo;
        bool altaPoint;
        ChartNumberDisplay shown;
    };
    // With 12-34-9 the account is 12-34 and the invoice is 9 with a blank added behind it. Without
    // a dash the invoice is hidden and the account widens from 1095 to 3015 twips.
    const Case cases[] = {
        {"1234-567", false, {chart + "Billing:", "1234", 1095, true, "567 "}},
        {"1234-567", true, {chart + "Invoice:", "1234", 1095, true, "567 "}},
        {"12-34-9", false, {chart + "Billing:", "12-34", 1095, true, "9 "}},
        {"00789", false, {" Account:", "00789", 3015, false, ""}},
        {std::nullopt, false, {"Chart  & Bill #:", "Not Applicable", 975, false, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chartNo.value_or("<null>"));
        const ChartNumberDisplay d = chartNumberDisplay(c.chartNo, c.altaPoint);
        EXPECT_EQ(d.heading, c.shown.heading);
        EXPECT_EQ(d.account, c.shown.account);
        EXPECT_EQ(d.accountWidthTwips, c.shown.accountWidthTwips);
        EXPECT_EQ(d.invoiceVisible, c.shown.invoiceVisible);
        EXPECT_EQ(d.invoice, c.shown.invoice);
    }
}

}  // namespace
}  // namespace qm::errordialogs
