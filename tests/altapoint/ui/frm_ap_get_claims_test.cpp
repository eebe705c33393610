/*
 * Real widgets are driven over practice tables built from fixtures in a temporary folder, covering
 * the claim selection window, its lookups and the way from Next to the batch run. The selection
 * window fills the shared values and opens the preview through a hook; the preview's Next leads to
 * the generator, which ends in the batch callback if it succeeds. Ini file, registry store,
 * prompter and outbox show what was stored, asked and produced. A window may be destroyed once it
 * closes, so tests hold guarded pointers and let events run before looking at them.
 */
#include "altapoint/ui/frmAPGetClaims.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "altapoint/ui/frmAPGenClaims.h"
#include "altapoint/ui/frmAPLookup1.h"
#include "altapoint/ui/frmAPPreviewClaims.h"
#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

namespace fsx = std::filesystem;

// Owns everything the windows are given, so these members must outlive any window a test opens.
class GetClaimsWindow : public ::testing::Test {
protected:
    // Practice tables and template tables go into the same folder. The shared values are set here
    // because the window takes its folder from them when it opens.
    GetClaimsWindow() {
        alta = inst.root() / "alta";
        fsx::create_directories(alta);
        testsupport::makeTablesFromFolder(fsx::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", alta);
        testsupport::makeTablesFromFolder(fsx::path(QM_FIXTURES_DIR) / "altapoint" / "templates", alta);
        shared.DataFolder = inst.data().string();
        shared.APDataFolder = alta.string();
        shared.APTableType = "ADS_CDX";
        shared.IsAltaPoint = true;
    }
    // Returns once the window has connected. The window is not owned here; the QPointer turns null
    // when it is destroyed.
    QPointer<frmAPGetClaims> open() {
        QPointer<frmAPGetClaims> w = new frmAPGetClaims(shared, inst.store(), prompter, files, outbox,
                                                        [this] { ++batchRuns; });
        // The hook notes the preview so that a test can press its buttons, and has to show it as
        // well.
        w->setShowPreview([this](QWidget* p) {
            preview = qobject_cast<frmAPPreviewClaims*>(p);
            p->show();
        });
        w->show();
        // The window connects to its folder from its own short timer. A
        // timer of ours, started after it and longer, fires after it: timers
        // fire in the order they fall due.
        QObject after;
        bool connected = false;
        // The timer is tied to the local object after: if the wait fails, leaving this method
        // cancels it, and it cannot write to connected when that is gone.
        QTimer::singleShot(50, &after, [&] { connected = true; });
        // EXPECT is used because ASSERT returns without a value, which a method with a result
        // cannot do. The 60 seconds are only an upper limit; the wait ends as soon as the flag is
        // set.
        EXPECT_TRUE(QTest::qWaitFor([&] { return connected; }, 60000)) << "the window's timer never ran";
        return w;
    }
    testsupport::SampleInstallation inst{"apget"};
    fsx::path alta;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser files;
    testsupport::ListOutbox outbox;
    // Counts calls of the batch callback, so a test can tell none, one and a repeated run apart.
    int batchRuns = 0;
    QPointer<frmAPPreviewClaims> preview;
};

TEST_F(GetClaimsWindow, ListsThePracticesAndRemembersTheChoices) {
    // A different folder is remembered first, to show that the folder now opened goes to the top
    // of the list and the older one moves down to Dir2.
    common::cIniFile::forDataFolder(shared.DataFolder).setValue("Alta", "Dir1", "/somewhere/else");
    auto w = open();
    ASSERT_EQ(w->practiceBox()->count(), 2);
    EXPECT_EQ(w->practiceBox()->currentText(), "ABC  -  Smith Clinic");
    ASSERT_EQ(w->dataDirBox()->count(), 2);
    EXPECT_EQ(w->dataDirBox()->itemText(0).toStdString(), alta.string());
    const auto ini = common::cIniFile::forDataFolder(shared.DataFolder);
    EXPECT_EQ(ini.getValue("Alta", "PRACTICE-" + alta.string()), "ABC  -  Smith Clinic");
    EXPECT_EQ(ini.getValue("Alta", "Dir2"), "/somewhere/else");
    EXPECT_TRUE(w->electronicOnlyBox()->isChecked());  // CK_PAYER_ID defaults to 1

    w->institutionalOption()->setChecked(true);
    // The format is stored at the moment of the choice, before the window closes.
    EXPECT_EQ(ini.getValue("Alta", "CLAIM_FORMAT"), "UB92");
    w->close();

    // The next opening takes the folder's practice and the claim format back.
    ini.setValue("Alta", "PRACTICE-" + alta.string(), "xyz  -  jones family practice");
    auto again = open();
    // The entry was stored in lower case: it is matched regardless of case, and the box shows the
    // list's own spelling.
    EXPECT_EQ(again->practiceBox()->currentText(), "XYZ  -  Jones Family Practice");
    EXPECT_TRUE(again->institutionalOption()->isChecked());
    again->close();
}

TEST_F(GetClaimsWindow, LookupsFillTheFieldsAndKeysFollowTheRanges) {
    auto w = open();
    std::vector<std::string> asked;
    // Stands in for the lookup dialog: it notes the kind and the statement and always answers
    // SMITH01.
    w->setLookUp([&](const std::string& kind, const std::string& statement, apdb::Connection&) {
        asked.push_back(kind + "|" + statement);
        return std::string("SMITH01");
    });
    // The To field of a range has the index of its From field plus 7: 2 goes with 9, 4 with 11 and
    // 0 with 7.
    w->lookup(2);  // Patients From: its To field takes the code too
    EXPECT_EQ(w->rangeField(2)->text(), "SMITH01");
    EXPECT_EQ(w->rangeField(9)->text(), "SMITH01");
    w->rangeField(9)->setText("ZED01");
    w->lookup(2);
    EXPECT_EQ(w->rangeField(9)->text(), "ZED01");  // a filled To field is left alone
    w->lookup(11);  // a To button fills its own field only
    EXPECT_EQ(w->rangeField(11)->text(), "SMITH01");
    EXPECT_TRUE(w->rangeField(4)->text().isEmpty());
    ASSERT_EQ(asked.size(), 3u);
    // The table name starts with the chosen practice's prefix, here ABC. Field 11 asks for the
    // same kind of code as its From field 4.
    EXPECT_EQ(asked[2], "PTYPE1|SELECT CODE, DESC1 From ABC30 WHERE TYPE='1'");

    // Typed codes are upper-cased; F3 opens the field's lookup.
    w->tabs()->setCurrentIndex(1);
    // The page with the range fields was selected first because a field on a hidden page cannot
    // take the focus.
    w->rangeField(0)->setFocus();
    QTest::keyClicks(w->rangeField(0), "ab1c");
    EXPECT_EQ(w->rangeField(0)->text(), "AB1C");
    QTest::keyClick(w->rangeField(0), Qt::Key_F3);
    // The three direct lookups came before, so the key press makes the fourth entry.
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[3].substr(0, 4), "INS|");
    // Entering an empty To field takes the From text.
    w->rangeField(7)->clear();
    w->rangeField(7)->setFocus();
    // The F3 lookup had replaced AB1C in field 0 with SMITH01, so that is the text copied on
    // entering field 7.
    EXPECT_EQ(w->rangeField(7)->text(), "SMITH01");
    // Leaving Bills From fills an empty Bills To.
    w->billsFromField()->setFocus();
    w->billsFromField()->setText("1000");
    // Moving the focus away triggers the copy; setting the text alone would not show this rule.
    w->billDateFromField()->setFocus();
    EXPECT_EQ(w->billsToField()->text(), "1000");
    // The keypad's plus steps a date by a day; on an empty box it is today.
    QTest::keyClick(w->billDateFromField(), Qt::Key_Plus, Qt::KeypadModifier);
    // Only the length is checked, so the test does not depend on the day it runs.
    EXPECT_EQ(w->billDateFromField()->text().size(), 10);
    w->billDateFromField()->setText("01/05/2024");
    QTest::keyClick(w->billDateFromField(), Qt::Key_Plus, Qt::KeypadModifier);
    // A stepped date is written without leading zeros: 01/05/2024 becomes 1/6/2024.
    EXPECT_EQ(w->billDateFromField()->text(), "1/6/2024");
    // With Shift the step is a year and not a day, so 1/6/2024 goes to 1/6/2023.
    QTest::keyClick(w->billDateFromField(), Qt::Key_Minus, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->billDateFromField()->text(), "1/6/2023");
    // Ctrl+Tab switches the page.
    QTest::keyClick(w->billDateFromField(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    w->close();
}

TEST_F(GetClaimsWindow, ALookupWithoutAPracticeAsksForOne) {
    // The practices are listed from their 01 tables. Removing both before the window opens leaves
    // the list empty while the folder itself still exists.
    fsx::remove(alta / "ABC01.dbf");
    fsx::remove(alta / "XYZ01.dbf");
    auto w = open();
    EXPECT_EQ(w->practiceBox()->count(), 0);
    w->tabs()->setCurrentIndex(1);
    prompter.reply(dlg::UserReply::OK);
    w->lookup(0);
    EXPECT_EQ(prompter.calls().back().title, "Please Select a Practice");
    // The window goes back to the first page, where the practice is chosen.
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    w->close();
}

TEST_F(GetClaimsWindow, NextPullsThroughThePreviewAndTheGeneratorToTheBatchRun) {
    auto w = open();
    w->nextButton()->click();
    QApplication::processEvents();
    // Null means destroyed, not merely hidden.
    EXPECT_FALSE(w);  // the selection closes once the preview is up
    ASSERT_TRUE(preview);
    EXPECT_EQ(shared.APPracticePrefix, "ABC");
    prompter.reply(dlg::UserReply::OK);  // the unmatched payer's carrier TC is not installed
    // By the time events are processed the generator has run to its end and called back, so the
    // checks below need no further wait.
    preview->nextButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(batchRuns, 1);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Incorrect Carrier Abbreviation detected!");
    EXPECT_EQ(shared.CarriersToCheck.count(), 2);
    EXPECT_TRUE(shared.ClaimsReadyToCheck);
    EXPECT_EQ(outbox.rows.size(), 2u);
}

TEST_F(GetClaimsWindow, AMissingTemplateRunsNothingAndNoBatchRunFollows) {
    // The file goes before the window opens, yet the preview still comes up: its absence is
    // noticed only after the preview's Next.
    fsx::remove(alta / "ANSIICMD.dbf");
    auto w = open();
    w->nextButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(preview);
    // The missing file's message, then the generator window is closed by the user.
    QTimer closer;
    // This works from inside the event loop that runs while the generator window is up. It finds
    // that window among the top-level ones because the test is given no pointer to it.
    QObject::connect(&closer, &QTimer::timeout, [this] {
        // Closing the window before the message has been shown would end the run without testing
        // the missing file.
        if (prompter.calls().empty())
            return;  // not yet tested
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* gen = qobject_cast<frmAPGenClaims*>(top))
                gen->reject();
    });
    // Started before the click, so it is already ticking when the generator window appears.
    closer.start(20);
    prompter.reply(dlg::UserReply::OK);
    preview->nextButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Required Support File Missing");
    EXPECT_NE(prompter.calls()[0].text.find("'ANSIICMD.dbf'"), std::string::npos);
    // The generator was closed without success, so neither the callback nor the outbox may have
    // seen anything.
    EXPECT_EQ(batchRuns, 0);
    EXPECT_EQ(outbox.rows.size(), 0u);
}

// The generator window shows the practice's names as the letters they are.
TEST(GeneratorWindowText, NamesAreShownInTheirOwnLetters) {
    testsupport::TempFolder tmp;
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    testsupport::ListOutbox outbox;
    apdb::DbfConnection connection(tmp.path());
    frmAPGenClaims window(shared, store, prompter, outbox, connection);
    // The names are single-byte text: byte E9 must appear as the letter U+00E9, whereas reading it
    // as UTF-8 would give a replacement character. The literal is split because the d of "dicare"
    // would otherwise count as a further hex digit.
    window.showCarrier("M\xe9" "dicare");
    window.showClaim("M\xdcLLER01-1004");
    EXPECT_EQ(window.carrierLabel()->text(), QString::fromUtf8("M\u00e9dicare"));
    EXPECT_EQ(window.claimLabel()->text(), QString::fromUtf8("M\u00dcLLER01-1004"));
}

TEST(LookupDialog, ListsSortsSearchesAndAnswers) {
    testsupport::TempFolder tmp;
    testsupport::makeTablesFromFolder(fsx::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
    reg::Store store(tmp.path() / "registry");
    // The settings key is created first so that the sort choice has a place to be stored.
    store.createKey(testsupport::kAppSettingsKey);
    common::RegistryRoutines::at(store, common::kApplicationSettings)
        .SetRegistryValue("PAT", std::int32_t{1}, reg::ValueType::DWord);  // by name
    dlg::ScriptedPrompter prompter;
    apdb::DbfConnection c(tmp.path());
    // LookupStatement gives an optional; it may be dereferenced here because PAT is a known kind.
    frmAPLookup1 d("PAT", *LookupStatement("PAT", "ABC"), c, store, prompter);
    d.show();
    // The rows are filled in from the event loop after show(), so the test waits for the first one
    // before counting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.grid()->rowCount() > 0; }, 60000));
    EXPECT_EQ(d.windowTitle(), "Patient List");
    EXPECT_EQ(d.sortBox()->currentText(), "Patient Name");
    ASSERT_EQ(d.grid()->rowCount(), 5);
    EXPECT_EQ(d.grid()->item(0, 0)->text(), "DOE01");

    // The apostrophe would end a quoted SQL text if passed on as it is, and the lower-case letters
    // show that case is ignored.
    QTest::keyClicks(d.searchBox(), "o'b");
    ASSERT_EQ(d.grid()->rowCount(), 2);
    EXPECT_EQ(d.grid()->item(0, 0)->text(), "O'BRIEN01");
    // Down leads from the search box to the second row, SMITH01, and Return then accepts that row.
    QTest::keyClick(d.searchBox(), Qt::Key_Down);
    QTest::keyClick(d.searchBox(), Qt::Key_Return);
    EXPECT_EQ(d.answer(), "SMITH01");
    EXPECT_EQ(d.result(), QDialog::Accepted);

    // Choosing another sort is remembered for the kind.
    frmAPLookup1 again("PAT", *LookupStatement("PAT", "ABC"), c, store, prompter);
    again.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.grid()->rowCount() > 0; }, 60000));
    again.sortBox()->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to emit it.
    emit again.sortBox()->activated(0);
    // The fallback of 9 is no valid result here, so reading 0 proves that the choice was really
    // stored.
    EXPECT_EQ(common::RegistryRoutines::at(store, common::kApplicationSettings).getNumber("PAT", 9), 0);
    QTest::keyClick(again.searchBox(), Qt::Key_Escape);
    // Escape leaves an empty answer, so the caller can tell it from a chosen code.
    EXPECT_EQ(again.answer(), "");
    EXPECT_EQ(again.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace qm::altapoint
