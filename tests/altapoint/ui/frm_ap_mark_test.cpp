/*
 * Checks the Yes/No question window and the registry value behind its "don't prompt" box. A button
 * press gives the reply "1" or "0", and a ticked box also writes that reply to ApMarkClaims;
 * closing the window by other means stores nothing.
 */
#include "altapoint/ui/frmAPMark.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/registry_routines.h"
#include "support/sample_installation.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

struct MarkCase {
    bool yes;
    bool dontPrompt;
    const char* reply;
    std::optional<std::int32_t> stored;
};

class MarkQuestion : public ::testing::Test {
protected:
    MarkQuestion() { store.createKey(testsupport::kAppSettingsKey); }
    // An empty result means no value is stored, which must stay distinct from a stored 0, the
    // answer No.
    std::optional<std::int32_t> stored() {
        const auto v = common::RegistryRoutines::at(store, common::kApplicationSettings).find("ApMarkClaims");
        if (!v)
            return std::nullopt;
        return common::toNumber(*v);
    }
    testsupport::TempFolder tmp;
    reg::Store store{tmp.path() / "registry"};
};

TEST_F(MarkQuestion, TheAnswerIsTheReplyAndTickedBecomesTheDefault) {
    // All cases share one store, so the unticked one has to come first, while nothing is stored
    // yet.
    const MarkCase cases[] = {
        {true, false, "1", std::nullopt},
        {false, true, "0", 0},
        {true, true, "1", 1},
    };
    for (const auto& c : cases) {
        frmAPMark window(store);
        window.show();
        window.dontPromptBox()->setChecked(c.dontPrompt);
        (c.yes ? window.yesButton() : window.noButton())->click();
        EXPECT_EQ(window.reply(), c.reply);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(MarkQuestion, ClosingTheWindowAnswersNoAndStoresNothing) {
    WindowAPMarkQuestion question(store, nullptr);
    // Set up before ask(), which does not return until the window is closed.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmAPMark" && w->isVisible()) {
                // The box is ticked on purpose, to show that closing stores nothing even then.
                qobject_cast<frmAPMark*>(w)->dontPromptBox()->setChecked(true);
                w->close();
            }
    });
    EXPECT_EQ(question.ask(), "0");
    EXPECT_EQ(stored(), std::nullopt);
}

// Enter answers Yes, with the focus on the check box too.
TEST_F(MarkQuestion, EnterAnswersYes) {
    frmAPMark window(store);
    window.show();
    window.dontPromptBox()->setFocus();
    QTest::keyClick(window.dontPromptBox(), Qt::Key_Return);
    EXPECT_EQ(window.reply(), "1");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MarkQuestion, YesHasTheFocusOnceShown) {
    frmAPMark window(store);
    window.show();
    window.activateWindow();
    // Two passes, so that events queued during the first are handled before the focus is checked.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), window.yesButton());
}

}  // namespace
}  // namespace qm::altapoint
