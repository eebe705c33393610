// frmFoundError after Abort in its load's error box: the load ends there, so
// the focus timer never starts and AutoExclude excludes nothing.
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "errordialogs/dialog_fixture.h"
#include "errordialogs/ui/frmFoundError.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;

TEST(FoundErrorWindowLoadAbort, NoFocusTimerAndNoAutomaticExclusion) {
    DialogFixture f;
    f.setting("AutoExclude", reg::Value::dword(1));
    f.dataDb->dropTable("ANSIMSGS");  // the explanation step fails
    f.prompter.reply(dlg::UserReply::Abort);
    f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {6, "Patient Last Name"}, {9, "2"}});
    FoundErrorDialog model(f.env(), {2500, "NM103"});
    frmFoundError window(model);
    window.Form_Load();
    window.show();
    QTimer* focus = window.findChild<QTimer*>(QStringLiteral("tmrFocus"));
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(focus->isActive());
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(model.answered());
    EXPECT_EQ(f.shared.ErrorDecision, "");
    EXPECT_TRUE(f.dataDb->queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1").rows.empty());
}

}  // namespace
}  // namespace qm::errordialogs
