// The main window offscreen: its menus as the command table gives them, the
// start-up's menu calls, and the start-up run from its timer.
#include "common/shared_values.h"  // before Qt: see frm_main.h
#include "shell/ui/frm_main.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QKeySequence>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QTest>

#include <filesystem>
#include <map>
#include <set>

#include "common/error_guard.h"
#include "notepad/ui/frmMessageBox.h"
#include "notepad/ui/frmNotepadEx.h"
#include "platform/ui/modal_helper.h"
#include "responses/report_register.h"
#include "responses/ui/frmERADetected.h"
#include "responses/ui/frmReports.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "shell/menu_commands.h"
#include "support/sample_installation.h"
#include "support/temp_folder.h"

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
        {"mnuTovrel", "&Tovrel", ""},
        {"mnuExit", "E&xit", ""},
        {"mnuPendingClaims", "Pending &Claims", ""},
        {"mnuView", "&View/Search History", "Ctrl+H"},
        {"mnuPurge", "Pur&ge History", "Ctrl+G"},
        {"mnuNotePadEx", "Quillmark &Notepad", "F11"},
        {"mnuOptions", "Program &Options", ""},
        {"mnuRcvIds", "&Receiver IDs", ""},
        {"mnuERASearchAssistant", "ERA &Search Assistant", ""},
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

    // AltaPoint's Get Claims keeps a letter of its own in the Process menu.
    port.setMenuCaption("mnuNewFile", std::string(kGetClaimsCaption));
    EXPECT_EQ(action("mnuNewFile")->text(), "&Get Claims");
    std::set<QKeySequence> processLetters;
    for (QAction* a : menu("mnuProcess")->actions())
        if (!a->isSeparator() && a->isVisible() && !QKeySequence::mnemonic(a->text()).isEmpty()) {
            EXPECT_TRUE(processLetters.insert(QKeySequence::mnemonic(a->text())).second) << a->text().toStdString();
        }
    EXPECT_TRUE(processLetters.count(QKeySequence::mnemonic("&Get Claims")));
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

// Alt with a letter of the menu bar opens that menu, also while a child
// window of the main window is in front whose button marks the same letter
// (the button is not pressed); Alt with a letter no menu marks presses the
// child window's button. The menus mark letters of their own, and so does
// every item of a menu, shown or waiting for its setting (AltaPoint's Get
// Claims in the place of New File too).
TEST_F(FrmMainTest, TheMenuBarsLettersOpenTheirMenusBeforeAChildWindowsButtons) {
    std::set<QString> menuLetters;
    const auto checkItems = [](QMenu* menu) {
        std::map<QString, QString> itemLetters;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator()) continue;
            const QString letter = QKeySequence::mnemonic(item->text()).toString();
            EXPECT_FALSE(letter.isEmpty()) << "\"" << item->text().toStdString() << "\" of the "
                                           << menu->title().toStdString() << " menu has no letter";
            if (letter.isEmpty()) continue;
            const auto [other, added] = itemLetters.emplace(letter, item->text());
            EXPECT_TRUE(added) << "\"" << item->text().toStdString() << "\" and \"" << other->second.toStdString()
                               << "\" of the " << menu->title().toStdString() << " menu both take "
                               << letter.toStdString();
        }
    };
    for (QAction* m : window_->menuBar()->actions()) {
        if (m->text().isEmpty()) continue;
        const QString letter = QKeySequence::mnemonic(m->text()).toString();
        EXPECT_FALSE(letter.isEmpty()) << m->text().toStdString();
        EXPECT_TRUE(menuLetters.insert(letter).second) << "two menus take " << letter.toStdString();
        if (m->menu()) checkItems(m->menu());
    }
    EXPECT_EQ(menuLetters.size(), mainMenus().size());
    static_cast<ShellWindow&>(*window_).setMenuCaption("mnuNewFile", std::string(kGetClaimsCaption));
    checkItems(menu("mnuProcess"));
    window_->show();
    auto* child = new QWidget;
    auto* list = new QTreeWidget(child);
    auto* layout = new QVBoxLayout(child);
    layout->addWidget(list);
    std::map<QString, int> clicks;
    std::map<QString, QMenu*> menuOfButton;
    const auto addButton = [&](const QString& caption) {
        auto* button = new QPushButton(caption, child);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [&clicks, caption] { ++clicks[caption]; });
        return button;
    };
    for (QAction* m : window_->menuBar()->actions()) {
        const int at = m->text().indexOf(QLatin1Char('&'));
        if (at < 0 || !m->isVisible()) continue;
        // A caption marking the menu's letter, as a window's own button.
        menuOfButton[addButton(QStringLiteral("&") + m->text().mid(at + 1, 1) + QStringLiteral(" button"))->text()] =
            m->menu();
    }
    ASSERT_GE(menuOfButton.size(), 5u);
    QPushButton* own = addButton(QStringLiteral("&Z button"));  // a letter no menu marks
    QMdiSubWindow* sub = window_->mdiArea()->addSubWindow(child);
    sub->show();
    window_->mdiArea()->setActiveSubWindow(sub);
    for (const auto& [caption, menu] : menuOfButton) {
        const QKeySequence key = QKeySequence::mnemonic(caption);
        list->setFocus();
        QTest::keyClick(list, static_cast<Qt::Key>(key[0].key()), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 5000))
            << "Alt+" << key.toString().toStdString() << " did not open " << menu->title().toStdString();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        EXPECT_EQ(clicks[caption], 0) << caption.toStdString() << " was pressed";
    }
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Z, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks[own->text()] == 1; }, 5000)) << "&Z button was not pressed";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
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

// View Reports in the main window: every button marks a letter of its own,
// Alt with that of View Claim Batch presses it, and Esc closes the window.
TEST_F(FrmMainTest, ViewReportsKeysPressTheirButtonsAndEscCloses) {
    shared_.DataFolder = (root_ / "data").string();
    window_->show();
    action("mnuReports")->trigger();
    QPointer<responses::frmReports> reports = window_->findChild<responses::frmReports*>("frmReports");
    ASSERT_TRUE(reports);
    std::set<QString> letters;
    for (QPushButton* b : reports->findChildren<QPushButton*>()) {
        const QString letter = QKeySequence::mnemonic(b->text()).toString();
        EXPECT_FALSE(letter.isEmpty()) << b->text().toStdString();
        EXPECT_TRUE(letters.insert(letter).second) << b->text().toStdString() << " shares " << letter.toStdString();
    }
    auto* viewClaims = reports->findChild<QPushButton*>("cmdViewClaims");
    const QKeySequence key = QKeySequence::mnemonic(viewClaims->text());
    ASSERT_FALSE(key.isEmpty());
    prompter_.reply(dlg::UserReply::No);
    // A window another button opens (the file chooser of Browse) is closed
    // and named.
    QString other;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            other = modal->windowTitle();
            modal->close();
        }
    });
    closer.start(50);
    reports->list()->setFocus();
    QTest::keyClick(reports->list(), static_cast<Qt::Key>(key[0].key()), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter_.calls().empty(); }, 5000))
        << "View Claim Batch was not pressed; \"" << other.toStdString() << "\" opened";
    closer.stop();
    ASSERT_FALSE(prompter_.calls().empty());
    EXPECT_EQ(prompter_.calls().back().title, "Batch Number Unknown!");

    for (const char* in : {"txtSearchWithin", "lsvReports"}) {
        action("mnuReports")->trigger();
        reports = nullptr;
        for (auto* open : window_->findChildren<responses::frmReports*>("frmReports"))
            if (open->isVisible()) reports = open;
        ASSERT_TRUE(reports);
        auto* focus = reports->findChild<QWidget*>(in);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reports || !reports->isVisible(); }, 5000))
            << "Esc in " << in << " left View Reports open";
    }
}

// Several reports viewed at once in View Reports each stay readable until
// the user closes the notepad: the 997, translated on Yes, is still shown
// after the list has handed over the 277 and a third report, which open one
// after the other as the notepad closes, each with its own question; the
// status line says how many wait.
TEST_F(FrmMainTest, ReportsViewedTogetherEachStayUntilTheNotepadCloses) {
    const stdfs::path data = root_ / "data";
    shared_.DataFolder = data.string();
    const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "responses";
    const stdfs::path ack = data / "Reports" / "MC261213-01.997";
    const stdfs::path status = data / "Reports" / "MC261213-02.277";
    const stdfs::path note = data / "Reports" / "MC261213-03.txt";
    stdfs::create_directories(ack.parent_path());
    stdfs::copy_file(fixtures / "ack_accepted.997", ack);
    stdfs::copy_file(fixtures / "claim_status_one_line.277", status);
    testsupport::writeBytes(note, "Your claims were received.\r\n");
    for (const stdfs::path& p : {ack, status, note}) ASSERT_TRUE(responses::AddReportByHand(data, p));

    action("mnuReports")->trigger();
    auto* reports = window_->findChild<responses::frmReports*>("frmReports");
    ASSERT_NE(reports, nullptr);
    QTreeWidget* list = reports->list();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    list->selectAll();

    // The questions: what each asks about; the 997 is answered Yes, the 277 No.
    std::vector<std::string> asked;
    std::function<void()> answerNext = [&] {
        ui::testing::whenModal<notepad::frmMessageBox>([&](notepad::frmMessageBox* box) {
            const QString question = box->findChild<QLabel*>("lblQuestion")->text();
            const bool ack997 = question.contains("997 report");
            asked.push_back(ack997 ? "997" : question.contains("277 report") ? "277" : "?");
            if (asked.size() < 2) answerNext();
            box->findChild<QPushButton*>(ack997 ? "cmdYes" : "cmdNo")->click();
        });
    };
    answerNext();
    reports->findChild<QPushButton*>("cmdView")->click();
    const auto shown = [] { return notepad::frmNotepadEx::loaded(); };
    const auto settled = [&](std::size_t questions) {
        return QTest::qWaitFor([&] { return asked.size() == questions && shown() && shown()->openingDecided(); },
                               60000);
    };
    const auto closeNotepad = [&] {
        QPointer<notepad::frmNotepadEx> open = shown();
        open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(open.isNull());
    };

    ASSERT_TRUE(settled(1));
    EXPECT_EQ(asked[0], "997");
    QCoreApplication::processEvents();
    // The 997's translation stays while the others wait.
    EXPECT_NE(shown()->windowTitle().toStdString().find("MC261213-01.997 (Translated)"), std::string::npos)
        << shown()->windowTitle().toStdString();
    EXPECT_EQ(shown()->waitingReportsText(), "2 more reports open, one by one, when this window closes");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a question about a later report is open";

    closeNotepad();
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(asked[1], "277");
    EXPECT_NE(shown()->windowTitle().toStdString().find("MC261213-02.277"), std::string::npos)
        << shown()->windowTitle().toStdString();
    EXPECT_EQ(shown()->waitingReportsText(), "1 more report opens when this window closes");

    closeNotepad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() && shown()->openingDecided(); }, 60000));
    EXPECT_NE(shown()->windowTitle().toStdString().find("MC261213-03.txt"), std::string::npos);
    EXPECT_TRUE(shown()->editor()->toPlainText().startsWith("Your claims were received."));
    EXPECT_EQ(shown()->waitingReportsText(), "");
    closeNotepad();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), nullptr) << "a notepad opened with nothing left to show";
    EXPECT_EQ(asked.size(), 2u);
}

// A remittance viewed together with a 997 opens in its turn: the ERA window
// never stands open while the 997's translate question is open or still to
// come, in whichever order the list holds them; each is seen once.
TEST_F(FrmMainTest, AnEraViewedWithA997OpensOneAfterTheOther) {
    const stdfs::path data = root_ / "data";
    shared_.DataFolder = data.string();
    const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "responses";
    const stdfs::path ack = data / "Reports" / "MC261213-01.997";
    const stdfs::path era = data / "Reports" / "MC261213-02.835";
    stdfs::create_directories(ack.parent_path());
    stdfs::copy_file(fixtures / "ack_accepted.997", ack);
    stdfs::copy_file(fixtures / "era_two_checks.835", era);
    for (const stdfs::path& p : {ack, era}) ASSERT_TRUE(responses::AddReportByHand(data, p));
    window_->show();
    action("mnuReports")->trigger();
    auto* reports = window_->findChild<responses::frmReports*>("frmReports");
    ASSERT_NE(reports, nullptr);
    ASSERT_EQ(reports->list()->topLevelItemCount(), 2);
    reports->list()->selectAll();

    int questions = 0, eraWindows = 0, together = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* question = nullptr;
        QWidget* eraWindow = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (qobject_cast<notepad::frmMessageBox*>(w)) question = w;
            if (qobject_cast<responses::frmERADetected*>(w)) eraWindow = w;
        }
        // The ERA window up while the 997's question is up or still to come.
        const notepad::frmNotepadEx* pad = notepad::frmNotepadEx::loaded();
        if (eraWindow && (question || (pad && !pad->openingDecided()))) ++together;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal == question) {
            ++questions;
            question->findChild<QPushButton*>("cmdNo")->click();
        } else if (modal && modal == eraWindow) {
            ++eraWindows;
            eraWindow->close();
        } else if (!modal && notepad::frmNotepadEx::loaded() && notepad::frmNotepadEx::loaded()->openingDecided()) {
            notepad::frmNotepadEx::loaded()->close();
        }
    });
    watcher.start(20);
    reports->findChild<QPushButton*>("cmdView")->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return eraWindows >= 1 && questions >= 1 && !notepad::frmNotepadEx::loaded(); }, 60000))
        << questions << " questions, " << eraWindows << " ERA windows";
    watcher.stop();
    EXPECT_EQ(together, 0) << "the 997's question and the ERA window stood open at once";
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(eraWindows, 1);
}

}  // namespace
}  // namespace qm::shell
