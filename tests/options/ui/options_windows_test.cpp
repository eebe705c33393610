// The options windows offscreen: the Options dialog's loading, marking and
// keys; the association grid's in-place editing by key events; the
// question's replies. (Their captions are checked with every other window's
// in tests/ui/window_text_test.cpp.)
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "common/registry_routines.h"
#include "common/settings_fixture.h"
#include "options/server_info.h"
#include "options/ui/frm_file_association_ask.h"
#include "options/ui/frm_file_associations.h"
#include "options/ui/frm_options.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::options {
namespace {

namespace stdfs = std::filesystem;

// Finds a descendant by object name and by type, so asking for QWidget matches a widget of any
// class with that name. A miss records a test failure that shows the name, but the null still goes
// back to the caller. Most callers dereference it at once, so a renamed widget ends in a crash
// just after that message.
template <class W>
W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Gives each test its own data folder, shared values, prompter and help recorder, which the
// windows under test use by reference or pointer. Tests change shared_ first and then call open(),
// because the window is built from the values it finds there.
class OptionsWindowTest : public common::SettingsStoreTest {
protected:
    void SetUp() override {
        shared_.DataFolder = data_.path().string();
        // One byte is enough for the report templates: the tests compare their names and never
        // read their contents.
        for (const char* name : {"Error1.rpt", "Summary1.rpt"}) testsupport::writeBytes(data_.path() / name, "x");
        stdfs::create_directories(data_.path() / "Reports");
    }
    // Builds a new dialog but does not show it; a test that sends keys or checks visibility calls
    // show() itself. The recording help is attached here so that F1 leaves a request to inspect.
    std::unique_ptr<frmOptions> open() {
        auto window = std::make_unique<frmOptions>(store(), shared_, prompter_, serverInfo_);
        window->setHelp(&help_);
        return window;
    }
    // Reads a value back from the store itself, not from the window, to prove what was written. A
    // value that is absent comes back as nullopt, which compares unequal to any expected value, so
    // the check fails without throwing.
    std::optional<reg::Value> stored(std::string_view key, std::string_view name) {
        return store().get(std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(key), name);
    }

    testsupport::TempFolder data_{"qm-options-ui"};
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    // Takes prompter_ in its initializer, so it has to stay declared after it: members are
    // initialized in declaration order.
    ServerInfoNotAvailable serverInfo_{prompter_};
    dlg::RecordingHelp help_;
};

TEST_F(OptionsWindowTest, OpensWithTheStoredValuesAndApplyDisabled) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), "Options");
    auto* apply = child<QPushButton>(window.get(), "cmdApply");
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(child<QComboBox>(window.get(), "cboTimeout")->currentText(), "60");
    EXPECT_EQ(child<QComboBox>(window.get(), "cboRetries")->currentIndex(), 3);
    EXPECT_EQ(child<QComboBox>(window.get(), "cboTimeout")->count(), 22);
    EXPECT_EQ(child<QComboBox>(window.get(), "cboRetryInterval")->count(), 11);
    EXPECT_TRUE(child<QCheckBox>(window.get(), "ckDisableMultipleFileSending")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(window.get(), "optPreviewErr")->isChecked());  // defaults were written
    EXPECT_FALSE(child<QLineEdit>(window.get(), "txtSegLogSize")->isEnabled());
    // Asks for isHidden because isVisible is false for every child of a window that has not been
    // shown, and so would prove nothing here.
    EXPECT_TRUE(child<QWidget>(window.get(), "frmAPDataFormat")->isHidden());
    // Nothing has been applied yet, so the value must be in the store without any help from the
    // Apply button.
    EXPECT_EQ(stored(common::kApplicationSettings, "BATCHID"), reg::Value::dword(0));
}

TEST_F(OptionsWindowTest, ChangesEnableApplyAndF2Applies) {
    auto window = open();
    auto* apply = child<QPushButton>(window.get(), "cmdApply");
    // The log size alone is an edit.
    auto* segment = child<QCheckBox>(window.get(), "ckSegmentFile");
    segment->click();
    EXPECT_TRUE(child<QLineEdit>(window.get(), "txtSegLogSize")->isEnabled());
    ASSERT_TRUE(apply->isEnabled());
    // Applying here turns the button off again, so that the size edit below is the only thing that
    // can turn it back on.
    window->cmdApply_Click();
    ASSERT_FALSE(apply->isEnabled());
    // setText emits textChanged but not textEdited, so the window has to notice changes that were
    // not typed by the user.
    child<QLineEdit>(window.get(), "txtSegLogSize")->setText("250");
    EXPECT_TRUE(apply->isEnabled());
    window->show();
    // The key is sent to the window itself, so the result does not depend on which field has the
    // focus.
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(stored(common::kTroubleshooting, "SegmentLogSize"), reg::Value::dword(250));
    EXPECT_EQ(stored(common::kTroubleshooting, "SegmentLogOn"), reg::Value::dword(1));

    // The text report greys its template box and keeps its text.
    child<QRadioButton>(window.get(), "optErrUseText")->click();
    EXPECT_FALSE(child<QLineEdit>(window.get(), "txtErrRpt")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(window.get(), "txtErrRpt")->text(), "Error1.rpt");
    EXPECT_TRUE(apply->isEnabled());
    // A chosen option stays chosen when clicked again.
    child<QRadioButton>(window.get(), "optErrUseText")->click();
    EXPECT_TRUE(child<QRadioButton>(window.get(), "optErrUseText")->isChecked());
}

TEST_F(OptionsWindowTest, BrowseButtonsTakeTheFolderOrTheFullPath) {
    auto window = open();
    dlg::ScriptedFileChooser chooser;
    // The answers are used up in order, one for each browse click below: a cancel, then a folder,
    // then a file.
    chooser.cancel().choose("/srv/in").choose("/t/Mine.rpt");
    window->setFileChooser(&chooser);
    auto* apply = child<QPushButton>(window.get(), "cmdApply");
    auto* folder = child<QLineEdit>(window.get(), "txtDefaultDownloadDir");
    const QString before = folder->text();
    child<QPushButton>(window.get(), "cmdBrowseDownloadDir")->click();  // cancelled
    EXPECT_EQ(folder->text(), before);
    EXPECT_FALSE(apply->isEnabled());
    child<QPushButton>(window.get(), "cmdBrowseDownloadDir")->click();
    // The chooser answered "/srv/in"; the window adds the closing slash to a folder. The report
    // template further down keeps the chosen path unchanged.
    EXPECT_EQ(folder->text(), "/srv/in/");
    EXPECT_TRUE(apply->isEnabled());
    child<QPushButton>(window.get(), "cmdBrowseSum")->click();
    EXPECT_EQ(child<QLineEdit>(window.get(), "txtSumRpt")->text(), "/t/Mine.rpt");
    ASSERT_EQ(chooser.requests().size(), 3u);
    EXPECT_TRUE(chooser.wasFolderChoice(0));  // a folder chooser, not an open-file dialog
    EXPECT_TRUE(chooser.wasFolderChoice(1));
    EXPECT_FALSE(chooser.wasFolderChoice(2));
    EXPECT_EQ(chooser.requests()[1].title, "Please select the folder you want to store downloaded reports in...");
    // SetUp stores DataFolder without a closing slash, so the slash expected here is added by the
    // window.
    EXPECT_EQ(chooser.requests()[2].startFolder, shared_.DataFolder + "/");
    EXPECT_EQ(chooser.requests()[2].filter, "Crystal Report Template Files  (*.rpt)|*.rpt|All Files (*.*)|*.*");
}

// OK applies first and closes only if that succeeds. "abc" brings up the timeout message and
// leaves the dialog open; "45" is stored and closes it as accepted.
TEST_F(OptionsWindowTest, OkStaysOpenWhenApplyStops) {
    auto window = open();
    window->show();
    child<QComboBox>(window.get(), "cboTimeout")->setEditText("abc");
    // The reply must be queued before OK is pressed, since the refusal asks the prompter during
    // that call.
    prompter_.reply(dlg::UserReply::OK);
    window->cmdOK_Click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompter_.calls().at(0).text, kTimeoutInvalid);
    child<QComboBox>(window.get(), "cboTimeout")->setEditText("45");
    window->cmdOK_Click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(stored(common::kTransmission, "Timeout"), reg::Value::dword(45));
}

TEST_F(OptionsWindowTest, TabsSetTheHelpTopicAndKeysAct) {
    auto window = open();
    window->show();
    QTest::keyClick(window.get(), Qt::Key_F1);
    auto* tabs = child<QTabWidget>(window.get(), "tbsOptions");
    tabs->setCurrentIndex(1);
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_EQ(help_.requests.size(), 2u);
    EXPECT_EQ(help_.requests[0].context, 14100);  // the page shown on opening, not the overview
    EXPECT_EQ(help_.requests[1].context, 14200);
    EXPECT_EQ(help_.requests[1].set, dlg::HelpSet::General);
    // Changing to the second tab also disables the page that was left, not just hides it.
    EXPECT_FALSE(tabs->widget(0)->isEnabled());
    EXPECT_TRUE(tabs->widget(1)->isEnabled());
    // F2 without changes does nothing; Esc closes without writing.
    QTest::keyClick(window.get(), Qt::Key_F2);
    EXPECT_TRUE(prompter_.calls().empty());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // Rejected is also the result a dialog starts with, so the visibility check above is what
    // proves that Esc closed it.
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

TEST_F(OptionsWindowTest, AltaPointVersionFrame) {
    // These must be set before open(): the frame's visibility and the server label are checked
    // right after opening, with no refresh in between.
    shared_.IsAltaPoint = true;
    shared_.PGServer = "db1";
    shared_.PGPort = 5432;
    auto window = open();
    EXPECT_FALSE(child<QWidget>(window.get(), "frmAPDataFormat")->isHidden());
    EXPECT_TRUE(child<QWidget>(window.get(), "ckAutoProcessAllNew")->isHidden());
    EXPECT_EQ(child<QLabel>(window.get(), "lblPGServerInfo")->text(), "server=db1; port=5432");
    auto* edit = child<QPushButton>(window.get(), "cmdEditPGServer");
    EXPECT_TRUE(child<QRadioButton>(window.get(), "optAPdbf")->isChecked());
    EXPECT_FALSE(edit->isEnabled());
    child<QRadioButton>(window.get(), "optAPPG")->click();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(child<QPushButton>(window.get(), "cmdApply")->isEnabled());
    // The server window is not part of this program: the button says so.
    prompter_.reply(dlg::UserReply::OK);
    edit->click();
    EXPECT_EQ(prompter_.calls().at(0).text, kServerInfoNotAvailable);
    window->cmdApply_Click();
    EXPECT_EQ(stored(common::kApplicationSettings, "ADSTableType"), reg::Value::string("postgres"));
    // Apply updates the shared values as well as the store, so code holding shared_ sees the new
    // table type without reading the store again.
    EXPECT_EQ(shared_.APTableType, "postgres");
}

// Adds an association editor over fixture tables. The grid, list and button pointers belong to the
// editor and are valid only while it lives. As a member of the derived class, the editor is
// destroyed before the base's data folder and prompter.
class AssociationGridTest : public OptionsWindowTest {
protected:
    void SetUp() override {
        OptionsWindowTest::SetUp();
        // The tables have to be in the folder before the editor is built, because the tests expect
        // its grid to be filled from them.
        testsupport::makeTablesFromFolder(QM_FIXTURES_DIR "/options", data_.path());
        editor_ = std::make_unique<frmFileAssociations>(AssociationPlaces{data_.path(), &store(), "/opt/q", nullptr},
                                                        prompter_);
        editor_->show();
        grid_ = child<QTableWidget>(editor_.get(), "flexGrid");
        list_ = child<QListWidget>(editor_.get(), "lstActions");
        apply_ = child<QPushButton>(editor_.get(), "cmdApply");
        grid_->setFocus();
    }
    // Expects an item in the cell; QTableWidget returns null for a cell that was never given one.
    QString cell(int r, int c) { return grid_->item(r, c)->text(); }
    void go(int r, int c) { grid_->setCurrentCell(r, c); }

    std::unique_ptr<frmFileAssociations> editor_;
    QTableWidget* grid_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Entering a cell marks it. The first key typed into a marked cell replaces the text and clears
// the mark, and later keys append: "C", "Cl" and so on to "Claims".
TEST_F(AssociationGridTest, TypingReplacesThenAppends) {
    EXPECT_EQ(grid_->rowCount(), 5);
    go(0, 1);
    EXPECT_TRUE(editor_->cellMarked(0, 1));
    QTest::keyClicks(grid_, "Claims");
    EXPECT_EQ(cell(0, 1), "Claims");
    EXPECT_FALSE(editor_->cellMarked(0, 1));
    EXPECT_TRUE(apply_->isEnabled());
    QTest::keyClick(grid_, Qt::Key_Escape);  // a control character is not typed
    EXPECT_EQ(cell(0, 1), "Claims");
}

// Backspace shortens "F00" to "F0" but leaves the mark on, so the next key still replaces the
// whole text. The result is "G", not "F0G".
TEST_F(AssociationGridTest, BackspaceKeepsTheMark) {
    go(1, 0);
    QTest::keyClick(grid_, Qt::Key_Backspace);
    EXPECT_EQ(cell(1, 0), "F0");
    EXPECT_TRUE(editor_->cellMarked(1, 0));
    QTest::keyClicks(grid_, "G");
    EXPECT_EQ(cell(1, 0), "G");
}

// Return goes through columns 0, 1 and 2 and then to column 0 of the next row, passing over the
// action column. In column 2 typing does not edit text: "y" gives Yes, "x" gives No, and Backspace
// changes nothing.
TEST_F(AssociationGridTest, EnterMovesAndYesNoInTheAssociateColumn) {
    go(0, 0);
    QTest::keyClick(grid_, Qt::Key_Return);
    EXPECT_EQ(grid_->currentColumn(), 1);
    QTest::keyClick(grid_, Qt::Key_Return);
    EXPECT_EQ(grid_->currentColumn(), 2);
    QTest::keyClicks(grid_, "x");
    EXPECT_EQ(cell(0, 2), "No");
    QTest::keyClicks(grid_, "y");
    EXPECT_EQ(cell(0, 2), "Yes");
    QTest::keyClick(grid_, Qt::Key_Backspace);
    EXPECT_EQ(cell(0, 2), "Yes");
    QTest::keyClick(grid_, Qt::Key_Return);
    EXPECT_EQ(grid_->currentRow(), 1);
    EXPECT_EQ(grid_->currentColumn(), 0);
    go(4, 2);
    QTest::keyClick(grid_, Qt::Key_Return);  // the last row: its own first cell
    EXPECT_EQ(grid_->currentRow(), 4);
    EXPECT_EQ(grid_->currentColumn(), 0);
}

TEST_F(AssociationGridTest, ActionListOverTheCell) {
    go(3, 3);  // "Process The File"
    ASSERT_TRUE(list_->isVisible());
    // The list opens on "Ask Me" although the cell holds another action, so the highlighted entry
    // does not show the cell's present value.
    EXPECT_EQ(list_->currentItem()->text(), "Ask Me");
    QTest::keyClick(list_, Qt::Key_Escape);
    EXPECT_FALSE(list_->isVisible());
    EXPECT_EQ(cell(3, 3), "Process The File");
    EXPECT_FALSE(apply_->isEnabled());

    go(2, 0);
    go(2, 3);  // "Edit the File": the list's "Edit The File" differs
    list_->setCurrentRow(2);
    // Return copies the text of the chosen entry into the cell and closes the list, whereas Escape
    // above left both the cell and Apply untouched.
    QTest::keyClick(list_, Qt::Key_Return);
    EXPECT_FALSE(list_->isVisible());
    EXPECT_EQ(cell(2, 3), "Edit The File");
    EXPECT_TRUE(apply_->isEnabled());
}

// Follows the row count: five rows, four after removing UNC, five again after adding, which puts
// the new row at index 4. "ABCD" is refused and the editor stays open; one Backspace makes it
// "ABC", and the second OK writes the table.
TEST_F(AssociationGridTest, AddRemoveEnableApplyAndOkWrites) {
    editor_->cmdRemove_Click();  // the current row, UNC
    EXPECT_TRUE(apply_->isEnabled());
    editor_->cmdAdd_Click();
    EXPECT_EQ(grid_->currentRow(), 4);
    QTest::keyClicks(grid_, "ABCD");
    prompter_.reply(dlg::UserReply::OK);
    editor_->cmdOK_Click();
    EXPECT_TRUE(editor_->isVisible());  // refused: more than three characters
    QTest::keyClick(grid_, Qt::Key_Backspace);
    editor_->cmdOK_Click();
    EXPECT_FALSE(editor_->isVisible());
    const db::RowSet t = db::Database(data_.path()).queryAll("SELECT EXT, ACTION FROM FILE_EXT");
    ASSERT_EQ(t.rows.size(), 5u);
    EXPECT_EQ(t.at(0, "EXT"), db::Value(std::string("F00")));
    EXPECT_EQ(t.at(4, "EXT"), db::Value(std::string("ABC")));
    // The test typed only an extension, so 4 is the action a new row is stored with when none is
    // chosen.
    EXPECT_EQ(t.at(4, "ACTION"), db::Value(std::int64_t{4}));
}

// Uses the plain options fixture because it starts without a FILE_EXT table, which lets the test
// see whether an answer created one.
TEST_F(OptionsWindowTest, QuestionReplies) {
    struct Case {
        const char* option;  // nullptr: as opened
        bool always;
        bool cancel;
        const char* reply;
        std::optional<std::int64_t> stored;  // UNC's ACTION afterwards; nullopt: no table
    };
    // All cases share one data folder, so the case that creates the table must stay last; placed
    // earlier, it would break the "no table" checks after it. The second case shows that Cancel
    // wins over a chosen option and a ticked box: the reply is "4" and nothing is stored.
    const Case cases[] = {
        {nullptr, false, false, "0", std::nullopt},
        {"optProcess", true, true, "4", std::nullopt},
        {"optEdit", false, false, "2", std::nullopt},
        {"optProcess", true, false, "1", 1},
    };
    for (const Case& c : cases) {
        frmFileAssociationAsk ask("UNC", data_.path(), prompter_);
        ask.show();
        // Until the question is answered, reply() still holds the extension that was passed in.
        EXPECT_EQ(ask.reply(), "UNC");
        if (c.option) child<QRadioButton>(&ask, c.option)->click();
        if (c.always) child<QCheckBox>(&ask, "ckDontAskAgain")->click();
        if (c.cancel) ask.cmdCancel_Click();
        else ask.cmdOK_Click();
        EXPECT_EQ(ask.reply(), c.reply);
        db::Database db(data_.path());
        if (!c.stored) {
            EXPECT_FALSE(db.tableExists("FILE_EXT")) << c.reply;
        } else {
            const db::RowSet t = db.queryAll("SELECT EXT, ACTION FROM FILE_EXT");
            // Only one extension was answered, yet the new table has three rows; UNC is the first
            // and carries the stored action.
            ASSERT_EQ(t.rows.size(), 3u);
            EXPECT_EQ(t.at(0, "ACTION"), db::Value(*c.stored));
        }
    }
}

}  // namespace
}  // namespace qm::options
