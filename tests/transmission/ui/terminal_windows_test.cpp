/*
 * Drives the real terminal, carrier chooser and web windows through their widgets, on the same
 * fixture tables as the other terminal tests. showTerminal blocks while its window is open, so
 * each test first registers a whenModal callback, which does the checks from inside and then
 * closes the window. Timers run on Qt's event loop in real time, so results that come later are
 * awaited with the QTRY macros and not by moving the test clock. Each test that uses a callback
 * sets a flag there and checks it afterwards.
 */
#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/ui/qt_event_driver.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/ui/modal_helper.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "transmission/terminal_support.h"
#include "transmission/ui/frmSelectCarrier4Term.h"
#include "transmission/ui/frmTerm.h"
#include "transmission/ui/frmWebFloat.h"

namespace qm::transmission::test {
namespace {

using qm::ui::testing::whenModal;

// The windows get the Qt driver in place of the fixture's poll loop, so open() and seconds() play
// no part here. services is declared last because it is built from the members above it.
struct TerminalWindows : TerminalFixture {
    qm::ui::QtEventDriver qtDriver;
    dlg::ScriptedFileChooser files;
    NoScripting noScripting;
    ui::TerminalServices services{shared, store, prompter, files, qtDriver, noScripting};
};

TEST_F(TerminalWindows, TheTerminalOpensForTheCarrierAndShowsWhatItAllows) {
    // With SEND in the folder the set-up raises no box. Without it the missing pending file would
    // bring one up, and no reply is scripted.
    testsupport::writeBytes(carrierFolder("AB") / "SEND", "ISA");
    // A failed QTRY_COMPARE or ASSERT leaves only the callback, not the test, so this flag is what
    // shows the checks ran to their end.
    bool looked = false;
    whenModal<ui::frmTerm>([&](ui::frmTerm* window) {
        // The set-up runs on the first tick after the window is shown.
        QTRY_COMPARE(window->windowTitle(), QString("Terminal for Anthem Test - 5551234"));
        auto action = [&](const char* name) { return window->findChild<QAction*>(name); };
        EXPECT_TRUE(action("Connect")->isEnabled());
        EXPECT_TRUE(action("mnuConnectSendReceive")->isEnabled());
        EXPECT_FALSE(action("Disconnect")->isEnabled());
        EXPECT_FALSE(action("GetERA")->isVisible());
        // The menu item and the toolbar button are separate actions, so each is checked.
        EXPECT_TRUE(action("mnuProperties")->isVisible());
        EXPECT_TRUE(action("Properties")->isVisible());
        EXPECT_EQ(window->findChild<QLabel*>("Message")->text(), QString("Auto-Send Available"));
        EXPECT_EQ(window->findChild<QLabel*>("CommStatus")->text(), QString("Off Line (Disconnected)"));
        // A long port path is shortened and whole in its tool tip; the
        // message keeps its room.
        const std::string path = "/home/practice/claims/lines/" + std::string(90, 'p') + "/modem-line";
        // Put straight into the panel and drawn by refresh(), so no real port with such a name is
        // needed.
        window->terminal().panels[1] = path;
        window->refresh();
        QCoreApplication::processEvents();
        auto* port = window->findChild<QLabel*>("Port");
        auto* message = window->findChild<QLabel*>("Message");
        EXPECT_EQ(port->toolTip().toStdString(), path);
        EXPECT_NE(port->text().toStdString(), path);
        // The shortening has to keep the end of the path, the part that tells one line from
        // another.
        EXPECT_TRUE(port->text().endsWith("modem-line")) << port->text().toStdString();
        // Compares the room inside the label with the drawn width of its text, so a clipped
        // message fails even though text() is complete.
        EXPECT_GE(message->contentsRect().width(), message->fontMetrics().horizontalAdvance(message->text()))
            << message->width() << " for \"" << message->text().toStdString() << "\"";
        // Switched off here so that the saved setting can be read as 0 once the window has closed.
        action("mnuViewToolBar")->trigger();
        EXPECT_FALSE(window->findChild<QToolBar*>("Toolbar")->isVisible());
        looked = true;
        action("mnuExit")->trigger();
    });
    // Returns only when mnuExit has closed the window, so the lines after it see the saved
    // settings and the cleared session flag.
    ui::showTerminal(services, nullptr, "AB");
    EXPECT_TRUE(looked);
    EXPECT_EQ(settings().getNumber("TermViewToolbar", 5), 0);
    EXPECT_FALSE(shared.MailOnlySession);
}

// The terminal by keys: every menu and every item shown has a letter of its
// own; Alt and the letter open the menu from the terminal area, Esc closes
// the menu without going down the line, and Esc off line closes the window.
// A long status text keeps the window within the screen.
TEST_F(TerminalWindows, EveryMenuIsReachedByLettersAndEscClosesOffLine) {
    testsupport::writeBytes(carrierFolder("AB") / "SEND", "ISA");
    bool looked = false;
    whenModal<ui::frmTerm>([&](ui::frmTerm* window) {
        QTRY_COMPARE(window->windowTitle(), QString("Terminal for Anthem Test - 5551234"));
        auto* bar = window->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        // Gives the bare letter of a caption: "&File" makes the sequence Alt+F, and taking only
        // its key leaves "F". A caption without a marked letter gives an empty string.
        const auto letterOf = [](const QString& caption) {
            const QKeySequence key = QKeySequence::mnemonic(caption);
            return key.isEmpty() ? QString() : QKeySequence(key[0].key()).toString();
        };
        std::set<QString> menuLetters;
        QMenu* file = nullptr;
        for (QAction* top : bar->actions()) {
            QMenu* menu = top->menu();
            if (!menu || menu->actions().isEmpty() || !top->isVisible()) continue;  // the spacer, the login line
            const QString letter = letterOf(top->text());
            EXPECT_FALSE(letter.isEmpty()) << "menu \"" << top->text().toStdString() << "\" has no letter";
            // insert() reports false for a letter already in the set, which is how two menus
            // sharing one are found. The items below are checked the same way, with a new set for
            // each menu.
            EXPECT_TRUE(menuLetters.insert(letter).second) << top->text().toStdString() << " shares " << letter.toStdString();
            if (menu->objectName() == "mnuFile") file = menu;
            std::set<QString> itemLetters;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator()) continue;
                const QString itemLetter = letterOf(item->text());
                EXPECT_FALSE(itemLetter.isEmpty()) << "\"" << item->text().toStdString() << "\" has no letter";
                EXPECT_TRUE(itemLetters.insert(itemLetter).second)
                    << item->text().toStdString() << " shares " << itemLetter.toStdString();
            }
        }
        // Also guards the loop itself: had the filter skipped the menus, no letter would have been
        // compared and the checks above would pass without testing anything.
        EXPECT_EQ(menuLetters.size(), 5u);
        ASSERT_NE(file, nullptr);

        // The keys are sent to the terminal area because that is where the focus is in normal use,
        // and where typed keys could be taken for the line.
        QWidget* area = window->findChild<QWidget*>("comm");
        area->setFocus();
        QTest::keyClick(area, Qt::Key_F, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == file; }, 5000))
            << "Alt+F did not open the File menu";
        // Esc goes to the open popup, which must close alone and leave the window visible.
        QTest::keyClick(file, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        EXPECT_TRUE(window->isVisible()) << "Esc in the menu closed the terminal";

        // A status text far longer than the screen is wide.
        window->terminal().panels[2] = std::string(400, 'W');
        window->refresh();
        QCoreApplication::processEvents();
        // The available area leaves out panels and docks of the desktop, and frameGeometry() below
        // includes the title bar and borders, so the whole window must fit.
        const QRect room = window->QWidget::screen()->availableGeometry();
        EXPECT_TRUE(room.contains(window->frameGeometry()))
            << window->frameGeometry().width() << " wide at " << window->frameGeometry().x();
        for (const char* panel : {"CommStatus", "Port", "Message", "Emulation", "Time"}) {
            auto* label = window->findChild<QLabel*>(panel);
            // A label's own position is relative to its parent, so it is mapped to the screen
            // before being compared with the room.
            EXPECT_TRUE(room.contains(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()))) << panel;
        }
        looked = true;
        area->setFocus();
        // With no menu open and the line disconnected, the same key now closes the window and lets
        // showTerminal return.
        QTest::keyClick(area, Qt::Key_Escape);
    });
    // If a terminal is still the active modal window after a minute, it is ended here, so the run
    // does not hang in showTerminal.
    QTimer::singleShot(60000, [] {
        if (auto* open = qobject_cast<ui::frmTerm*>(QApplication::activeModalWidget())) open->done(0);
    });
    ui::showTerminal(services, nullptr, "AB");
    EXPECT_TRUE(looked);
}

// Transmission Options opens the carrier setup on the terminal's carrier
// (locked), and the terminal reads the carrier again afterwards.
TEST_F(TerminalWindows, TransmissionOptionsOpensTheCarrierSetupOnTheCarrier) {
    testsupport::writeBytes(carrierFolder("AB") / "SEND", "ISA");
    bool looked = false, setUpShown = false;
    whenModal<ui::frmTerm>([&](ui::frmTerm* window) {
        QTRY_COMPARE(window->windowTitle(), QString("Terminal for Anthem Test - 5551234"));
        // Registered before the action is triggered, because the trigger returns only after the
        // setup window has closed again.
        whenModal<carriers::ui::frmCarrierOptions1>([&](carriers::ui::frmCarrierOptions1* setup) {
            auto* carrier = setup->findChild<QComboBox*>("cboSelectCarrier");
            EXPECT_EQ(carrier->currentText(), QString("Anthem Test"));
            // Locked, so the user cannot move to another carrier while the terminal stands on this
            // one.
            EXPECT_FALSE(carrier->isEnabled());
            setUpShown = true;
            setup->cmdCancel_Click();
        });
        window->findChild<QAction*>("mnuProperties")->trigger();
        EXPECT_TRUE(setUpShown);
        // The timer that runs the set-up has been started again, even though the setup window was
        // cancelled. Once it has stopped, the carrier has been read anew and the title must be the
        // same as before.
        EXPECT_TRUE(window->terminal().running(window->terminal().tmrRunOnOpen));
        QTRY_VERIFY(!window->terminal().running(window->terminal().tmrRunOnOpen));
        EXPECT_EQ(window->windowTitle(), QString("Terminal for Anthem Test - 5551234"));
        looked = true;
        window->findChild<QAction*>("mnuExit")->trigger();
    });
    ui::showTerminal(services, nullptr, "AB");
    EXPECT_TRUE(looked);
}

// No SEND file is written and no reply scripted: a mail-only session skips the search for a file
// to send and so raises no box.
TEST_F(TerminalWindows, AMailOnlyTerminalOffersNoSending) {
    bool looked = false;
    whenModal<ui::frmTerm>([&](ui::frmTerm* window) {
        QTRY_COMPARE(window->windowTitle(), QString("Terminal for Anthem Test - 5551234"));
        EXPECT_TRUE(shared.MailOnlySession);
        EXPECT_FALSE(window->findChild<QAction*>("ConnectAndSend")->isEnabled());
        EXPECT_TRUE(window->findChild<QAction*>("ConnectAndReceive")->isEnabled());
        looked = true;
        window->close();
    });
    // The last argument asks for mail only. The flag in shared is set while the window is open and
    // must be cleared on return, or the next terminal would not offer sending either.
    ui::showTerminal(services, nullptr, "AB", true);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(shared.MailOnlySession);
}

TEST_F(TerminalWindows, TheCarrierChooserHandsBackTheAbbreviation) {
    ui::frmSelectCarrier4Term chooser(data.string(), prompter);
    auto* pending = chooser.findChild<QListWidget*>("lstPendingCarriers");
    auto* all = chooser.findChild<QListWidget*>("lstAllCarriers");
    EXPECT_EQ(pending->count(), 3);  // AB, B3 and NL have files waiting
    EXPECT_EQ(all->count(), 5);      // every carrier but ZZ
    // The full list stays disabled until optAll is chosen, so at first only a pending carrier can
    // be picked.
    EXPECT_FALSE(all->isEnabled());
    prompter.reply(dlg::UserReply::OK);
    // Nothing is selected yet, so the button brings up a message, which is why a reply was queued.
    chooser.findChild<QPushButton*>("cmdShowTerm")->click();
    EXPECT_EQ(prompter.calls().back().text, "Please Select a carrier!");
    chooser.findChild<QRadioButton*>("optAll")->setChecked(true);
    all->setCurrentRow(1);
    chooser.findChild<QPushButton*>("cmdShowTerm")->click();
    // The result is the abbreviation, the form in which the terminal looks a carrier up.
    EXPECT_EQ(chooser.chosen(), "NP");
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
}

TEST_F(TerminalWindows, TheWebWindowOpensOnlyTheWebSiteAndMarksTheFileSent) {
    // A recording opener stands in for the browser.
    auto bin = folder / "bin";
    // The folder goes to the front of PATH, so the script below is found before any real xdg-open.
    // It appends its arguments to a log, one line for each call.
    std::filesystem::create_directories(bin);
    auto log = folder / "opened.txt";
    testsupport::writeBytes(bin / "xdg-open", "#!/bin/sh\necho \"$@\" >> " + log.string() + "\n");
    // The script must be executable or it could not be started.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string because setenv may invalidate the pointer getenv returned, and the old
    // value is needed at the end.
    std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    // The row for the file in the folder, which the window is to mark as sent.
    db::Database(data).exec("INSERT INTO STATUS (FILE, ABBR) VALUES ('WB1.F00', 'WB')");
    testsupport::writeBytes(carrierFolder("WB") / "WB1.F00", "ISA");
    shared.TermCarrierAbbr = "WB";
    {
        ui::frmWebFloat window(shared, prompter);
        // Shortened so that the test can watch the password disappear from the clipboard without a
        // long wait.
        window.clipboardClearMs = 50;
        window.show();
        EXPECT_EQ(window.windowTitle(), QString("Web based transmission for Web Payer"));
        auto* password = window.findChild<QLineEdit*>("txtBBSPW");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        window.findChild<QPushButton*>("cmdCopyPw")->click();
        EXPECT_EQ(QApplication::clipboard()->text(), QString("webpass"));
        QTRY_VERIFY(QApplication::clipboard()->text().isEmpty());
        // The opener is a separate process, so its log appears some time after the window is
        // shown.
        QTRY_VERIFY(std::filesystem::exists(log));
        auto* done = window.findChild<QPushButton*>("cmdOK");
        // The button stays disabled until the user has said what is to become of the file.
        EXPECT_FALSE(done->isEnabled());
        window.findChild<QRadioButton*>("optMark")->setChecked(true);
        done->click();
    }
    ::setenv("PATH", path.c_str(), 1);
    // The exact comparison also proves a single call, since a second would add another line. It is
    // retried because the shell creates the log before echo has written to it.
    QTRY_COMPARE(QString::fromStdString(testsupport::readBytes(log)), QString("https://upload.example.org/claims\n"));
    auto rows = db::Database(data).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'WB'");
    // Only the start is compared; the rest of the text is left open.
    EXPECT_EQ(std::get<std::string>(rows.rows[0][0]).substr(0, 5), "SENT ");
}

// The carrier's web address is replaced by the path of a local program, which must be answered
// with a message naming the allowed schemes.
TEST_F(TerminalWindows, TheWebWindowRefusesAnAddressThatIsNoWebSite) {
    db::Database(data).exec("UPDATE CARRIER SET WEB_ADDR = '/usr/bin/xterm' WHERE CAR_ABBR = 'WB'");
    shared.TermCarrierAbbr = "WB";
    testsupport::writeBytes(carrierFolder("WB") / "SEND", "ISA");
    prompter.reply(dlg::UserReply::OK);
    ui::frmWebFloat window(shared, prompter);
    window.show();
    // The check runs after the window is shown, so the box is awaited, and there must be exactly
    // one.
    QTRY_COMPARE(prompter.calls().size(), std::size_t(1));
    EXPECT_NE(prompter.calls()[0].text.find("only http and https addresses"), std::string::npos);
}

}  // namespace
}  // namespace qm::transmission::test
