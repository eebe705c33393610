// The main window offscreen: its menus as the command table gives them, the
// start-up's menu calls, and the start-up run from its timer.
#include "common/shared_values.h"  // before Qt: see frm_main.h
#include "shell/ui/frm_main.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <filesystem>

#include "common/error_guard.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "shell/menu_commands.h"
#include "support/sample_installation.h"

namespace qm::shell {
namespace {

namespace stdfs = std::filesystem;

class FrmMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(root_ / "data");
        store_.emplace(root_ / "registry");
        window_ = std::make_unique<frmMain>(*store_, shared_, prompter_, StartupEnvironment{});
    }
    void TearDown() override { window_.reset(); }
    QAction* action(const char* name) { return window_->findChild<QAction*>(QString::fromLatin1(name)); }
    QMenu* menu(const char* name) { return window_->findChild<QMenu*>(QString::fromLatin1(name)); }

    testsupport::TempFolder tmp_{"qm_frmmain"};
    const stdfs::path root_ = tmp_.path();
    std::optional<reg::Store> store_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    std::unique_ptr<frmMain> window_;
};

TEST_F(FrmMainTest, MenusCarryTheirNamesCaptionsAndShortcuts) {
    EXPECT_EQ(window_->objectName(), "frmMain");
    struct Expected {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    const Expected expected[] = {
        {"mnuNewFile", "&New File", ""},
        {"mnuLastFile", "&Last File", ""},
        {"mnuPreviousFile", "Prev&ious File", ""},
        {"mnuTovrel", "Tovrel", ""},
        {"mnuExit", "E&xit", ""},
        {"mnuPendingClaims", "Pending &Claims", ""},
        {"mnuView", "View/Search History", "Ctrl+H"},
        {"mnuPurge", "Pur&ge History", "Ctrl+G"},
        {"mnuNotePadEx", "Quillmark Notepad", "F11"},
        {"mnuOptions", "Program &Options", ""},
        {"mnuRcvIds", "Receiver IDs", ""},
        {"mnuERASearchAssistant", "ERA Search Assistant", ""},
        {"mnuEligibility", "&Eligibility", ""},
        {"mnuAbout", "&About Quillmark", ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        QAction* a = action(e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(e.caption));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(e.shortcut)));
    }

    // Every command of the table; only those whose windows exist and that no
    // setting hides are shown at first.
    for (const MenuCommand& c : menuCommands()) {
        SCOPED_TRACE(std::string(c.objectName));
        QAction* a = action(std::string(c.objectName).c_str());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isVisible(), c.available && !c.shownBySetting);
    }
    EXPECT_TRUE(action("mnuExit")->isVisible());
    EXPECT_TRUE(action("mnuAbout")->isVisible());
    EXPECT_TRUE(action("mnuNewFile")->isVisible());
    EXPECT_TRUE(action("mnuView")->isVisible());
    EXPECT_TRUE(action("mnuNotePadEx")->isVisible());

    // Tovrel stands between Previous File and Exit in the Process menu.
    QList<QAction*> process;
    for (QAction* a : menu("mnuProcess")->actions())
        if (!a->isSeparator())
            process.push_back(a);
    const auto at = [&](const char* name) { return process.indexOf(action(name)); };
    EXPECT_EQ(at("mnuTovrel"), at("mnuPreviousFile") + 1);
    EXPECT_EQ(at("mnuExit"), at("mnuTovrel") + 1);

    // A menu with nothing to offer is not on the menu bar.
    for (const MenuDef& m : mainMenus()) {
        bool offers = false;
        for (const MenuCommand& c : menuCommands())
            offers = offers || (c.menu == m.objectName && c.available && !c.shownBySetting);
        EXPECT_EQ(menu(std::string(m.objectName).c_str())->menuAction()->isVisible(), offers) << m.objectName;
    }
    EXPECT_TRUE(menu("mnuHelp")->menuAction()->isVisible());
}

TEST_F(FrmMainTest, StartUpShowsOnlyCommandsWhoseWindowsExist) {
    ShellWindow& port = *window_;
    port.setMenuVisible("mnuTovrel", true);
    port.setMenuVisible("mnuQMail", true);
    port.setMenuVisible("mnuRemoteSupport", true);
    EXPECT_TRUE(action("mnuTovrel")->isVisible());
    EXPECT_TRUE(action("mnuQMail")->isVisible());  // the mailbox is part of the program
    EXPECT_TRUE(action("mnuRemoteSupport")->isVisible());
    port.setMenuVisible("mnuRemoteSupport", false);
    EXPECT_FALSE(action("mnuRemoteSupport")->isVisible());

    port.setMenuCaption("mnuNewFile", "Get Claims");
    EXPECT_EQ(action("mnuNewFile")->text(), "Get Claims");
    port.setCaption("Quillmark for AltaPoint");
    EXPECT_EQ(window_->windowTitle(), "Quillmark for AltaPoint");
}

TEST_F(FrmMainTest, StartUpRunsFromItsTimerAndEndsWithoutACarrierTable) {
    reg::Store& store = *store_;
    store.createKey(testsupport::kAppSettingsKey);
    store.set(testsupport::kAppSettingsKey, "DataPath", reg::Value::string((root_ / "data").string()));
    store.set(testsupport::kAppSettingsKey, "Splash", reg::Value::dword(0));
    // The setup wizard opens; closing it by its close box makes no carrier table.
    bool sawWizard = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QStringLiteral("frmNewInstall")) {
            sawWizard = true;
            modal->close();
        }
    });
    closer.start(20);
    window_->show();
    window_->scheduleStartup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->startupEnd().has_value(); }, 60000));
    EXPECT_TRUE(sawWizard);
    EXPECT_EQ(*window_->startupEnd(), StartupEnd::ProgramEnds);
    EXPECT_EQ(prompter_.calls().size(), 0u);
    EXPECT_EQ(shared_.DataFolder, (root_ / "data").string());
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(FrmMainTest, ReportMailboxOpensOnceFromItsMenuItem) {
    shared_.DataFolder = (root_ / "data").string();
    ShellWindow& port = *window_;
    port.setMenuVisible("mnuQMail", true);
    EXPECT_TRUE(action("mnuQMail")->isVisible());
    action("mnuQMail")->trigger();
    action("mnuQMail")->trigger();  // the open one comes to the front
    QWidgetList mailboxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmQMail" && w->isVisible()) mailboxes << w;
    ASSERT_EQ(mailboxes.size(), 1);
    EXPECT_TRUE(stdfs::exists(root_ / "data" / "Category.dbf"));
    EXPECT_TRUE(stdfs::exists(root_ / "data" / "RPTS.dbf"));
    // Get Mail opens the terminal for the carrier in a mail-only session;
    // here the data folder has no carrier table, so its set-up shows the
    // error box and the window closes.
    prompter_.reply(dlg::UserReply::Abort);
    responses::MailboxShellPort& mail = *window_;
    mail.getMail("MC");
    ASSERT_FALSE(prompter_.calls().empty());
    EXPECT_EQ(prompter_.calls().back().title, common::kErrorBoxTitle);
    EXPECT_NE(prompter_.calls().back().text.find("tmrRunOnOpen_Timer"), std::string::npos);
    EXPECT_EQ(shared_.TermCarrierAbbr, "MC");
    EXPECT_FALSE(shared_.MailOnlySession);
    mailboxes.front()->close();
}

}  // namespace
}  // namespace qm::shell
