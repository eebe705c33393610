// The plain error dialog without its window: its load, its timers and its
// four actions, on real tables.
#include <gtest/gtest.h>

#include "errordialogs/dialog_fixture.h"
#include "errordialogs/found_error_dialog.h"
#include "errordialogs/rendering_provider_memory.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;
using Ok = FoundErrorDialog::OkResult;

// Loop number and element, the same two parts that slot 2 writes as "2500-NM103". The optional
// third part names a carrier setting that supplies the value.
RuleInFocus patientLastName() { return {2500, "NM103"}; }

TEST(FoundErrorLoad, ShowsTheClaimTheFieldAndTheValidValues) {
    DialogFixture f;
    f.shared.ErrorDecision = "{Stop}";  // the last error's reply
    // The letter before the first hyphen in slot 1 is the kind of error and selects the caption's
    // ending: V gives "Invalid Entry" here, D gives "Not A Valid Date" below.
    f.describe({{1, "V-2500-NM103"}, {2, "2500-NM103"}, {4, "SMYTH"}, {6, "Patient Last Name"}, {9, "1"}});
    f.shared.ValidValueList = {"SMITH", "JONES = Other"};
    FoundErrorDialog dialog(f.env(), patientLastName());
    dialog.load();

    const FoundErrorView& v = dialog.view();
    // The load clears the previous reply, so {Stop} from the last error cannot be taken for an
    // answer to this one.
    EXPECT_EQ(f.shared.ErrorDecision, "");
    EXPECT_EQ(v.caption, "We found an error in this claim file...(Invalid Entry)");
    EXPECT_EQ(v.patientName, "SMITH, JOHN");
    EXPECT_EQ(v.provider, "DR JONES");
    EXPECT_EQ(v.chart.account, "1234");
    // The trailing blank of the stored bill number is kept in the plain dialog's view.
    EXPECT_EQ(v.chart.invoice, "567 ");
    EXPECT_EQ(v.errorCode, "V-2500-NM103");
    EXPECT_EQ(v.fieldName, "Patient Last Name");
    EXPECT_EQ(v.currentValue, "SMYTH");
    EXPECT_EQ(v.messages, std::vector<std::string>{"Medicare text for the last name"});
    // A filled list of valid values switches the input from free text to the list; without one, as
    // in the next load test, listInput is false.
    EXPECT_TRUE(v.listInput);
    EXPECT_EQ(v.validValues, f.shared.ValidValueList);
    EXPECT_TRUE(v.excludeEnabled);
    EXPECT_FALSE(v.fixVisible);
    EXPECT_FALSE(v.closesByItself);
    EXPECT_FALSE(dialog.answered());
}

// The current value shows the letters the claim file holds, in the
// window's Windows-1252 text: a UTF-8 "Ü" as "Ü", a letter Windows-1252 has
// not by its code.
TEST(FoundErrorLoad, TheCurrentValueShowsTheClaimFilesLetters) {
    DialogFixture f;
    f.shared.ClaimFileEncoding = "UTF-8";
    // A hex escape in a literal runs on as long as hex digits follow. It ends here because L and U
    // are not hex digits; a letter from A to F would need the literal to be split.
    f.describe({{1, "V-2500-NM103"}, {2, "2500-NM103"}, {4, "M\xC3\x9CLLER \xC5\x81UKASZ"}, {6, "Patient Last Name"},
                {9, "1"}});
    FoundErrorDialog dialog(f.env(), patientLastName());
    dialog.load();
    // C3 9C is code point DC, which Windows-1252 holds as the single byte DC. C5 81 is code point
    // 141 (hex), which has no place there and is written out in brackets.
    EXPECT_EQ(dialog.view().currentValue, "M\xDCLLER [U+0141]UKASZ");
}

TEST(FoundErrorLoad, WithoutClaimOrMessageRows) {
    DialogFixture f;
    // The table stays but is empty, so the lookup finds no row and the dialog's own lines are
    // used. A missing table takes another path, tested further down.
    f.dataDb->exec("DELETE FROM ANSIMSGS");
    f.describe({{1, "D-2300-DTP03"}, {2, "2300-DTP03"}, {6, "Onset Date"}, {10, "D8"}});
    FoundErrorDialog dialog(f.env(), {2300, "DTP03"});
    dialog.load();
    const FoundErrorView& v = dialog.view();
    EXPECT_EQ(v.caption, "We found an error in this claim file...(Not A Valid Date)");
    EXPECT_EQ(v.patientName, "Not Applicable");
    EXPECT_EQ(v.chart.account, "Not Applicable");
    EXPECT_EQ(v.chart.heading, "Chart  & Bill #:");
    EXPECT_EQ(v.provider, "");
    EXPECT_FALSE(v.excludeEnabled);
    // An empty slot 4 is shown as a marker, and the same marker stands for the old value in the
    // log texts.
    EXPECT_EQ(v.currentValue, "{BLANK}");
    // The date error adds a second line of its own; the conditional dialog shows just the first
    // one when it finds no message row.
    EXPECT_EQ(v.messages, (std::vector<std::string>{"This Field May Not Be Blank",
                                                    "This field was not recognized as a valid date"}));
    EXPECT_FALSE(v.listInput);
}

TEST(FoundErrorLoad, AMissingValueThatComesFromTheCarrierIsCorrectedInTheCarrierSetup) {
    // AltaPoint mode, where the message table tells the user to correct the
    // entry in the practice; a submitter value filled from the carrier's own
    // settings is corrected in the carrier's setup instead.
    for (const bool fromCarrier : {true, false}) {
        SCOPED_TRACE(fromCarrier ? "filled from the carrier" : "from the claim");
        DialogFixture f;
        // The practice system is read from the settings and sends the lookup to APMSGS, as in the
        // query tests for "ALTAPOINT".
        f.setting("PMS", reg::Value::string("AltaPoint"));
        // The one row left fits every carrier and key, so it would answer in both passes. Only the
        // rule's third part makes the difference.
        f.dataDb->exec("DELETE FROM APMSGS");
        f.dataDb->exec("INSERT INTO APMSGS (CAR_ABBR, ANSI_IDX, MSGMEMO) VALUES ('--', '--', "
                       "'Correct the entry in AltaPoint.')");
        f.describe({{1, "M-400-NM103"}, {2, "400-NM103"}, {6, "Submitter Last or Organization Name"}});
        // An empty name means that the value does not come from a carrier setting, and the message
        // table is then used as usual.
        FoundErrorDialog dialog(f.env(), {400, "NM103", fromCarrier ? "SUB_LSNM" : ""});
        dialog.load();
        const std::vector<std::string>& shown = dialog.view().messages;
        if (fromCarrier) {
            EXPECT_EQ(shown, carrierValueLines("SUB_LSNM"));
            // Asserted because the next line reads the first element.
            ASSERT_FALSE(shown.empty());
            EXPECT_NE(shown[0].find("SUB_LSNM"), std::string::npos);
            for (const std::string& line : shown)
                EXPECT_EQ(line.find("AltaPoint"), std::string::npos) << line;
            // The setup may be named in any of the lines, so the loop gathers the finding over all
            // of them instead of testing each.
            bool namesTheSetup = false;
            for (const std::string& line : shown)
                namesTheSetup = namesTheSetup || line.find("Carrier Setup") != std::string::npos;
            EXPECT_TRUE(namesTheSetup);
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{"Correct the entry in AltaPoint."});
        }
    }
}

TEST(FoundErrorLoad, MissingMessageTableShowsTheErrorBoxAndGoesOn) {
    DialogFixture f;
    f.dataDb->dropTable("ANSIMSGS");
    f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {6, "Patient Last Name"}, {9, "2"}});
    // Replies are queued before the load because the scripted box answers at once, while the load
    // is still running.
    f.prompter.reply(dlg::UserReply::Ignore);
    FoundErrorDialog dialog(f.env(), patientLastName());
    dialog.load();
    ASSERT_EQ(f.prompter.calls().size(), 1u);
    EXPECT_NE(f.prompter.calls()[0].text.find("in Form_Load"), std::string::npos);
    // Claim data and field name are still filled in although the message lookup failed, so an
    // error there does not cut the load short.
    EXPECT_EQ(dialog.view().patientName, "DOE, JANE");
    EXPECT_EQ(dialog.view().fieldName, "Patient Last Name");
    // After a failed lookup the list stays empty. The "may not be blank" line is for a table that
    // was read and had no matching row.
    EXPECT_TRUE(dialog.view().messages.empty());
}

TEST(FoundErrorTimers, DateShownAndAutomaticExclusion) {
    DialogFixture f;
    f.describe({{1, "F-2300-DTP03"}, {2, "2300-DTP03"}, {4, "20250105"}, {10, "D8"}, {9, "2"}});
    FoundErrorDialog dialog(f.env(), {2300, "DTP03"});
    dialog.load();
    // False means that the window stays open. AutoExclude is not set yet, so the timer does not
    // answer for the user.
    EXPECT_FALSE(dialog.focusTimer());
    // The value is stored as 20250105 and shown as month, day and year; slot 4 keeps the stored
    // form.
    EXPECT_EQ(dialog.view().currentValue, "01/05/2025");

    f.setting("AutoExclude", reg::Value::dword(1));
    // A new dialog is needed after the setting changes, with the same slots, so that AutoExclude
    // is the one difference between the two.
    FoundErrorDialog second(f.env(), {2300, "DTP03"});
    second.load();
    EXPECT_TRUE(second.focusTimer());
    EXPECT_EQ(f.shared.ErrorDecision, "{Exclude}");
    // The exclusion also marks the claim's row in HIST_TMP, besides giving the reply.
    EXPECT_EQ(f.dataDb->queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1").rows.size(), 1u);

    // Without a claim the exclusion still answers, and marks nothing.
    f.describe({{1, "M-2300-DTP03"}, {2, "2300-DTP03"}});
    FoundErrorDialog third(f.env(), {2300, "DTP03"});
    third.load();
    EXPECT_FALSE(third.view().excludeEnabled);
    // The automatic exclusion answers even though the view does not offer Exclude, because without
    // a claim there is merely no row to mark.
    EXPECT_TRUE(third.focusTimer());
    EXPECT_EQ(f.shared.ErrorDecision, "{Exclude}");
}

TEST(FoundErrorLoad, RememberedRenderingProviderAnswersByItself) {
    DialogFixture f;
    rememberRenderingProvider(*f.dataDb, "123456789", "NM103", "WELBY");
    // The remembered value is found by provider ID and element together, so this must be the ID
    // used in the line above.
    f.shared.RenderingProviderID = "123456789";
    // AutoExclude is on as well, yet the reply is the remembered name: the load has already
    // answered before a timer could exclude the claim.
    f.setting("AutoExclude", reg::Value::dword(1));
    f.describe({{1, "M-20900-NM103"}, {2, "20900-NM103"}, {6, "Rendering Provider Last Name"}, {9, "1"}});

    FoundErrorDialog dialog(f.env(), {20900, "NM103"});
    dialog.load();
    EXPECT_TRUE(dialog.view().closesByItself);
    // The load itself gives the reply and writes the log row, so ok must not be called as well for
    // such an error.
    EXPECT_TRUE(dialog.answered());
    EXPECT_EQ(f.shared.ErrorDecision, "WELBY");
    const db::RowSet rows = f.errorRows();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(DialogFixture::text(rows, 0, "ACTION"),
              "The value for Rendering Provider Last Name was changed automatically from {BLANK} to WELBY");
    // "was " and the empty value; the field keeps no trailing blanks.
    EXPECT_EQ(DialogFixture::text(rows, 0, "REASON"), "Rendering Provider Last Name was");
    EXPECT_EQ(DialogFixture::text(rows, 0, "PTNAME"), "SMITH, JOHN");
    EXPECT_EQ(DialogFixture::text(rows, 0, "R_CODE"), "M-20900-NM103");

    // Not for another element, nor in AltaPoint mode.
    FoundErrorDialog firstName(f.env(), {20900, "NM104"});
    firstName.load();
    EXPECT_FALSE(firstName.view().closesByItself);
    f.shared.IsAltaPoint = true;
    FoundErrorDialog altaPoint(f.env(), {20900, "NM103"});
    altaPoint.load();
    EXPECT_FALSE(altaPoint.view().closesByItself);
    // Each load cleared the reply, so the "WELBY" of the first dialog is gone although nobody
    // answered the later ones.
    EXPECT_EQ(f.shared.ErrorDecision, "");
}

struct OkCase {
    const char* name;
    std::vector<std::pair<int, std::string>> slots;
    std::vector<std::string> validValues;
    // In order: the text of the list input, the text of the free input, and whether the write-back
    // box is ticked. Each case fills the input that fits its list of valid values.
    FoundErrorDialog::OkInput input;
    // The replies the message box will give, in order; empty where ok must get by without asking.
    std::vector<dlg::UserReply> replies;
    Ok result;
    std::string decision;
    std::string action;  // "" when no row is written
};

// A text on the list is accepted at once. Otherwise the user is asked: Yes returns ReenterValue
// with nothing logged, while No takes the code, so "13 = Clinic" becomes "13". A typed date is
// converted first, and a bad one returns ReenterDate after its message. Empty free text is
// accepted as a correction to nothing.
TEST(FoundErrorOk, AcceptsAndLogsTheCorrection) {
    const std::vector<std::string> pos{"11 = Office", "12 = Home"};
    const OkCase cases[] = {
        {"list match", {{1, "V-2300-CLM05-1"}, {4, "99"}, {6, "Place of Service"}, {9, "1"}}, pos,
         {"11 = Office", "", false}, {}, Ok::Accepted, "11",
         "The value for Place of Service was changed from 99 to 11"},
        {"list code", {{1, "V-2300-CLM05-1"}, {4, "99"}, {6, "Place of Service"}, {9, "1"}}, pos,
         {"12", "", false}, {}, Ok::Accepted, "12", "The value for Place of Service was changed from 99 to 12"},
        {"re-enter", {{1, "V-2300-CLM05-1"}, {4, "99"}, {6, "Place of Service"}, {9, "1"}}, pos,
         {"13 = Clinic", "", false}, {dlg::UserReply::Yes}, Ok::ReenterValue, "", ""},
        {"keep", {{1, "V-2300-CLM05-1"}, {4, "99"}, {6, "Place of Service"}, {9, "1"}}, pos,
         {"13 = Clinic", "", false}, {dlg::UserReply::No}, Ok::Accepted, "13",
         "The value for Place of Service was changed from 99 to 13"},
        {"date", {{1, "F-2300-DTP03"}, {4, "20250105"}, {6, "Onset Date"}, {10, "D8"}, {9, "2"}}, {},
         {"", "1/6/2026", false}, {}, Ok::Accepted, "20260106",
         "The value for Onset Date was changed from 01/05/2025 to 20260106"},
        {"not a date", {{1, "F-2300-DTP03"}, {4, "20250105"}, {6, "Onset Date"}, {10, "D8"}, {9, "2"}}, {},
         {"", "20261345", false}, {dlg::UserReply::OK}, Ok::ReenterDate, "", ""},
        {"empty free text", {{1, "M-2500-NM103"}, {6, "Patient Last Name"}}, {}, {"", "", false}, {}, Ok::Accepted,
         "", "The value for Patient Last Name was changed from {BLANK} to"},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        f.describe(c.slots);
        // Dropping the two characters of the error kind leaves the lookup key: "V-2300-CLM05-1"
        // becomes "2300-CLM05-1". It has to follow describe, which clears the slots.
        f.shared.ErrorDescriptor[2] = f.shared.ErrorDescriptor[1].substr(2);
        f.shared.ValidValueList = c.validValues;
        for (auto reply : c.replies)
            f.prompter.reply(reply);
        FoundErrorDialog dialog(f.env(), {2300, "X"});
        dialog.load();
        // Run before ok as in the live window. The date case expects the old value in its
        // displayed form, 01/05/2025, in the action text.
        dialog.focusTimer();
        EXPECT_EQ(dialog.ok(c.input), c.result);
        EXPECT_EQ(f.shared.ErrorDecision, c.decision);
        // No reply may be left over, which proves that each expected question was really asked.
        EXPECT_EQ(f.prompter.pending(), 0u);
        const db::RowSet rows = f.errorRows();
        if (c.action.empty()) {
            EXPECT_TRUE(rows.rows.empty());
            // A value sent back for re-entry leaves the dialog unanswered and the reply empty, so
            // the user can try again.
            EXPECT_FALSE(dialog.answered());
            continue;
        }
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(DialogFixture::text(rows, 0, "ACTION"), c.action);
        EXPECT_EQ(DialogFixture::text(rows, 0, "R_CODE"), f.shared.ErrorDescriptor[1]);
        // The reason names the stored value from slot 4, 20250105 in the date case, while the
        // action text quotes the displayed one.
        std::string reason = f.shared.ErrorDescriptor[6] + " was " + f.shared.ErrorDescriptor[4];
        // With an empty slot 4 the text ends in "was " and must lose its blank. The loop cannot
        // run off the front, since "was" is always in it.
        while (reason.back() == ' ')
            reason.pop_back();  // the field keeps no trailing blanks
        EXPECT_EQ(DialogFixture::text(rows, 0, "REASON"), reason);
        EXPECT_TRUE(dialog.answered());
    }
}

TEST(FoundErrorOk, RemembersACorrectedRenderingProvider) {
    DialogFixture f;
    f.shared.RenderingProviderID = "123456789";
    f.describe({{1, "M-20900-NM104"}, {2, "20900-NM104"}, {6, "Rendering Provider First Name"}, {9, "1"}});
    FoundErrorDialog dialog(f.env(), {20900, "NM104"});
    dialog.load();
    EXPECT_EQ(dialog.ok({"", "MARCUS", false}), Ok::Accepted);
    // Accepting the value stores it under provider ID and element, which is what lets the load of
    // a later dialog answer by itself.
    EXPECT_EQ(rememberedRenderingProviderValue(*f.dataDb, "123456789", "NM104"), "MARCUS");
}

struct WriteBackCase {
    const char* name;
    // Empty for an error without a claim: there is then no patient to update, and the write-back
    // is refused with a box before any statement runs.
    std::string slot9;
    std::vector<apdb::ErrorKind> failures;
    std::vector<dlg::UserReply> replies;
    Ok result;
    // Counts attempts, failed ones included, because the recorder notes a command before it
    // throws.
    std::size_t executions;
    std::string action;  // "" when no row is written
};

// The log says "AutoFixed" only when the update went through. Cancelling or ignoring a failure
// still accepts the correction for the claim file and logs "changed". Retry runs the statement
// again, and Abort keeps the dialog open without a log row.
TEST(FoundErrorOk, AltaPointWriteBackLoggedAsAutoFixedOnlyWhenWritten) {
    using K = apdb::ErrorKind;
    using R = dlg::UserReply;
    const std::string autoFixed = "** The value for Patient Last Name was AutoFixed from SMYTH to SMITHE **";
    const std::string changed = "The value for Patient Last Name was changed from SMYTH to SMITHE";
    const WriteBackCase cases[] = {
        {"written", "1", {}, {}, Ok::Accepted, 1, autoFixed},
        {"bill in use, retried", "1", {K::RecordInUse}, {R::Retry}, Ok::Accepted, 2, autoFixed},
        {"bill in use, cancelled", "1", {K::RecordInUse}, {R::Cancel}, Ok::Accepted, 1, changed},
        {"statement error ignored", "1", {K::Failed}, {R::Ignore}, Ok::Accepted, 1, changed},
        {"statement error aborted", "1", {K::Failed}, {R::Abort}, Ok::StayOpen, 1, ""},
        {"no claim (refusal reported)", "", {}, {R::Ignore}, Ok::Accepted, 0, changed},
    };
    for (const WriteBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        f.shared.IsAltaPoint = true;
        f.shared.APPracticePrefix = "DEM";
        // Failures are consumed one per execution. With a single RecordInUse the first attempt
        // fails and the retry finds the list empty and succeeds.
        f.failNext = c.failures;
        for (auto reply : c.replies)
            f.prompter.reply(reply);
        f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {4, "SMYTH"}, {6, "Patient Last Name"}, {9, c.slot9}});
        // The third argument replaces the way AltaPoint data is opened, so the statements are
        // recorded and can fail on demand.
        FoundErrorDialog dialog(f.env(), patientLastName(), f.recordingAltaPoint());
        dialog.load();
        // The offer depends on the kind of field, not on the claim, so it is visible and ticked
        // even in the case without a claim.
        EXPECT_TRUE(dialog.view().fixVisible);
        EXPECT_TRUE(dialog.view().fixEnabled);
        EXPECT_TRUE(dialog.view().fixChecked);
        EXPECT_EQ(dialog.writeBackOffer().fixTable, "Patient");
        EXPECT_EQ(dialog.writeBackOffer().fixField, "LASTNAME");

        EXPECT_EQ(dialog.ok({"", "SMITHE", true}), c.result);
        // Holds in each case, the aborted one too. A caller must therefore go by the result of ok,
        // not by the reply, to know whether the dialog has ended.
        EXPECT_EQ(f.shared.ErrorDecision, "SMITHE");
        ASSERT_EQ(f.executed.size(), c.executions);
        for (const apdb::Command& command : f.executed) {
            // The table name is the practice prefix followed by 04. New value and patient code are
            // bound, and a retry repeats the same command unchanged.
            EXPECT_EQ(command.text, "UPDATE DEM04 SET LASTNAME = ? WHERE CODE = ?");
            EXPECT_EQ(command.params, (db::Params{std::string("SMITHE"), std::string("P100")}));
        }
        const db::RowSet rows = f.errorRows();
        if (c.action.empty()) {
            EXPECT_TRUE(rows.rows.empty());
        } else {
            ASSERT_EQ(rows.rows.size(), 1u);
            EXPECT_EQ(DialogFixture::text(rows, 0, "ACTION"), c.action);
        }
        // AltaPoint mode never remembers rendering providers.
        EXPECT_FALSE(f.dataDb->tableExists("RENDPROV"));
    }
}

TEST(FoundErrorOk, WriteBackIntoTheDbaseFixture) {
    DialogFixture f;
    f.shared.IsAltaPoint = true;
    f.shared.APPracticePrefix = "DEM";
    f.describe({{1, "M-2500-NM104"}, {2, "2500-NM104"}, {4, ""}, {6, "Patient First Name"}, {9, "2"}});
    // No opener is passed, so the dialog opens the AltaPoint folder itself and the update reaches
    // real dBASE files.
    FoundErrorDialog dialog(f.env(), {2500, "NM104"});
    dialog.load();
    ASSERT_TRUE(dialog.view().fixChecked);
    EXPECT_EQ(dialog.ok({"", "JANET", true}), Ok::Accepted);
    // The result is read through a separate database object on the folder, so the check sees what
    // was written there and not the dialog's own state.
    db::Database ap(f.altapoint);
    const db::RowSet rows = ap.queryAll("SELECT FIRSTNAME FROM DEM04 WHERE FIRSTNAME = ?", {std::string("JANET")});
    EXPECT_EQ(rows.rows.size(), 1u);
    // Claim 2 belongs to patient P200, so this shows that the right row was changed and not merely
    // one row.
    EXPECT_EQ(ap.queryAll("SELECT CODE FROM DEM04 WHERE FIRSTNAME = ?", {std::string("JANET")}).rows[0][0],
              db::Value(std::string("P200")));
    EXPECT_EQ(DialogFixture::text(f.errorRows(), 0, "ACTION"),
              "** The value for Patient First Name was AutoFixed from {BLANK} to JANET **");
}

// Visible and enabled are separate: with a practice set, the box is shown but greyed out when the
// field, its template or the table type allows no write-back. Without a practice prefix it is
// hidden altogether.
TEST(FoundErrorLoad, WriteBackOfferStates) {
    struct Case {
        const char* name;
        const char* code;
        const char* tableType;
        const char* prefix;
        bool visible, enabled;
    };
    const Case cases[] = {
        {"detail kind", "M-2400-SV101", "ADS_CDX", "DEM", true, false},
        {"no colon", "M-2500-NM105", "ADS_CDX", "DEM", true, false},
        {"no template row", "M-2500-NM109", "ADS_CDX", "DEM", true, false},
        {"AltaPoint 7", "M-2500-NM103", "postgres", "DEM", true, false},
        {"no practice", "M-2500-NM103", "ADS_CDX", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        f.shared.IsAltaPoint = true;
        f.shared.APTableType = c.tableType;
        f.shared.APPracticePrefix = c.prefix;
        f.describe({{1, c.code}, {2, std::string(c.code).substr(2)}, {9, "1"}});
        FoundErrorDialog dialog(f.env(), {2500, "X"});
        dialog.load();
        EXPECT_EQ(dialog.view().fixVisible, c.visible);
        EXPECT_EQ(dialog.view().fixEnabled, c.enabled);
        // The box starts ticked exactly when it is enabled, so the write-back is the default and
        // the user has to opt out.
        EXPECT_EQ(dialog.view().fixChecked, c.enabled);
        // A write-back that cannot be offered is no error, so the load must not show a box about
        // it.
        EXPECT_TRUE(f.prompter.calls().empty());
    }
}

TEST(FoundErrorActions, RepliesAndTheExclusionMark) {
    DialogFixture f;
    f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {9, "3"}});
    struct Case {
        void (FoundErrorDialog::*action)();
        const char* decision;
    };
    const Case cases[] = {
        {&FoundErrorDialog::stop, "{Stop}"},
        {&FoundErrorDialog::ignore, "{Ignore}"},
        {&FoundErrorDialog::exclude, "{Exclude}"},
    };
    for (const Case& c : cases) {
        // Each action gets a fresh dialog over the same fixture, so marks and rows from all three
        // add up and are checked once after the loop.
        FoundErrorDialog dialog(f.env(), patientLastName());
        dialog.load();
        (dialog.*c.action)();
        EXPECT_EQ(f.shared.ErrorDecision, c.decision);
        EXPECT_TRUE(dialog.answered());
    }
    const db::RowSet marked = f.dataDb->queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1");
    // Three dialogs ran on claim 3 but only exclude marks it; stop and ignore leave the history
    // table alone.
    ASSERT_EQ(marked.rows.size(), 1u);
    // The expected number must be a 64-bit integer: the value is a variant, and variants holding
    // different types never compare equal.
    EXPECT_EQ(marked.rows[0][0], db::Value(std::int64_t{3}));
    // Unlike the conditional dialog, this one writes no log row for stop, ignore or exclude; here
    // only corrections are logged.
    EXPECT_TRUE(f.errorRows().rows.empty());

    // Closed without an answer: never the previous reply.
    FoundErrorDialog closed(f.env(), patientLastName());
    closed.load();
    // Set after the load, which would have cleared it, so that the change to {Ignore} can only
    // come from closing the window.
    f.shared.ErrorDecision = "{Exclude}";
    closed.closedWithoutAnswer();
    EXPECT_EQ(f.shared.ErrorDecision, "{Ignore}");
    EXPECT_FALSE(closed.answered());
}

}  // namespace
}  // namespace qm::errordialogs
