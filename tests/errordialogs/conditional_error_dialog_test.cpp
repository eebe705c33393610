// The conditional error dialog without its window: the conditional and the
// cross-check mode, which entry the OK action applies, and the log row of
// every answer.
#include <gtest/gtest.h>

#include "errordialogs/conditional_error_dialog.h"
#include "errordialogs/dialog_fixture.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;

// The left column feeds the description, the right column the accepted values. A missing cell adds
// nothing, while the empty text in the third row ends the accepted list, so "Z" behind it is not
// listed and the test expects just "X" and "P=Primary".
std::vector<ConditionalRuleLine> ruleRows() {
    return {{"A", "X"}, {std::nullopt, "P=Primary"}, {"B", ""}, {std::nullopt, "Z"}};
}

// The claim number goes into slot 9: "1" finds a claim of the fixture tables, and "" stands for an
// error that belongs to no claim. Slot 3, the key for the second entry's explanation, stays empty
// on purpose.
void describeConditional(DialogFixture& f, const std::string& claim = "1") {
    f.describe({{1, "C-2300-CLM05-1-A-B"}, {2, "2500-NM103"}, {4, "11"}, {5, ""}, {6, "Place of Service"},
                {7, "Facility Code Qualifier"}, {9, claim}});
}

TEST(ConditionalLoad, ConditionalMode) {
    DialogFixture f;
    describeConditional(f);
    // Conditional mode gets the rule rows and an empty code list; the cross-check test passes them
    // the other way round, and its error code begins with X instead of C.
    ConditionalErrorDialog dialog(f.env(), ruleRows(), {});
    dialog.load();
    const ConditionalErrorView& v = dialog.view();
    EXPECT_EQ(v.patientName, "SMITH, JOHN");
    EXPECT_EQ(v.provider, "DR JONES");
    // The plain dialog shows account "1234" and invoice "567 " of this claim apart. Here the two
    // are joined by a hyphen and the trailing blank is gone.
    EXPECT_EQ(v.account, "1234-567");
    EXPECT_EQ(v.errorCode, "C-2300-CLM05-1-A-B");
    EXPECT_EQ(v.description, (std::vector<std::string>{"A", "B"}));
    // Slot 2 holds the key 2500-NM103 and the fixture sets the carrier to MC, so the carrier's own
    // row for that key answers.
    EXPECT_EQ(v.entryOneLines, std::vector<std::string>{"Medicare text for the last name"});
    // Slot 3 is empty: only a catch-all row can answer.
    EXPECT_EQ(v.entryTwoLines, std::vector<std::string>{"Every carrier catch-all text"});
    EXPECT_EQ(v.acceptedValues, (std::vector<std::string>{"X", "P=Primary"}));
    EXPECT_EQ(v.entryOneName, "Place of Service");
    EXPECT_EQ(v.entryTwoName, "Facility Code Qualifier");
    EXPECT_EQ(v.currentValueOne, "11");
    EXPECT_EQ(v.currentValueTwo, "");
    EXPECT_EQ(v.tabTwoCaption, "Change Entry 1");
    EXPECT_TRUE(v.excludeEnabled);

    // Without any message row: the blank-field line.
    f.dataDb->exec("DELETE FROM ANSIMSGS");
    // A row with both cells missing adds neither a description line nor an accepted value, so both
    // lists stay empty instead of holding blank lines.
    ConditionalErrorDialog bare(f.env(), {{std::nullopt, std::nullopt}}, {});
    bare.load();
    EXPECT_TRUE(bare.view().description.empty());
    EXPECT_TRUE(bare.view().acceptedValues.empty());
    EXPECT_EQ(bare.view().entryTwoLines, std::vector<std::string>{"This Field May Not Be Blank"});
}

TEST(ConditionalLoad, CrossCheckMode) {
    DialogFixture f;
    f.describe({{1, "X-16200-SV101-2"}, {4, "99213"}, {5, "7840"}, {6, "Procedure"},
                {7, "Diagnosis Code 3"}, {9, "2"}});
    // The empty third code ends the list just as an empty cell does in conditional mode: "4019"
    // and "25000" are offered, and "V700" behind the gap is not.
    ConditionalErrorDialog dialog(f.env(), {}, {"4019", "25000", "", "V700"});
    dialog.load();
    const ConditionalErrorView& v = dialog.view();
    // The load lengthens the name in the shared slot itself, not just in the view, so whatever
    // reads slot 6 afterwards gets "Procedure CPT Code" too.
    EXPECT_EQ(f.shared.ErrorDescriptor[6], "Procedure CPT Code");
    EXPECT_EQ(v.entryOneName, "Procedure CPT Code");
    EXPECT_EQ(v.entryTwoName, "Diagnosis Code 3");
    EXPECT_EQ(v.tabTwoCaption, "Change CPT Code");
    EXPECT_EQ(v.tabThreeCaption, "Select ICD9 Code");
    EXPECT_EQ(v.acceptedValues, (std::vector<std::string>{"4019", "25000"}));
    // The size is asserted, not just expected, because the next lines read the first and the
    // fourth line and must not index into a shorter list.
    ASSERT_EQ(v.description.size(), 7u);
    EXPECT_EQ(v.description.front(), "YOUR ICD9 CODE IS NOT A VALID ICD9 CODE FOR THIS CPT CODE!");
    EXPECT_EQ(v.description[3], "you if we find a CPT code on that list and did not find a ");
    EXPECT_EQ(v.entryOneLines.size(), 3u);
    EXPECT_EQ(v.entryTwoLines.front(), "If you wish to change your ICD9 code, you may select a VALID ICD9 ");
    EXPECT_EQ(v.currentValueOne, "99213");
    EXPECT_EQ(v.currentValueTwo, "7840");
    // Claim 2 has an account with leading zeros, which must survive as text, and no second part to
    // join with a hyphen.
    EXPECT_EQ(v.account, "00789");
    EXPECT_EQ(v.provider, "");
}

// The order of the edit calls decides between the two entries, not which of them holds text. With
// "22" and "X" both filled in, edits 1 then 2 apply "X", and 2 then 1 apply "22". Text in entry
// two is also taken when no edit was announced, provided entry one is empty.
TEST(ConditionalOk, TheEntryEditedLastIsApplied) {
    struct Case {
        const char* name;
        std::vector<char> edits;  // '1' entry one edited, '2' entry two picked
        std::string one, two;
        // The return value of ok: false means the dialog stays open, and then neither slot 19 nor
        // the log may change.
        bool ends;
        // Slot 19 tells the caller which of the two entries the decision belongs to, as ONE or
        // TWO.
        std::string decision, slot19, action;
    };
    const Case cases[] = {
        {"entry one", {'1'}, "22", "", true, "22", "ONE",
         "The value for Place of Service was changed from 11 to 22"},
        {"one then two", {'1', '2'}, "22", "X", true, "X", "TWO",
         "The value for Facility Code Qualifier was changed from  to X"},
        {"two then one", {'2', '1'}, "22", "X", true, "22", "ONE",
         "The value for Place of Service was changed from 11 to 22"},
        {"value with description", {'2'}, "", "P=Primary", true, "P", "TWO",
         "The value for Facility Code Qualifier was changed from  to P"},
        {"typed into entry two", {}, "", " Q ", true, " Q ", "TWO",
         "The value for Facility Code Qualifier was changed from  to  Q"},  // the field drops trailing blanks
        {"entry one emptied", {'1'}, "", "X", false, "{Ignore}", "", ""},
        {"nothing edited", {}, "", "", false, "{Ignore}", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        describeConditional(f);
        f.shared.ErrorDecision = "{Ignore}";  // the previous error's reply
        ConditionalErrorDialog dialog(f.env(), ruleRows(), {});
        dialog.load();
        // Edits are replayed after the load and before ok, in the order given, because the last
        // call wins.
        for (char e : c.edits)
            e == '1' ? dialog.entryOneEdited() : dialog.entryTwoPicked();
        // Both texts are passed every time and ok picks one. "P=Primary" is cut at the equals sign
        // to "P", while " Q " has none and keeps its blanks. An emptied entry one is refused even
        // though entry two holds "X".
        EXPECT_EQ(dialog.ok(c.one, c.two), c.ends);
        EXPECT_EQ(f.shared.ErrorDecision, c.decision);
        EXPECT_EQ(f.shared.ErrorDescriptor[19], c.slot19);
        const db::RowSet rows = f.errorRows();
        if (!c.ends) {
            EXPECT_TRUE(rows.rows.empty());
            continue;
        }
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(DialogFixture::text(rows, 0, "ACTION"), c.action);
        EXPECT_EQ(DialogFixture::text(rows, 0, "R_CODE"), "C-2300-CLM05-1-A-B");
        // Both values in error are named, so the Error report's reason line is never empty.
        EXPECT_EQ(DialogFixture::text(rows, 0, "REASON"), "Place of Service was 11, Facility Code Qualifier was");
        EXPECT_EQ(DialogFixture::text(rows, 0, "PTNAME"), "SMITH, JOHN");
        EXPECT_EQ(DialogFixture::text(rows, 0, "CHARTNO"), "1234-567");
        EXPECT_EQ(DialogFixture::text(rows, 0, "PROVIDER"), "DR JONES");
        // The charge comes from the claim row. 75.5 has an exact binary form, so comparing without
        // a tolerance holds.
        EXPECT_EQ(DialogFixture::number(rows, 0, "CHARGE"), 75.5);
    }
}

TEST(ConditionalActions, EachAnswerLogsOneRow) {
    struct Case {
        // A pointer to member lets one loop run the three actions, which share a signature and
        // differ in the reply and the log text.
        void (ConditionalErrorDialog::*action)();
        const char* decision;
        const char* action_text;
    };
    const Case cases[] = {
        {&ConditionalErrorDialog::exclude, "{Exclude}", "This claim was EXCLUDED from the batch"},
        {&ConditionalErrorDialog::ignore, "{Ignore}", "This error was IGNORED"},
        {&ConditionalErrorDialog::stop, "{Stop}", "The user chose to STOP checking for errors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decision);
        DialogFixture f;
        // Without a claim number the view must say "Not Applicable", while the log row holds nulls
        // and a zero charge.
        describeConditional(f, "");
        ConditionalErrorDialog dialog(f.env(), ruleRows(), {});
        dialog.load();
        // The flag in the view only says whether the choice is offered. Calling exclude directly
        // still gives its reply and writes its row.
        EXPECT_FALSE(dialog.view().excludeEnabled);
        EXPECT_EQ(dialog.view().patientName, "Not Applicable");
        EXPECT_EQ(dialog.view().account, "Not Applicable");
        (dialog.*c.action)();
        EXPECT_EQ(f.shared.ErrorDecision, c.decision);
        const db::RowSet rows = f.errorRows();
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(DialogFixture::text(rows, 0, "ACTION"), c.action_text);
        EXPECT_EQ(DialogFixture::text(rows, 0, "REASON"), "Place of Service was 11, Facility Code Qualifier was");
        // The placeholder shown on screen must not reach the table: the column is null, which the
        // fixture's reader reports as "<null>".
        EXPECT_EQ(DialogFixture::text(rows, 0, "PTNAME"), "<null>");
        EXPECT_EQ(DialogFixture::number(rows, 0, "CHARGE"), 0.0);
        EXPECT_EQ(DialogFixture::text(rows, 0, "CHARTNO"), "<null>");
    }
}

TEST(ConditionalActions, CloseBoxGivesIgnoreAndStoresNothing) {
    DialogFixture f;
    describeConditional(f);
    f.shared.ErrorDecision = "{Exclude}";  // the previous error's reply
    f.shared.ErrorDescriptor[19] = "";
    ConditionalErrorDialog dialog(f.env(), ruleRows(), {});
    dialog.load();
    // An edit is pending when the box is closed, which shows that closing drops it: no decision is
    // taken from it, slot 19 stays empty and no row is logged.
    dialog.entryOneEdited();
    dialog.closedWithoutAnswer();
    EXPECT_EQ(f.shared.ErrorDecision, "{Ignore}");
    EXPECT_EQ(f.shared.ErrorDescriptor[19], "");
    // Closing sets {Ignore} but does not count as an answer, unlike the ignore action, which gives
    // the same reply and logs a row.
    EXPECT_FALSE(dialog.answered());
    EXPECT_TRUE(f.errorRows().rows.empty());
}

}  // namespace
}  // namespace qm::errordialogs
