// A correction the user asked to fix in the AltaPoint practice too, when the
// write-back is refused: the OK action's error box says why; Ignore logs the
// change as not written back, Abort keeps the dialog open, Retry plans again.
#include <gtest/gtest.h>

#include "errordialogs/dialog_fixture.h"
#include "errordialogs/found_error_dialog.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;
using Ok = FoundErrorDialog::OkResult;
using R = dlg::UserReply;

// Each case runs in a new fixture with its own queue of replies: load, then OK with SMITHE, then a
// look at the boxes, the decision and the log. The reason texts are matched word for word, so
// rewording one in the dialog code means changing it here too.
TEST(WriteBackRefusal, ShownInTheOkActionsErrorBox) {
    const std::string changed = "The value for Patient Last Name was changed from SMYTH to SMITHE";
    struct Case {
        const char* name;
        // Value 9 picks the HIST_TMP row whose chart number is used. With "2" and chart number
        // 1-901 the refusal names invoice 901; an empty value leaves no claim to look up.
        const char* slot9;
        const char* chartNo;  // nullptr: as the fixture has it
        std::vector<R> replies;
        const char* reason;
        Ok result;
        std::size_t rows;
    };
    const Case cases[] = {
        {"no numeric invoice part", "3", nullptr, {R::Ignore}, "the chart number names no invoice", Ok::Accepted, 1},
        {"patient key twice", "2", "1-900", {R::Ignore}, "the key does not name exactly one row of DEM04",
         Ok::Accepted, 1},
        {"no such bill", "2", "1-901", {R::Ignore}, "invoice 901 is not one bill of the practice", Ok::Accepted, 1},
        {"no claim", "", nullptr, {R::Ignore}, "the error belongs to no claim of the run", Ok::Accepted, 1},
        {"aborted", "3", nullptr, {R::Abort}, "the chart number names no invoice", Ok::StayOpen, 0},
        {"retried", "3", nullptr, {R::Retry, R::Ignore}, "the chart number names no invoice", Ok::Accepted, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        f.shared.IsAltaPoint = true;
        f.shared.APPracticePrefix = "DEM";
        if (c.chartNo)
            f.dataDb->exec("UPDATE HIST_TMP SET CHARTNO = ? WHERE UCN = ?", {std::string(c.chartNo), std::int64_t{2}});
        // One reply is queued for each box expected, so the number of replies is also the number
        // of boxes checked below. "retried" queues two: the same refusal comes back after Retry,
        // and Ignore then ends it with a single log row.
        for (R reply : c.replies)
            f.prompter.reply(reply);
        f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {4, "SMYTH"}, {6, "Patient Last Name"}, {9, c.slot9}});
        FoundErrorDialog dialog(f.env(), {2500, "NM103"}, f.recordingAltaPoint());
        dialog.load();
        ASSERT_TRUE(dialog.view().fixChecked);

        EXPECT_EQ(dialog.ok({"", "SMITHE", true}), c.result);
        // The decision is set even when Abort keeps the dialog open.
        EXPECT_EQ(f.shared.ErrorDecision, "SMITHE");
        EXPECT_TRUE(f.executed.empty());
        ASSERT_EQ(f.prompter.calls().size(), c.replies.size());
        for (const auto& call : f.prompter.calls()) {
            EXPECT_EQ(call.title, "Error");
            EXPECT_NE(call.text.find("in cmdOK_Click"), std::string::npos) << call.text;
            EXPECT_NE(call.text.find(c.reason), std::string::npos) << call.text;
        }
        const db::RowSet rows = f.errorRows();
        // This must stop the test on a mismatch, because row 0 is read next. The aborted case
        // expects no row at all.
        ASSERT_EQ(rows.rows.size(), c.rows);
        if (c.rows) {
            EXPECT_EQ(DialogFixture::text(rows, 0, "ACTION"), changed);
        }
    }
}

// A template kind with no practice table (INSURANCEID) writes nothing and
// says nothing: the log row reads "changed".
TEST(WriteBackRefusal, AKindWithoutATableIsNotReported) {
    DialogFixture f;
    f.shared.IsAltaPoint = true;
    f.shared.APPracticePrefix = "DEM";
    // This points the element at a kind without a table before the dialog is built, so that its
    // load already reads the changed template.
    db::Database(f.altapoint).exec("UPDATE ANSIFORM SET RESULT = 'InsuranceID:POLICY' WHERE SEGELEMENT = '2500-NM103'");
    f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {4, "SMYTH"}, {6, "Patient Last Name"}, {9, "1"}});
    FoundErrorDialog dialog(f.env(), {2500, "NM103"}, f.recordingAltaPoint());
    dialog.load();
    // The fix box is still checked for such a kind. Without this check the test could pass simply
    // because no write-back was asked for.
    ASSERT_TRUE(dialog.view().fixChecked);
    EXPECT_EQ(dialog.ok({"", "SMITHE", true}), Ok::Accepted);
    EXPECT_TRUE(f.prompter.calls().empty());
    EXPECT_EQ(DialogFixture::text(f.errorRows(), 0, "ACTION"),
              "The value for Patient Last Name was changed from SMYTH to SMITHE");
}

}  // namespace
}  // namespace qm::errordialogs
