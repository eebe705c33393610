// Abort in the plain dialog's load ends the load: no focus timer, so no
// automatic exclusion; Ignore goes on with the load and keeps both.
#include <gtest/gtest.h>

#include "errordialogs/dialog_fixture.h"
#include "errordialogs/found_error_dialog.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;

TEST(FoundErrorLoadAbort, AbortEndsTheLoadBeforeTheFocusTimer) {
    struct Case {
        dlg::UserReply reply;
        bool timerStarts;
        const char* decision;
        std::size_t excluded;
    };
    for (const Case& c : {Case{dlg::UserReply::Abort, false, "", 0}, Case{dlg::UserReply::Ignore, true, "{Exclude}", 1}}) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        DialogFixture f;
        f.setting("AutoExclude", reg::Value::dword(1));
        f.dataDb->dropTable("ANSIMSGS");  // the explanation step fails
        f.prompter.reply(c.reply);
        f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {6, "Patient Last Name"}, {9, "2"}});
        FoundErrorDialog dialog(f.env(), {2500, "NM103"});
        dialog.load();
        ASSERT_EQ(f.prompter.calls().size(), 1u);
        EXPECT_NE(f.prompter.calls()[0].text.find("in Form_Load"), std::string::npos);
        EXPECT_EQ(dialog.view().focusTimerStarts, c.timerStarts);

        EXPECT_EQ(dialog.focusTimer(), c.timerStarts);
        EXPECT_EQ(dialog.answered(), c.timerStarts);
        EXPECT_EQ(f.shared.ErrorDecision, c.decision);
        EXPECT_EQ(f.dataDb->queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1").rows.size(), c.excluded);
    }
}

}  // namespace
}  // namespace qm::errordialogs
