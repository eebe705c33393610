/*
 * The preview window is shown over fixture practice tables and worked through its grid, buttons
 * and keys. A selection query is placed in the shared values, the window reads the claims from it,
 * and Next writes the kept claims to ECLAIMS, queues a claim file and hands its connection to a
 * callback. Before writing, Next has to obtain the practice and the data folder; if another run
 * has them it shows a message and stays open. The tests check the table, the queue and the
 * callback after events have run, since closing destroys the window.
 */
#include "altapoint/ui/frmAPPreviewClaims.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "altapoint/selection_query.h"
#include "batch/claim_run_lock.h"
#include "batch/practice_run.h"
#include "common/registry_routines.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/forked_child.h"
#include "support/sample_installation.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

// The windows work on shared, store and prompter of this fixture, so a window has to be gone
// before a test ends.
class PreviewWindow : public ::testing::Test {
protected:
    PreviewWindow() {
        practice = tmp.path() / "alta";
        std::filesystem::create_directories(practice);
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", practice);
        store.createKey(testsupport::kAppSettingsKey);
        shared.APDataFolder = practice.string();
    }
    // Puts the query into the shared values, as the window reads it from there, then shows the
    // window and lets it fill. The result may already be null, as when there is nothing to pull
    // and the window closes itself.
    QPointer<frmAPPreviewClaims> open(SelectionCriteria c) {
        const SelectionQuery q = BuildSelectionQuery(c, apdb::Dialect::LocalTables);
        shared.APLineSelect = q.select;
        shared.APLineWhere = q.where;
        shared.APOrderBy = q.orderBy;
        shared.APLineParams = q.params;
        QPointer<frmAPPreviewClaims> w = new frmAPPreviewClaims(
            shared, store, prompter, std::make_unique<apdb::DbfConnection>(practice),
            [this](std::unique_ptr<apdb::Connection> c) {
                handedOver = c != nullptr;
                // Prefix and folder are copied at the moment of the call, because that is when the
                // next step would read them from the shared values.
                prefixAtHandOver = shared.APPracticePrefix;
                folderAtHandOver = shared.APDataFolder;
            });
        w->show();
        QApplication::processEvents();
        return w;
    }
    SelectionCriteria abc() {
        SelectionCriteria c;
        c.practiceEntry = "ABC  -  Smith Clinic";
        return c;
    }
    testsupport::TempFolder tmp;
    std::filesystem::path practice;
    reg::Store store{tmp.path() / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    bool handedOver = false;
    std::string prefixAtHandOver, folderAtHandOver;
};

TEST_F(PreviewWindow, ListsTheClaimsAndHandsTheKeptOnesOver) {
    auto w = open(abc());
    ASSERT_TRUE(w);
    // Ten service lines belong to six claims, so the row count and the claim count differ.
    EXPECT_EQ(w->table()->rowCount(), 10);  // detail mode by default: each service line once
    EXPECT_TRUE(w->showDetailBox()->isChecked());
    EXPECT_EQ(w->claimCountLabel()->text(), "Total Claims Selected: 6");
    EXPECT_EQ(w->currentActionLabel()->text(), "*Some claims excluded due to missing payer IDs");

    // A refused keep shows its message and changes nothing.
    prompter.reply(dlg::UserReply::OK);
    // The click goes to the viewport because that is the widget of a table that receives mouse
    // events; the cell's rectangle is in the same coordinates.
    QTest::mouseClick(w->table()->viewport(), Qt::LeftButton, {},
                      w->table()->visualRect(w->table()->model()->index(0, 0)).center());
    EXPECT_EQ(prompter.calls().back().title, "Not enough information to include this claim!");
    // The space bar on a kept claim excludes it.
    w->table()->setCurrentCell(1, 0);
    QTest::keyClick(w->table(), Qt::Key_Space);
    EXPECT_EQ(w->claimCountLabel()->text(), "Total Claims Selected: 5");
    // After the space bar the cursor moves on a row, from 1 to 2, so repeated presses work down
    // the list.
    EXPECT_EQ(w->table()->currentRow(), 2);

    w->nextButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(handedOver);
    EXPECT_FALSE(w);
    // One row per kept claim: six were selected and one was excluded.
    EXPECT_EQ(db::Database(practice).queryAll("SELECT * FROM ECLAIMS").rows.size(), 5u);
    ASSERT_EQ(shared.ClaimFileQueue.count(), 1);
    // Queue rows are counted from 1.
    EXPECT_EQ(shared.ClaimFileQueue.row(1).fullPath, "APDDL");
    EXPECT_EQ(shared.ClaimFileQueue.row(1).carrierAbbr, "ZZ");
}

// Another selection that chooses another practice while the preview is
// open changes nothing the preview hands over, and a second pull is refused
// while one is open.
TEST_F(PreviewWindow, ThePreviewKeepsThePracticeItWasFilledFrom) {
    shared.APPracticePrefix = "ABC";
    auto w = open(abc());
    ASSERT_TRUE(w);
    // True as long as a preview exists; the check at the end of the test shows it turns false once
    // the window is gone.
    EXPECT_TRUE(frmAPPreviewClaims::raiseOpenPull());
    shared.APPracticePrefix = "XYZ";
    shared.APDataFolder = (tmp.path() / "other").string();
    // This condition matches no claim, so reading the query again at Next would leave ECLAIMS
    // empty instead of with six rows.
    shared.APLineWhere = " WHERE 1 = 0";
    w->nextButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(handedOver);
    // The shared values said XYZ just before Next, so the preview must put its own practice and
    // folder back before it calls on.
    EXPECT_EQ(prefixAtHandOver, "ABC");
    EXPECT_EQ(folderAtHandOver, practice.string());
    EXPECT_EQ(db::Database(practice).queryAll("SELECT * FROM ECLAIMS").rows.size(), 6u);
    EXPECT_FALSE(frmAPPreviewClaims::raiseOpenPull());
}

// Another workstation's run has the practice (a data folder of its own) or
// the data folder (two workstations on one): its generator is reading the
// selection, so Next is told who has it and writes no batch table. Once that
// run is over, Next hands over, and the generator that follows in this
// program finds the practice held for it.
TEST_F(PreviewWindow, NextWritesNoSelectionWhileAnotherRunHasThePracticeOrTheDataFolder) {
    const std::filesystem::path data = tmp.path() / "data";
    std::filesystem::create_directories(data);
    shared.DataFolder = data.string();
    shared.APPracticePrefix = "ABC";
    shared.APTableType = "ADS_CDX";
    // Compares the whole file byte by byte. A missing file reads as "none", so creating the table
    // counts as a change just as rewriting it does.
    const auto eclaimsNow = [&] {
        return std::filesystem::exists(practice / "ECLAIMS.dbf") ? testsupport::readBytes(practice / "ECLAIMS.dbf")
                                                                  : std::string("none");
    };
    const std::string eclaims = eclaimsNow();
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "the data folder" : "the practice");
        // The run is held by another process, so that Next meets a foreign holder and can name its
        // program number.
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
            // Both holders are declared outside the if so that they last until the child's
            // function ends.
            batch::ClaimRunHold run;
            batch::PracticeRunTake take;
            if (folder)
                run = batch::TakeClaimRun(data);
            else
                take = batch::TakeFolderPracticeRun(practice.string(), "ABC");
            line.tell(run.held() || take.hold ? 'h' : 'x');
            // Waiting here keeps the hold alive while the parent does its checks.
            line.hear();
        });
        // The parent goes on only when the child reports the hold; otherwise Next could get there
        // first and the test would prove nothing.
        ASSERT_EQ(child.hear(), 'h');
        handedOver = false;
        auto w = open(abc());
        ASSERT_TRUE(w);
        prompter.reply(dlg::UserReply::OK);
        w->nextButton()->click();
        QApplication::processEvents();
        EXPECT_FALSE(handedOver);
        ASSERT_FALSE(prompter.calls().empty());
        EXPECT_NE(prompter.calls().back().text.find(" (program " + std::to_string(child.pid()) + ", since "),
                  std::string::npos)
            << prompter.calls().back().text;
        // Bytes, queue and window are checked together: a refused Next must leave no trace and
        // keep the preview open for another try.
        EXPECT_EQ(eclaimsNow(), eclaims);
        EXPECT_EQ(shared.ClaimFileQueue.count(), 0);
        ASSERT_TRUE(w);
        // The window is closed in each pass so that the next one starts without an open preview.
        w->close();
        QApplication::processEvents();
    }

    bool heldForGenerator = false;
    // Built directly, because the callback of open() does not try to take the run. The query in
    // the shared values is still the one from the last pass.
    QPointer<frmAPPreviewClaims> w = new frmAPPreviewClaims(
        shared, store, prompter, std::make_unique<apdb::DbfConnection>(practice),
        [&](std::unique_ptr<apdb::Connection>) {
            handedOver = true;
            // Tried inside the callback, at the point where the generator would start. The hold
            // taken here is released at once, as only its existence matters.
            heldForGenerator = batch::TakePracticeRun(shared).hold != nullptr;
        });
    w->show();
    QApplication::processEvents();
    w->nextButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(heldForGenerator);
    EXPECT_NE(eclaimsNow(), eclaims);
}

TEST_F(PreviewWindow, ShowDetailIsStoredAndTheGridRebuilt) {
    auto w = open(abc());
    w->showDetailBox()->click();
    // The fallback is 1, so reading 0 proves that the click stored the choice.
    EXPECT_EQ(common::RegistryRoutines::at(store, common::kApplicationSettings).getNumber("CK_SHOW_DETAIL", 1), 0);
    // Without detail the grid shrinks from ten rows to eight, while the number of claims stays at
    // six.
    EXPECT_EQ(w->table()->rowCount(), 8);
    EXPECT_EQ(w->claimCountLabel()->text(), "Total Claims Selected: 6");
    w->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(w);
    EXPECT_FALSE(handedOver);
}

TEST_F(PreviewWindow, NothingToPullClosesTheWindow) {
    SelectionCriteria c = abc();
    // A lower limit above the fixture's bill numbers, so the query is valid but finds nothing.
    c.billsFrom = "5000";
    // Queued before open(), because the box already appears while that method processes events.
    prompter.reply(dlg::UserReply::OK);
    auto w = open(c);
    QApplication::processEvents();
    EXPECT_FALSE(w);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Nothing to Pull");
    EXPECT_EQ(prompter.calls()[0].text, "There were no claims to pull that met the criteria you specified");
}

}  // namespace
}  // namespace qm::altapoint

namespace qm::altapoint {
namespace {

// The claims could not be read: the window stays empty and offers no Next.
TEST_F(PreviewWindow, AFailedReadOffersNoNext) {
    prompter.reply(dlg::UserReply::OK);
    SelectionCriteria c = abc();
    const SelectionQuery q = BuildSelectionQuery(c, apdb::Dialect::LocalTables);
    shared.APLineSelect = q.select;
    // The column does not exist, so the read itself fails, in contrast to a query that merely
    // finds no claims.
    shared.APLineWhere = " WHERE NO_SUCH_COLUMN = 1";
    shared.APOrderBy = q.orderBy;
    // open() is not used, as it would replace the broken condition with a proper one.
    QPointer<frmAPPreviewClaims> w = new frmAPPreviewClaims(
        shared, store, prompter, std::make_unique<apdb::DbfConnection>(practice),
        [this](std::unique_ptr<apdb::Connection> c) { handedOver = c != nullptr; });
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.calls().empty(); }, 60000)) << "no error box";
    // Only the beginning is compared; what follows is the reason for the failure.
    EXPECT_EQ(prompter.calls()[0].text.rfind("The claims could not be read from the practice: ", 0), 0u)
        << prompter.calls()[0].text;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->table()->rowCount(), 0);
    EXPECT_FALSE(w->nextButton()->isEnabled());
    // The status line says so; it no longer says the claims are loading.
    auto* status = w->findChild<QLabel*>(QStringLiteral("lblCurrentAction"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("The claims could not be read"));
    // Qt ignores click() on a disabled button, so nothing may be handed over or queued.
    w->nextButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(shared.ClaimFileQueue.count(), 0);
    // The window stays open after the error, so the test destroys it before the fixture members it
    // refers to go away.
    delete w;
}

}  // namespace
}  // namespace qm::altapoint
