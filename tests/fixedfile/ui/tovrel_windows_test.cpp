#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "fixedfile/ui/frmGetTovrel.h"
#include "fixedfile/ui/frmTovrelError.h"
#include "fixedfile/tovrel_run.h"
#include "platform/ui/modal_helper.h"
#include "common/vbformat.h"
#include "sample_installation.h"
#include "shell/ui/frm_main.h"
#include <QAction>

namespace qm::fixedfile::testing {
namespace {

using ui::testing::whenModal;
namespace fsys = std::filesystem;

// ---- the missing-field dialog ----

struct DialogCase {
    // Goes into d[1], and decides how the typed text is treated: for 5 and 9 it must be a date and
    // comes back as yyyymmdd, while 15 returns "3/5/61" as typed.
    const char* field;
    const char* typed;
    const char* expected;  // nullptr: the dialog stays open with the date message
};

// Each case goes through the whole dialog: OK stays disabled while the box is empty, text turns to
// upper case as it is set, and a date field is checked when OK is clicked. So "Jun 7, 2010" in
// field 9 answers 20100607, and "soon" in field 5 is refused.
TEST(frmTovrelError, AnswersTheTypedValueInUpperCase) {
    const DialogCase cases[] = {
        {"3", "abc 12", "ABC 12"},
        {"15", "3/5/61", "3/5/61"},
        {"5", "3/5/1961", "19610305"},
        {"9", "Jun 7, 2010", "20100607"},
        {"5", "soon", nullptr},
        {"4", "{stop}", "{STOP}"},
    };
    for (const DialogCase& c : cases) {
        dlg::ScriptedPrompter prompter;
        common::ErrorDescriptor d;
        d[1] = c.field;
        // The descriptor carries single-byte Latin-1 text, whereas the label is compared with
        // Unicode text, so this also covers the conversion on the way to the screen.
        d[2] = "Dub\xe9, Ren\xe9" "e";
        d[3] = "P2";
        d[6] = "Patient SSN";
        d[9] = "1002";
        // Only the refused date raises a message, so only that case needs a reply.
        if (!c.expected) prompter.reply(dlg::UserReply::OK);
        QtMissingField port(prompter, nullptr);
        bool sawDisabled = false;
        // Armed before port.ask, which does not return until the dialog has closed.
        whenModal<frmTovrelError>([&](frmTovrelError* dialog) {
            auto* ok = dialog->findChild<QPushButton*>("cmdOK");
            auto* box = dialog->findChild<QLineEdit*>("txtNewValue");
            EXPECT_EQ(dialog->findChild<QLabel*>("lblPtNameIs")->text(), QString::fromUtf8("Dub\u00e9, Ren\u00e9e"));
            EXPECT_EQ(dialog->findChild<QLabel*>("lblInvoice")->text(), "1002");
            QTest::keyClick(dialog, Qt::Key_Return);  // OK is disabled: nothing answers
            sawDisabled = !ok->isEnabled() && dialog->isVisible();
            box->setText(QString::fromLatin1(c.typed));
            EXPECT_EQ(box->text(), QString::fromLatin1(c.typed).toUpper());
            ok->click();
            if (!c.expected) {
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(prompter.calls().back().text, "Please enter a Valid Date for this field");
                // After a refused date the dialog is still open. Ignore closes it so that ask can
                // return, which is why that case expects {Ignore}.
                dialog->findChild<QPushButton*>("cmdIgnore")->click();
            }
        });
        const std::string answer = port.ask(d);
        EXPECT_TRUE(sawDisabled) << c.typed;
        EXPECT_EQ(answer, c.expected ? c.expected : "{Ignore}") << c.typed;
    }
}

// The buttons answer in mixed case. The same word typed into the box comes back in upper case, as
// {STOP} in the test above, so the two spellings both reach the caller.
TEST(frmTovrelError, ButtonsAnswerTheirWords) {
    const std::pair<const char*, const char*> buttons[] = {
        {"cmdIgnore", "{Ignore}"}, {"cmdExclude", "{Exclude}"}, {"cmdStopChecking", "{Stop}"}};
    for (const auto& [button, word] : buttons) {
        dlg::ScriptedPrompter prompter;
        QtMissingField port(prompter, nullptr);
        whenModal<frmTovrelError>([&](frmTovrelError* dialog) {
            dialog->findChild<QPushButton*>(button)->click();
        });
        EXPECT_EQ(port.ask(common::ErrorDescriptor{}), word);
    }
}

// ---- the window ----

void connected(frmGetTovrel* w);

struct WindowBench {
    testsupport::SampleInstallation install{"qm_tovrel_window"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    ScriptedMissingField missing;
    // Records the kind asked for and hands out replies in order. An empty reply stands for a
    // cancelled look-up, and so does an exhausted queue, which unlike ScriptedMissingField does
    // not throw.
    struct Lookup : eligibility::CodeLookupPort {
        std::deque<std::string> replies;
        std::vector<std::string> kinds;
        std::string choose(std::string_view kind, const std::string&, apdb::Connection&) override {
            kinds.emplace_back(kind);
            std::string r = replies.empty() ? "" : replies.front();
            if (!replies.empty()) replies.pop_front();
            return r;
        }
    } lookup;
    fsys::path alta, alta2;

    // The tables are in place before shared points at them, since the window reads the practice
    // list from APDataFolder once it is opened. The second folder is built but not selected.
    WindowBench() {
        alta = install.root() / "alta";
        alta2 = install.root() / "Alta2";
        testsupport::makeTablesFromFolder(fixtureDir() / "altapoint", alta);
        testsupport::makeTablesFromFolder(fixtureDir() / "altapoint2", alta2);
        testsupport::makeTablesFromFolder(fixtureDir() / "data", install.data());
        shared.DataFolder = install.data().string();
        shared.APDataFolder = alta.string();
        shared.APTableType = "ADS_CDX";
    }
    common::cIniFile ini() const { return common::cIniFile::forDataFolder(install.data()); }
    // The window has no parent and may delete itself after a run. The QPointer turns null when
    // that happens; a test whose window stays open deletes it before the bench goes away. The day
    // is set before show so that it is known when the window starts working.
    QPointer<frmGetTovrel> open() {
        QPointer<frmGetTovrel> w = new frmGetTovrel(shared, install.store(), prompter, files, &lookup, nullptr, &missing);
        w->setToday([] { return *common::DateTime::fromParts(2010, 6, 7); });
        w->show();
        connected(w);
        return w;
    }
};

// Lets the window's one-shot connect run (it fills the practice list).
void connected(frmGetTovrel* w) {
    // A single-shot QTimer turns inactive just before its slot runs, but qWaitFor looks at the
    // condition between rounds of event handling, so the slot has returned by the time the wait
    // ends.
    auto* timer = w->findChild<QTimer*>("tmrConnect");
    EXPECT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 60000));
}

QString practiceOf(frmGetTovrel* w) { return w->findChild<QComboBox*>("cboAPPractice")->currentText(); }

void chooseFolder(frmGetTovrel* w, int index) {
    auto* dirs = w->findChild<QComboBox*>("cboDataDir");
    dirs->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so it
    // is sent by hand.
    emit dirs->activated(index);
    connected(w);
}

TEST(frmGetTovrel, EachFolderRemembersItsPractice) {
    WindowBench b;
    b.ini().setValue("Alta", "Dir1", b.alta2.string());
    // The trailing slash makes this a second spelling of the folder in use. The list must still
    // hold two entries, not three.
    b.ini().setValue("Alta", "Dir2", b.alta.string() + "/");
    QPointer<frmGetTovrel> w = b.open();
    auto* dirs = w->findChild<QComboBox*>("cboDataDir");
    ASSERT_EQ(dirs->count(), 2);  // the folder in use once, then the other
    EXPECT_EQ(dirs->itemText(0).toStdString(), b.alta.string());
    EXPECT_EQ(practiceOf(w), "T1  -  SUNRISE FAMILY PRACTICE");
    EXPECT_EQ(b.ini().getValue("Alta", "PRACTICE-" + b.alta.string()), "T1  -  SUNRISE FAMILY PRACTICE");

    // The chosen folder moves to the top of the list, so index 1 is the other folder every time.
    // That is why the same call below switches back and forth between alta and alta2.
    chooseFolder(w, 1);
    EXPECT_EQ(b.shared.APDataFolder, b.alta2.string());
    // The choice is also stored in the registry settings, besides the shared values of the running
    // program.
    EXPECT_EQ(common::RegistryRoutines::at(b.install.store(), common::kApplicationSettings).getText("FormPath"),
              b.alta2.string());
    EXPECT_EQ(dirs->itemText(0).toStdString(), b.alta2.string());
    EXPECT_EQ(practiceOf(w), "T2  -  SECOND STREET CLINIC");
    // Picking a practice writes it to the ini file at once, under a key that contains the folder,
    // so that the return to alta2 below finds XY and not the first entry, T2.
    w->findChild<QComboBox*>("cboAPPractice")->setCurrentIndex(1);
    EXPECT_EQ(b.ini().getValue("Alta", "PRACTICE-" + b.alta2.string()), "XY  -  XY ORTHOPEDICS");

    chooseFolder(w, 1);
    EXPECT_EQ(practiceOf(w), "T1  -  SUNRISE FAMILY PRACTICE");
    chooseFolder(w, 1);
    EXPECT_EQ(practiceOf(w), "XY  -  XY ORTHOPEDICS");

    // Browse to T2's file: that practice is chosen though XY was remembered.
    b.files.choose((b.alta2 / "T201.dbf").string());
    w->cmdBrowseDataDir_Click();
    connected(w);
    // After browsing, the folder is the path of the chosen file up to and including its last
    // slash, unlike a folder picked from the list.
    EXPECT_EQ(b.shared.APDataFolder, b.alta2.string() + "/");
    EXPECT_EQ(practiceOf(w), "T2  -  SECOND STREET CLINIC");
    EXPECT_EQ(b.files.requests().back().title, "Please Select any AltaPoint Data File...");
    delete w.data();
}

TEST(frmGetTovrel, RangeAidsAndLookUps) {
    WindowBench b;
    QPointer<frmGetTovrel> w = b.open();
    auto* from = w->findChild<QLineEdit*>("txtBillDateFrom");
    // In an empty box the keypad plus enters today, which the bench has set to 7 June 2010. In a
    // filled box plus and minus move by a day, or with Shift by a year: 06/07/2010 becomes
    // 6/7/2011, then 6/6/2011. Moved dates lose their leading zeros.
    QTest::keyClick(from, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(from->text(), "06/07/2010");
    QTest::keyClick(from, Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(from->text(), "6/7/2011");
    QTest::keyClick(from, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(from->text(), "6/6/2011");
    QTest::keyClick(from, Qt::Key_1);
    EXPECT_EQ(from->text(), "6/6/20111");  // other keys type as usual

    // Boxes 0 and 7 are the two ends of one range. The first look-up fills both because box 7 is
    // empty; the second changes box 0 alone, since box 7 already holds AET. The empty third reply
    // is a cancel, yet it is still counted in kinds.
    b.lookup.replies = {"AET", "ZZZ", ""};
    w->cmdLookup_Click(0);
    EXPECT_EQ(w->findChild<QLineEdit*>("txtRange0")->text(), "AET");
    EXPECT_EQ(w->findChild<QLineEdit*>("txtRange7")->text(), "AET");
    w->cmdLookup_Click(0);
    EXPECT_EQ(w->findChild<QLineEdit*>("txtRange0")->text(), "ZZZ");
    EXPECT_EQ(w->findChild<QLineEdit*>("txtRange7")->text(), "AET");
    w->cmdLookup_Click(7);  // cancelled: nothing changes
    EXPECT_EQ(w->findChild<QLineEdit*>("txtRange7")->text(), "AET");
    EXPECT_EQ(b.lookup.kinds, (std::vector<std::string>{"INS", "INS", "INS"}));
    delete w.data();
}

TEST(frmGetTovrel, LookUpWithoutPracticeAsksForOne) {
    WindowBench b;
    // A folder without tables leaves the practice list empty, which is the state this test needs.
    b.shared.APDataFolder = (b.install.root() / "empty").string();
    fsys::create_directories(b.shared.APDataFolder);
    QPointer<frmGetTovrel> w = b.open();
    // Starting on the second tab makes the jump back to the first, where the practice is chosen,
    // visible to the checks below.
    w->findChild<QTabBar*>("tabTovrel")->setCurrentIndex(1);
    b.prompter.reply(dlg::UserReply::OK);
    w->cmdLookup_Click(3);
    EXPECT_EQ(b.prompter.calls().back().title, "Please Select a Practice");
    EXPECT_EQ(w->findChild<QTabBar*>("tabTovrel")->currentIndex(), 0);
    EXPECT_TRUE(w->findChild<QWidget*>("picOptions0")->isVisible());
    EXPECT_TRUE(b.lookup.kinds.empty());
    delete w.data();
}

TEST(frmGetTovrel, NextWritesTheFileAndCloses) {
    WindowBench b;
    QPointer<frmGetTovrel> w = b.open();
    // An empty selection: a message, and the window stays on its pages.
    w->findChild<QLineEdit*>("txtRange0")->setText("NONE");
    b.prompter.reply(dlg::UserReply::OK);
    w->cmdNext_Click();
    // An ASSERT, because the lines below use the window and would go through a null pointer if it
    // had closed.
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->findChild<QPushButton*>("cmdNext")->isVisible());

    w->findChild<QLineEdit*>("txtRange0")->clear();
    w->findChild<QCheckBox*>("ckMarkField")->setChecked(true);
    // The scripted port takes the place of the dialog, so the date is given as yyyymmdd, the form
    // the dialog would return. The menu test types 5/15/1970 for the same question.
    b.missing.answers = {"987654321", "19700515"};
    b.prompter.reply(dlg::UserReply::OK);
    w->cmdNext_Click();
    // The window closes and deletes itself after a successful run, so this test has no delete of
    // its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 60000)) << "the window did not close after its run";
    const fsys::path out = b.install.data() / "Tovrel";
    EXPECT_EQ(testsupport::readBytes(out / "Tovrel100607.txt"),
              testsupport::readBytes(fixtureDir() / "golden" / "Tovrel100607.txt"));
    EXPECT_TRUE(fsys::exists(out / "Tovrel100607-3.txt"));
}

TEST(frmGetTovrel, AltaPointSixOffersNoRun) {
    WindowBench b;
    b.shared.APTableType = "ADS_ADT";
    // Queued before open, because the message already comes up while the window connects.
    b.prompter.reply(dlg::UserReply::OK);
    QPointer<frmGetTovrel> w = b.open();
    EXPECT_FALSE(w->findChild<QPushButton*>("cmdNext")->isEnabled());
    EXPECT_NE(b.prompter.calls().back().text.find("Tovrel reads AltaPoint 5 data only"), std::string::npos);
    delete w.data();
}

}  // namespace
}  // namespace qm::fixedfile::testing

namespace qm::fixedfile::testing {
namespace {

// The visibility check passes over a window that has been closed but not yet deleted.
frmGetTovrel* openTovrelWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* tovrel = qobject_cast<frmGetTovrel*>(w); tovrel && tovrel->isVisible()) return tovrel;
    return nullptr;
}

// Arms the answer to one dialog. The optional then runs before OK is clicked, so the watcher for
// the next dialog is in place before the run goes on and asks its next question.
void answer(const char* typed, std::function<void()> then = {}) {
    whenModal<frmTovrelError>([typed, then](frmTovrelError* dialog) {
        dialog->findChild<QLineEdit*>("txtNewValue")->setText(QString::fromLatin1(typed));
        if (then) then();
        dialog->findChild<QPushButton*>("cmdOK")->click();
    });
}

// The menu item opens one window; a marked run over the bills writes the
// golden file, and the next run finds no bill left.
TEST(frmGetTovrel, FromTheMenuARunMarksItsBills) {
    WindowBench b;
    shell::frmMain main(b.install.store(), b.shared, b.prompter, shell::StartupEnvironment{});
    QAction* item = main.findChild<QAction*>("mnuTovrel");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor([] { return openTovrelWindow() != nullptr; }, 60000)) << "the menu opened no window";
    QPointer<frmGetTovrel> w = openTovrelWindow();
    ASSERT_FALSE(w.isNull());
    connected(w);
    item->trigger();
    EXPECT_EQ(openTovrelWindow(), w.data());  // brought forward, not opened twice

    w->findChild<QCheckBox*>("ckMarkField")->setChecked(true);
    w->findChild<QLineEdit*>("txtBilllingFrom")->setText("1001");
    w->findChild<QLineEdit*>("txtBilllingTo")->setText("1004");
    // Two questions come up in this run: the number is typed into the first dialog, and the date
    // into the second, armed from inside the first.
    answer("987654321", [] { answer("5/15/1970"); });
    b.prompter.reply(dlg::UserReply::OK);
    // A window opened from the menu is not given a fixed day, so the file name carries the real
    // date. The content must still equal the golden file of 2010, byte for byte.
    const std::string today = common::FormatDate(common::DateTime::now(), "yymmdd");
    w->findChild<QPushButton*>("cmdNext")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 60000)) << "the window did not close after its run";
    const fsys::path out = b.install.data() / "Tovrel";
    EXPECT_EQ(testsupport::readBytes(out / ("Tovrel" + today + ".txt")),
              testsupport::readBytes(fixtureDir() / "golden" / "Tovrel100607.txt"));
    EXPECT_EQ(testsupport::readBytes(out / ("Tovrel" + today + "-3.txt")),
              testsupport::readBytes(fixtureDir() / "golden" / "Tovrel100607.txt"));

    // The first window is gone by now, so the menu opens a new one. No bill range is typed this
    // time; the marks left by the first run are what leaves nothing to write.
    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor([] { return openTovrelWindow() != nullptr; }, 60000)) << "the menu opened no window";
    QPointer<frmGetTovrel> again = openTovrelWindow();
    ASSERT_FALSE(again.isNull());
    connected(again);
    again->findChild<QCheckBox*>("ckMarkField")->setChecked(true);
    b.prompter.reply(dlg::UserReply::OK);
    again->findChild<QPushButton*>("cmdNext")->click();
    // A run without bills shows its message and keeps the window open, so it is deleted here by
    // hand.
    EXPECT_FALSE(again.isNull());
    EXPECT_NE(b.prompter.calls().back().text.find("No bill"), std::string::npos);
    delete again.data();
}

}  // namespace
}  // namespace qm::fixedfile::testing
