// The report mailbox window and its two dialogs, offscreen, on a real data
// folder: opening with folders and the InBox, the preview on a click, the
// split kept in the settings, dropping reports on a folder, the toolbar's
// Get Mail, a new folder and a report added by hand.
// The shared values come before any Qt header (a member is named like a Qt macro).
#include "common/shared_values.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>

#include "common/registry_routines.h"
#include "common/tables/report_tables.h"
#include "fixture_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "platform/ui/modal_helper.h"
#include "responses/ui/frmAddCategory.h"
#include "responses/ui/frmQMail.h"
#include "responses/ui/frmQMailProps.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace sfs = std::filesystem;
using testsupport::writeBytes;

// These tests run the mailbox window on real tables in a temporary folder and check what it leaves
// there. The fixture fills the folder with two reports, a mail folder and a carrier list, and
// open() shows a window on them. Tests act through menu actions, mouse and key events or the
// window's handlers, then read the tables with SQL and the settings from the registry store.
// Windows opened one after another share tables and store, which is how the tests see what is
// kept.
const sfs::path kFixtures = sfs::path(QM_FIXTURES_DIR) / "responses";

// Stands in for the shell and notes each call in order. An empty carrier is recorded too: it is
// what the window passes when it has not settled on one carrier.
class RecordingShell : public MailboxShellPort {
public:
    void openInNotepad(const std::string& file) override { notepad.push_back(file); }
    void getMail(const std::string& carrier) override { mail.push_back(carrier); }
    std::vector<std::string> notepad, mail;
};

class MailboxWindow : public ::testing::Test {
protected:
    // Tables are created before rows go into them, and carriers() replaces any carrier table that
    // the fixture data brings.
    MailboxWindow() {
        shared.DataFolder = tmp.path().string();
        testsupport::makeTablesFromFolder(kFixtures / "data", tmp.path());
        carriers({"MC", "BS"});
        common::tables::CreateCategoriesTable(tmp.path());
        // KEY is quoted because it is also an SQL keyword. A folder directly under the InBox has
        // level 2, the level the new folder test expects as well.
        db().exec("INSERT INTO CATEGORY (\"KEY\", NAME, PARENT, LEVEL) VALUES ('Medicare', 'Medicare', 'INBOX', 2)");
        common::tables::CreateReportsTable(tmp.path());
        ack = (tmp / "ack.997").string();
        sfs::copy_file(kFixtures / "ack_accepted.997", ack);
        notice = (tmp / "notice.txt").string();
        writeBytes(notice, "Board notice");
        // Neither report is given a category, so both are listed in the InBox. The acknowledgement
        // is row 0 and the notice row 1, which is why selectRows({false, true}) picks the notice.
        db().exec("INSERT INTO RPTS (FILE, \"FROM\") VALUES (?, 'MC'), (?, 'MC')", {ack, notice});
    }
    db::Database db() { return db::Database(tmp.path()); }
    // Can be called again within a test: the old table file is removed first. The ZZ row is added
    // even for an empty list, so the table is never without rows, but the window does not offer ZZ
    // as a mail carrier.
    void carriers(const std::vector<std::string>& abbrs) {
        sfs::remove(tmp / "CARRIER.dbf");
        db::Database d = db();
        d.createTable("CARRIER", {{"CAR_ABBR", dbf::FieldType::Character, 2, 0},
                                  {"CAR_NAME", dbf::FieldType::Character, 40, 0}});
        d.exec("INSERT INTO CARRIER VALUES ('ZZ', 'Mixed')");
        for (const std::string& a : abbrs) d.exec("INSERT INTO CARRIER VALUES (?, ?)", {a, "Name " + a});
    }
    // Returns the first column of each row as text. The queries here have no ORDER BY, so checks
    // on several rows rely on the order in which the rows were inserted.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        db::Rows r = db().query(sql);
        while (r.next()) out.push_back(r.text(0));
        return out;
    }
    // Pending events are handled before the window is returned, so tests start from a window that
    // has settled. The caller owns it, and letting the pointer go destroys the window.
    std::unique_ptr<frmQMail> open() {
        auto window = std::make_unique<frmQMail>(shared, store, prompter, chooser, shell);
        window->show();
        QApplication::processEvents();
        return window;
    }

    // Declared before the store, whose files lie inside this folder, so the folder object outlives
    // the store.
    testsupport::TempFolder tmp{"qm_mailbox_window"};
    reg::Store store{tmp / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    RecordingShell shell;
    std::string ack, notice;
};

TEST_F(MailboxWindow, OpensOnTheInBoxAndPreviewsTheFirstReport) {
    auto window = open();
    EXPECT_EQ(window->currentFolder(), "INBOX");
    QTreeWidgetItem* root = window->tree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "InBox");
    EXPECT_EQ(root->child(1)->text(0), "Deleted Items");
    EXPECT_EQ(root->child(0)->child(0)->text(0), "Medicare");
    ASSERT_EQ(window->list()->topLevelItemCount(), 2);
    EXPECT_EQ(window->list()->topLevelItem(0)->text(1), "997 Acknowledgement");
    EXPECT_EQ(window->list()->topLevelItem(0)->text(3), "Claim Batch 1 OK");
    EXPECT_TRUE(window->preview()->toPlainText().contains("ACCEPTED") ||
                !window->preview()->toPlainText().isEmpty());
    // Selecting rows in code does not by itself update the preview; the click handler does that
    // for the selected row.
    window->selectRows({false, true});
    window->lsvReports_ItemClick();
    EXPECT_EQ(window->preview()->toPlainText(), "Board notice");
}

// A refill that leaves the shown report first and selected does not preview
// it again (no second translation); a click on it does.
TEST_F(MailboxWindow, ARefillKeepsThePreviewOfTheSameReport) {
    auto window = open();
    const QString translation = window->preview()->toPlainText();
    ASSERT_FALSE(translation.isEmpty());
    // The marker text shows whether the preview is written again: a new translation would replace
    // "kept".
    window->preview()->setPlainText("kept");
    window->FillReportsListView();
    EXPECT_EQ(window->preview()->toPlainText(), "kept");
    window->lsvReports_ItemClick();
    EXPECT_EQ(window->preview()->toPlainText(), translation);
}

// A payer's acknowledgment is kept as it arrived: previewing it (at every
// opening of the mailbox, and on a click) changes neither its bytes nor its
// time, and writes no file beside it.
TEST_F(MailboxWindow, APreviewLeavesTheReportAsItArrivedAndWritesNothing) {
    for (const char* fixture : {"ack_errors_unbroken.997", "ack_accepted.997", "ta1_rejected.997"}) {
        SCOPED_TRACE(fixture);
        // The constructor has already put a file at this path, so the copy must be allowed to
        // overwrite it.
        sfs::copy_file(kFixtures / fixture, ack, sfs::copy_options::overwrite_existing);
        // A time 49 hours back lies far from the present, so rewriting the file would give it a
        // plainly different time even if the bytes came out the same.
        const auto arrived = sfs::file_time_type::clock::now() - std::chrono::hours(49);
        sfs::last_write_time(ack, arrived);
        const std::string bytes = testsupport::readBytes(ack);
        for (int opening = 0; opening < 2; ++opening) {
            auto window = open();
            // The acknowledgement must be the first row, or the checks below would be about the
            // preview of another report.
            ASSERT_EQ(window->list()->topLevelItem(0)->text(1), "997 Acknowledgement");
            EXPECT_FALSE(window->preview()->toPlainText().isEmpty());
            window->lsvReports_ItemClick();
        }
        EXPECT_EQ(testsupport::readBytes(ack), bytes);
        EXPECT_EQ(sfs::last_write_time(ack), arrived);
        for (const auto& entry : sfs::directory_iterator(tmp.path())) {
            const std::string name = entry.path().filename().string();
            // Files whose names start with ack.997 are looked for, so a copy such as ack.997.txt
            // would be reported while the tables in the same folder are not.
            EXPECT_FALSE(name.starts_with("ack.997") && name != "ack.997") << name << " was written";
        }
    }
}

TEST_F(MailboxWindow, TheSplitReturnsAtTheNextOpening) {
    {
        auto window = open();
        EXPECT_FLOAT_EQ(window->treeFraction(), 0.2f);
        // Both actions are switches: one trigger hides the pane and the next shows it again.
        window->findChild<QAction*>("mnuPreview")->trigger();
        EXPECT_TRUE(window->preview()->isHidden());
        window->findChild<QAction*>("mnuCategories")->trigger();
        window->close();
    }
    const auto qmail = common::RegistryRoutines::at(store, common::kQmail);
    // A hidden tree is stored as 0 percent of the width and a hidden preview as 100 percent for
    // what lies above it. The default of -1 tells a stored 0 from a missing value.
    EXPECT_EQ(qmail.getNumber("PercentH", -1), 0);
    EXPECT_EQ(qmail.getNumber("PercentV", -1), 100);
    auto window = open();
    EXPECT_TRUE(window->tree()->isHidden());
    EXPECT_FALSE(window->findChild<QAction*>("mnuCategories")->isChecked());
    EXPECT_FALSE(window->findChild<QAction*>("mnuPreview")->isChecked());
    window->findChild<QAction*>("mnuCategories")->trigger();
    // Showing the tree again brings it back at 0.2 of the width, although the stored value was 0,
    // so it cannot return with no width.
    EXPECT_FLOAT_EQ(window->treeFraction(), 0.2f);
    EXPECT_GT(window->tree()->width(), 0);
}

TEST_F(MailboxWindow, DraggingTheTreeBarMovesItAndSavesOnRelease) {
    auto window = open();
    QWidget* surface = window->centralWidget();
    QWidget* tree = window->findChild<QWidget*>("Picture1");
    // QRect::right() is the last column inside the tree, so adding 2 lands just beyond it on the
    // bar: a tree from 0 with width 200 gives 199, and the press is at 201.
    const QPoint bar(tree->geometry().right() + 2, surface->height() / 2);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, bar);
    // The event is built by hand so that it reports the left button as held, as a drag does, and
    // it goes straight to the surface that took the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(surface->width() / 2, bar.y()), surface->mapToGlobal(QPointF(surface->width() / 2, bar.y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    EXPECT_NEAR(window->treeFraction(), 0.5f, 0.02f);
    const auto qmail = common::RegistryRoutines::at(store, common::kQmail);
    EXPECT_EQ(qmail.getNumber("PercentH", -1), 20);  // not yet: saved when the button comes up
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(surface->width() / 2, bar.y()));
    // The setting is a whole percentage, so a tree at half the width is stored as about 50. The
    // tolerance of 2 leaves room for rounding and the width of the bar.
    EXPECT_NEAR(qmail.getNumber("PercentH", -1), 50, 2);
    EXPECT_NEAR(tree->width(), surface->width() / 2, 4);
}

TEST_F(MailboxWindow, DroppingOnAFolderMovesTheSelectedReports) {
    auto window = open();
    window->selectRows({false, true});
    QTreeWidgetItem* medicare = window->tree()->topLevelItem(0)->child(0)->child(0);
    // The drop handler takes no position. It uses the folder noted by the last drag over the tree,
    // so this call must come first.
    window->tvwCategories_DragOver(window->tree()->visualItemRect(medicare).center());
    EXPECT_EQ(window->dropTarget(), "Medicare");
    window->tvwCategories_DragDrop();
    EXPECT_EQ(column("SELECT CATEGORY FROM RPTS"), (std::vector<std::string>{"", "Medicare"}));
    // The list shows the InBox, so the moved report leaves it and one of the two rows stays.
    EXPECT_EQ(window->list()->topLevelItemCount(), 1);
    EXPECT_EQ(window->dropTarget(), "");
    // Dropping must also stop the scroll timer, or the tree would go on scrolling after the drag
    // has ended.
    EXPECT_FALSE(window->scrollTimerOn());
    window->selectFolder("Medicare");
    EXPECT_EQ(window->state().rows.at(0).file, notice);
    window->tvwCategories_DragOver(QPoint(5, 2));  // the top band
    EXPECT_TRUE(window->scrollTimerOn());
}

TEST_F(MailboxWindow, DelAndF4ActOnTheSelectedReports) {
    auto window = open();
    window->selectRows({false, true});
    // The note is queued before F4 is sent, because the window asks for it while handling the key.
    prompter.input("checked");
    // The keys are sent as releases, first to the preview and later to the tree, which shows that
    // they work on the selected reports whichever pane gets them.
    QKeyEvent f4(QEvent::KeyRelease, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(window->preview(), &f4);
    EXPECT_EQ(column("SELECT NOTE FROM RPTS WHERE FILE LIKE '%notice.txt'"), std::vector<std::string>{"checked"});
    // The row is selected again, so Del acts on the notice whatever selection F4 has left.
    window->selectRows({false, true});
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(window->tree(), &del);
    // Deleting moves the report to the DELETED category; its row stays in the table and can still
    // be found by file name.
    EXPECT_EQ(column("SELECT CATEGORY FROM RPTS WHERE FILE LIKE '%notice.txt'"), std::vector<std::string>{"DELETED"});
    EXPECT_EQ(window->list()->topLevelItemCount(), 1);
}

TEST_F(MailboxWindow, GetMailHandsTheCarrierOver) {
    {
        auto window = open();
        // Each carrier is preceded by a comma and a space, the first one included, and ZZ is left
        // out.
        EXPECT_EQ(window->mailCarrierList(), ", MC, BS");
        // With two carriers the button cannot settle on one and passes an empty string, while
        // picking BS from its menu passes BS.
        window->findChild<QToolButton*>("mnuGetMail")->click();
        window->tbrQMail_ButtonMenuClick("BS");
        EXPECT_EQ(shell.mail, (std::vector<std::string>{"", "BS"}));
    }
    shell.mail.clear();
    // The table is changed before the next window opens. With a single carrier the button passes
    // it directly; with none, below, it passes an empty string again.
    carriers({"B3"});
    auto window = open();
    window->findChild<QToolButton*>("mnuGetMail")->click();
    EXPECT_EQ(shell.mail, std::vector<std::string>{"B3"});
    carriers({});
    auto none = open();
    none->findChild<QToolButton*>("mnuGetMail")->click();
    EXPECT_EQ(shell.mail.back(), "");
}

TEST_F(MailboxWindow, NewFolderDialogAddsTheFolderUnderTheChosenParent) {
    auto window = open();
    // The handler is armed first, since the menu click does not return until the dialog is closed.
    ui::testing::whenModal<frmAddCategory>([](frmAddCategory* dialog) {
        dialog->nameBox()->setText("Payers");
        dialog->findChild<QPushButton*>("cmdOK")->click();
    });
    window->tbrQMail_ButtonMenuClick("AddCat");
    // Parent and level are joined into one text because column() reads a single column; INBOX/2
    // puts the folder directly under the InBox.
    EXPECT_EQ(column("SELECT PARENT || '/' || LEVEL FROM CATEGORY WHERE \"KEY\" = 'Payers'"),
              std::vector<std::string>{"INBOX/2"});
    EXPECT_EQ(window->tree()->topLevelItem(0)->child(0)->childCount(), 2);
    // Refilling the tree for the new folder must not move the user away from the one being viewed.
    EXPECT_EQ(window->currentFolder(), "INBOX");
}

TEST_F(MailboxWindow, AddReportStoresTheChosenFileOnOK) {
    auto window = open();
    const std::string extra = (tmp / "extra.txt").string();
    writeBytes(extra, "extra report");
    chooser.choose(extra);
    ui::testing::whenModal<frmQMailProps>([](frmQMailProps* dialog) {
        // A report being added can be applied at once, whereas the properties of a stored report
        // become applicable only after a change.
        EXPECT_TRUE(dialog->applyEnabled());
        dialog->findChild<QPushButton*>("cmdOK")->click();
    });
    window->findChild<QToolButton*>("mnuAddReport")->click();
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE LIKE '%extra.txt'"), std::vector<std::string>{"1"});
    EXPECT_EQ(window->list()->topLevelItemCount(), 3);
}

TEST_F(MailboxWindow, PropertiesKeepTheDialogOpenOnARefusedDate) {
    MailboxList list;
    list.rows = FillReportsListView(tmp.path(), "INBOX", prompter);
    // The flags run parallel to the rows, so this picks the acknowledgement, the first report
    // inserted.
    list.selected = {true, false};
    frmQMailProps dialog(tmp.path(), prompter, chooser, list, false);
    ASSERT_TRUE(dialog.load());
    EXPECT_FALSE(dialog.applyEnabled());
    // There is no month 13 or day 45, so OK shows a message and neither closes the dialog nor
    // drops the pending change.
    dialog.findChild<QLineEdit*>("txtFirstViewed")->setText("13/45/2026");
    prompter.reply(dlg::UserReply::OK);
    dialog.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_EQ(prompter.calls().back().text, "The First Viewed Date must be a Valid Date");
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(dialog.applyEnabled());
    dialog.findChild<QLineEdit*>("txtFirstViewed")->setText("12/14/2026");
    dialog.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(column("SELECT VIEWED FROM RPTS WHERE FILE LIKE '%ack.997'"), std::vector<std::string>{"12/14/2026"});
    // The dialog updates the caller's list as well as the table, so the two agree without the list
    // being filled again.
    EXPECT_EQ(list.rows[0].viewed, "12/14/2026");
}

}  // namespace
}  // namespace qm::responses
