// The application's last guard: an exception leaving an event handler shows
// the error box and the event loop goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/dialogs/scripted_prompter.h"
#include "platform/numbered_error.h"
#include "shell/ui/guarded_application.h"

namespace qm::shell::ui {
namespace {

// Throws from a click handler and from a timer callback and checks that the running application
// object catches each failure, reports it through the prompter and keeps delivering events. The
// fixture lends its scripted prompter to that one application object, which outlives the single
// test. A reply is queued before each failure, and the recorded calls are read afterwards.
class GuardedApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = qobject_cast<GuardedApplication*>(QCoreApplication::instance());
        ASSERT_NE(app_, nullptr) << "the test main makes the program's application object";
        app_->setPrompter(&prompter_);
    }
    // The prompter is a member of the fixture and dies with it, so the application must let go of
    // its pointer first.
    void TearDown() override { app_->setPrompter(nullptr); }

    GuardedApplication* app_ = nullptr;
    dlg::ScriptedPrompter prompter_;
};

TEST_F(GuardedApplicationTest, AFailureInAClickShowsTheErrorBoxAndTheWindowGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> failure;
        // Empty when the message comes from the standard library and its wording varies; then only
        // the start and the window's name are checked.
        std::string text;
    };
    const std::vector<Case> cases = {
        {"library error", [] { std::vector<int>().at(3); }, ""},
        {"numbered error", [] { throw NumberedError(3163, "The field is too small for the data."); },
         "Error 3163: The field is too small for the data.\r\nin frmSample"},
        {"nameless error", [] { throw std::runtime_error(""); },
         "Error 5: Invalid procedure call or argument\r\nin frmSample"},
        {"not an exception", [] { throw 42; }, "Error 5: Invalid procedure call or argument\r\nin frmSample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // The expected texts end in this name; the buttons are given none.
        window.setObjectName("frmSample");
        auto* layout = new QVBoxLayout(&window);
        auto* failing = new QPushButton("Fail", &window);
        auto* working = new QPushButton("Work", &window);
        layout->addWidget(failing);
        layout->addWidget(working);
        int worked = 0;
        QObject::connect(failing, &QPushButton::clicked, [&] { c.failure(); });
        QObject::connect(working, &QPushButton::clicked, [&] { ++worked; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000)) << "the window never showed";
        // The application object counts across cases and tests, so only the difference is
        // compared: one click, one more caught.
        const int before = app_->caughtCount();

        // Must be queued before the click, because the box is asked for while mouseClick is still
        // running.
        prompter_.reply(dlg::UserReply::OK);
        QTest::mouseClick(failing, Qt::LeftButton);
        EXPECT_EQ(app_->caughtCount(), before + 1);
        ASSERT_FALSE(prompter_.calls().empty());
        const dlg::PromptCall& box = prompter_.calls().back();
        EXPECT_EQ(box.title, "Error");
        if (c.text.empty()) {
            // rfind from position 0 matches only at the start, so this is a prefix test.
            EXPECT_EQ(box.text.rfind("Error 5: ", 0), 0u) << box.text;
            EXPECT_NE(box.text.find("\r\nin frmSample"), std::string::npos) << box.text;
        } else {
            EXPECT_EQ(box.text, c.text);
        }
        QTest::mouseClick(working, Qt::LeftButton);
        EXPECT_EQ(worked, 1);
        EXPECT_TRUE(window.isVisible());
    }
    // Four cases queued four replies; none left means each failure asked for one.
    EXPECT_EQ(prompter_.pending(), 0u);
}

TEST_F(GuardedApplicationTest, AFailureInATimerIsShownOnceAndTheLoopRunsOn) {
    const int before = app_->caughtCount();
    bool later = false;
    prompter_.reply(dlg::UserReply::OK);
    QTimer::singleShot(0, app_, [] { throw NumberedError(75, "Path/File access error"); });
    // Queued behind the throwing call, so it runs only if the loop survives that one.
    QTimer::singleShot(0, app_, [&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 60000)) << "the call after the failing one never ran";
    EXPECT_EQ(app_->caughtCount(), before + 1);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].text.rfind("Error 75: Path/File access error\r\nin ", 0), 0u)
        << prompter_.calls()[0].text;
}

}  // namespace
}  // namespace qm::shell::ui
