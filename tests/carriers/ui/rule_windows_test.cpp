// The rule-table and routing windows, offscreen, on real tables: the matrix
// viewer with its search, editors and write-back; the CPT/ICD9 editor; the
// receiver-ID list with its commands and editor.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "carriers/rule_tables_fixture.h"
#include "carriers/ui/frmAddCPTCrossChecking.h"
#include "carriers/ui/frmEditMatrixRow.h"
#include "carriers/ui/frmEditRCVIDS.h"
#include "carriers/ui/frmMatrix.h"
#include "carriers/ui/frmRCVIDS.h"
#include "carriers/ui/frmSelectMatrix.h"
#include "carriers/ui/rule_table_windows.h"
#include "platform/registry/registry.h"
#include "common/shared_values.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"

namespace qm::carriers::ui {
namespace {

using carriers::testing::RuleTablesGround;
using dlg::UserReply;
namespace stdfs = std::filesystem;

// Finds a named child widget. A missing one is reported by name, but the null pointer is still
// returned, so a caller that goes on to use it will crash after the message.
template <class T>
T* child(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Reads one column from top to bottom as the list shows it now, so the sorting tests compare the
// displayed order and not the order in the table.
QStringList column(QTreeWidget* list, int c) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
    return out;
}

// Returns the first row at or after `from` whose text equals `text` exactly, or -1. Several rows
// can share an element ID, so tests that need one particular row look it up by the key in column
// 7.
int rowOf(QTreeWidget* list, const QString& text, int c = 0, int from = 0) {
    for (int i = from; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(c) == text) return i;
    return -1;
}

// Qt keeps the current item and the selection apart, so both are set here to one row. The row must
// exist: topLevelItem() gives null for -1 or a row past the end, and the last line dereferences
// it.
void selectOnly(QTreeWidget* list, int row) {
    list->clearSelection();
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
}

// ---- matrix viewer --------------------------------------------------------

class MatrixViewer : public ::testing::Test {
protected:
    // Opens the viewer and fills it by calling the timer's handler, so the rows are there on
    // return. list_ belongs to the returned window: it dangles once that window is destroyed, and
    // a second open() points it at the new list.
    std::unique_ptr<frmMatrix> open(const std::string& table) {
        auto w = std::make_unique<frmMatrix>(g_.mc.string(), table, prompter_);
        w->show();
        w->tmrFillListBox_Timer();
        list_ = w->findChild<QTreeWidget*>("lsvMatrix");
        return w;
    }
    std::string stored(const std::string& sql) {
        const auto c = RuleTablesGround::column(g_.mc, sql);
        return c.empty() ? "<none>" : c.front();
    }

    RuleTablesGround g_;
    dlg::ScriptedPrompter prompter_;
    QTreeWidget* list_ = nullptr;
};

TEST_F(MatrixViewer, X12ListSortsOnItsHiddenKeyThenByHeaderClicks) {
    auto w = open("MCMatrix");
    ASSERT_EQ(list_->columnCount(), 8);
    EXPECT_EQ(list_->headerItem()->text(2), "MIN");
    EXPECT_EQ(list_->headerItem()->text(7), "KEYFIELD");
    // The key column is squeezed to a pixel at most but still holds its text, which is why rowOf
    // can search it.
    EXPECT_LE(list_->columnWidth(7), 1);
    EXPECT_EQ(list_->topLevelItem(0)->text(0), "ZZ109");  // empty key first
    // The segment number is padded with zeros to eight digits, so sorting the keys as text also
    // sorts them by number: 00002500 comes before 00005500, and SBR01 stands above CLM05-1.
    const int clm = rowOf(list_, "00005500-CLM05-1", 7);
    const int sbr = rowOf(list_, "00002500-SBR01", 7);
    ASSERT_GE(clm, 0);
    EXPECT_GT(clm, sbr);
    // First click on a visible header keeps the ascending order; the second reverses it.
    w->lsvMatrix_ColumnClick(1);
    QStringList names = column(list_, 1);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    w->lsvMatrix_ColumnClick(1);
    names = column(list_, 1);
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));
    w->lsvMatrix_ColumnClick(0);  // another column keeps the descending order
    // Walking the list backwards and finding it ascending proves that it is descending from the
    // top.
    const QStringList ids = column(list_, 0);
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
}

TEST_F(MatrixViewer, AFolderThatCannotBeOpenedEndsTheFillWithAnEmptyList) {
    // Both answers must end the same way: the window stays open with its eight headings and no
    // rows. The reply is queued before the fill because the error box asks for it during that
    // call.
    for (UserReply answer : {UserReply::Ignore, UserReply::Abort}) {
        SCOPED_TRACE(dlg::replyName(answer));
        frmMatrix w((g_.mc / "gone").string(), "MCMatrix", prompter_);
        w.show();
        prompter_.reply(answer);
        w.tmrFillListBox_Timer();
        EXPECT_EQ(prompter_.calls().back().title, "Error");
        EXPECT_NE(prompter_.calls().back().text.find("in tmrFillListBox_Timer"), std::string::npos);
        auto* list = w.findChild<QTreeWidget*>("lsvMatrix");
        EXPECT_EQ(list->topLevelItemCount(), 0);
        EXPECT_EQ(list->columnCount(), 8);
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_EQ(prompter_.pending(), 0u);
}

TEST_F(MatrixViewer, NsfListKeepsStoredOrder) {
    // The table name selects the layout. This one has seven columns, with "Position" where the X12
    // list has "MIN", and no hidden key to sort on.
    auto w = open("MATRIX");
    EXPECT_EQ(list_->columnCount(), 7);
    EXPECT_EQ(list_->headerItem()->text(2), "Position");
    EXPECT_EQ(column(list_, 0), (QStringList{"AA0-01", "AA0-02", "AA0-20", "BA0-01", "BA0-05", "CA0-01", "CA0-04"}));
}

TEST_F(MatrixViewer, SearchStartsAfterTheSelectionAndRemembersItsText) {
    // The search text is static and outlives a window. Text left by an earlier test would let F3
    // search at once, and the count of prompts below would be wrong.
    frmMatrix::searchText().clear();
    auto w = open("MCMATRIX");
    const int first = rowOf(list_, "NM101");
    selectOnly(list_, first);
    // Lower case on purpose: "nm1" has to find NM102 and NM103, so the search ignores case.
    prompter_.input("nm1");
    w->Form_KeyDown(Qt::Key_F3, Qt::NoModifier);  // asks: no text yet
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "What would you like to search for?");
    EXPECT_EQ(list_->currentItem()->text(0), "NM102");  // the selected row itself is passed over
    w->Form_KeyDown(Qt::Key_F3, Qt::ShiftModifier);     // find next without asking
    EXPECT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(list_->currentItem()->text(0), "NM103");
    w->Form_KeyDown(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);  // does nothing
    EXPECT_EQ(prompter_.calls().size(), 1u);
    w.reset();
    // A viewer opened later finds the text again; a search with no match says so.
    auto again = open("MCMATRIX");
    EXPECT_EQ(frmMatrix::searchText(), "nm1");
    // Two answers are queued in the order they are used: the text to look for, then OK for the box
    // that reports no match.
    prompter_.input("QQQ").reply(UserReply::OK);
    again->Form_KeyDown(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(prompter_.calls().back().text, "No match found");
    // Cancelling the question does not bring back the earlier text; the remembered text ends up
    // empty.
    prompter_.cancelInput();
    again->Form_KeyDown(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(frmMatrix::searchText(), "");
}

TEST_F(MatrixViewer, EveryEditedRowIsWrittenHoweverItsEditorCloses) {
    auto w = open("MCMATRIX");
    const int nm103 = rowOf(list_, "00000400-NM103", 7);
    const int se09 = rowOf(list_, "SE09");
    // Two rows are selected, so one call to cmdEditSelected_Click opens two editors in turn, which
    // `opened` counts.
    list_->clearSelection();
    list_->topLevelItem(nm103)->setSelected(true);
    list_->topLevelItem(se09)->setSelected(true);
    int opened = 0;
    // The runner takes the place of showing the editor modally, so the test can work its boxes and
    // buttons without blocking.
    w->setEditorRunner([&](QDialog& editor) {
        ++opened;
        if (editor.findChild<QLineEdit*>("txtElementID")->text() == "NM103") {
            editor.findChild<QLineEdit*>("txtName")->setText("Applied name");
            editor.findChild<QPushButton*>("cmdApply")->click();
            // This change comes after Apply and is dropped by the Cancel below, so the table must
            // hold "Applied name".
            editor.findChild<QLineEdit*>("txtName")->setText("Not applied");
        }
        editor.findChild<QPushButton*>("cmdCancel")->click();
    });
    // The row with an empty minimum cannot be written: the error box, answered Ignore.
    prompter_.reply(UserReply::Ignore);
    w->cmdEditSelected_Click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(stored("SELECT NAME FROM MCMATRIX WHERE SEGINDEX = 400 AND ELEMENT_ID = 'NM103'"), "Applied name");
    // The SE09 editor was cancelled untouched, yet its row was still sent to the table: the one
    // error box comes from that attempt. Its failure does not cost NM103 its write.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("cmdEditSelected_Click"), std::string::npos);
    EXPECT_EQ(stored("SELECT NAME FROM MCMATRIX WHERE ELEMENT_ID = 'SE09'"), "Row with an empty minimum");
}

TEST_F(MatrixViewer, NsfEditorShowsMeaningsAndWritesRoundedNumbers) {
    auto w = open("MATRIX");
    selectOnly(list_, rowOf(list_, "BA0-05"));
    w->setEditorRunner([&](QDialog& editor) {
        EXPECT_EQ(editor.windowTitle(), "Edit NSF Matrix");
        auto* type = editor.findChild<QComboBox*>("cboType");
        auto* req = editor.findChild<QComboBox*>("cboREQ");
        auto* typeMeans = editor.findChild<QLabel*>("lblTypeMeans");
        EXPECT_EQ(editor.findChild<QLabel*>("lblREQMeans")->text(), "R Means this is a Required Field");
        EXPECT_EQ(typeMeans->text(), "");
        EXPECT_FALSE(editor.findChild<QPushButton*>("cmdApply")->isEnabled());
        EXPECT_EQ(req->count(), 2);
        // "z" is not one of the listed types, so the meaning stays empty. Choosing entry 2 then
        // fills it in, which shows that the label follows both typing and picking.
        type->setEditText("z");
        EXPECT_EQ(typeMeans->text(), "");
        type->setCurrentIndex(2);
        EXPECT_EQ(typeMeans->text(), "P Means this is an Program Filled Field");
        editor.findChild<QLineEdit*>("txtSize")->setText("12.5");
        editor.findChild<QPushButton*>("cmdOK")->click();
    });
    w->cmdEditSelected_Click();
    // The typed 12.5 is stored as 12, not 13: a half is not simply rounded up on its way into the
    // table.
    EXPECT_EQ(stored("SELECT TYPE || '|' || SIZE FROM Matrix WHERE REC_FLD = 'BA0-05'"), "P|12");
    EXPECT_EQ(list_->currentItem()->text(3), "12.5");  // the list keeps the text as typed
}

TEST_F(MatrixViewer, X12EditorMeaningsFollowTheBoxes) {
    auto w = open("MCMATRIX");
    QTreeWidgetItem* row = list_->topLevelItem(rowOf(list_, "SE08"));  // codes outside the lists
    // The editor works on the list row alone; it is given no folder or table. OK therefore shows
    // up in the row's columns, 4 for the type and 6 for the requirement, and writing to the table
    // is left to the viewer.
    frmEditMx editor(*row, prompter_);
    auto* typeMeans = child<QLabel>(&editor, "lblTypeMeans");
    auto* reqMeans = child<QLabel>(&editor, "lblREQMeans");
    EXPECT_EQ(typeMeans->text(), "");
    EXPECT_EQ(reqMeans->text(), "");
    auto* req = child<QComboBox>(&editor, "cboREQ");
    req->setCurrentIndex(2);
    EXPECT_EQ(reqMeans->text(), "N = NEVER Send");
    child<QComboBox>(&editor, "cboType")->setCurrentIndex(1);
    EXPECT_EQ(typeMeans->text(), "F = Fixed (Hardcoded) Field");
    editor.cmdOK_Click();
    EXPECT_EQ(row->text(6), "N");
    EXPECT_EQ(row->text(4), "F");
    EXPECT_EQ(row->text(0), "SE08");
}

// A fixed value goes into claim files as it stands: Apply and OK refuse one
// that holds a standard separator or one of the carrier's own, naming the
// characters, and the row keeps what it held. Formats of other types are
// patterns, not values, and pass.
TEST_F(MatrixViewer, X12EditorRefusesSeparatorsInFixedValues) {
    auto w = open("MCMATRIX");
    // One attempt at saving a fixed value. `key` picks the row by its hidden key, and `named`
    // decides which way the case is checked: text that the refusal must contain, or null when OK
    // must accept without a message.
    struct Case {
        const char* key;
        const char* type;
        QString format;
        const char* named;    // what the message names; nullptr: accepted
        const char* maximum;  // typed into Maximum; nullptr: as the row has it
    };
    // The type is trimmed, so " F " counts as F. Length is measured after folding: fourteen
    // letters plus "Æ" are 15 characters as typed but 16 as sent, one too many for GS03, while
    // thirteen plus "Æ" come to exactly 15 and pass. A Maximum of 20 does not lift the 15 that X12
    // fixes for ISA08 and GS03. The euro sign is reported as 128, its code in Windows-1252.
    const Case cases[] = {
        {"00000400-NM103", "F", "SUN*RISE~PLAN", "\"*\" and \"~\""},
        {"00000400-NM103", "F", "SUN:RISE", "\":\""},
        {"00000400-NM103", " F ", "A^B", "\"^\""},
        {"00000400-NM103", "F", "SUN|RISE", "\"|\""},  // the carrier's own element separator
        {"00000400-NM103", "F", "SUNRISE PLAN", nullptr},
        {"00000400-NM103", "", "99:99", nullptr},
        // Letters: an accent folds on its way out; what has no plain form is refused.
        {"00000400-NM103", "F", QString::fromUtf8("PL\u00C4N"), nullptr},
        {"00000400-NM103", "F", QString::fromUtf8("PL\u20ACN"), "character code 128"},
        {"00000400-NM103", "F", QString::fromUtf8("PL\u0141N"), "U+0141"},
        // Lengths: the row's Maximum, and the width X12 fixes for the envelope.
        {"00000400-NM103", "F", QString(36, 'N'), "holds 35"},
        {"00000400-NM103", "F", QString(35, 'N'), nullptr},
        {"00000010-ISA08", "F", "ABCDEFGHIJKLMNOPQRST", "holds 15"},
        {"00000010-ISA08", "F", "ABCDEFGHIJKLMNOPQRST", "the X12 element ISA08 holds 15", "20"},
        {"00000050-GS03", "F", "ABCDEFGHIJKLMNOP", "holds 15", "20"},
        {"00000010-ISA08", "F", "ABCDEFGHIJKLMNO", nullptr},
        // The folded length counts: "Æ" goes out as "AE".
        {"00000050-GS03", "F", QString::fromUtf8("ABCDEFGHIJKLMN\u00C6"), "16 characters in a claim file", "20"},
        {"00000050-GS03", "F", QString::fromUtf8("ABCDEFGHIJKLM\u00C6"), nullptr, "20"},
        {"00000400-NM103", "F", QString(34, 'N') + QString::fromUtf8("\u00DF"), "holds 35"},
        // A tab folds to a blank; other control characters are refused.
        {"00000400-NM103", "F", "SUN\tRISE", nullptr},
        {"00000400-NM103", "F", "SUN\aRISE", "character code 7"},
        {"00000400-NM103", "F", "SUN\x7FRISE", "character code 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.type + " " + c.format.toStdString());
        QTreeWidgetItem* row = list_->topLevelItem(rowOf(list_, c.key, 7));
        // Cases share rows, so the old format is kept, both to prove that a refusal left it alone
        // and to put it back after an accepted case.
        const QString before = row->text(5);
        // The last argument is the carrier's own separator. It is refused in addition to the
        // standard ones, which is how "SUN|RISE" fails while "SUNRISE PLAN" passes.
        frmEditMx editor(*row, prompter_, "|");
        child<QComboBox>(&editor, "cboType")->setEditText(c.type);
        child<QLineEdit>(&editor, "txtFormat")->setText(c.format);
        if (c.maximum) child<QLineEdit>(&editor, "txtSize")->setText(c.maximum);
        // The prompter keeps its calls from case to case, so each case compares against the count
        // before it: one more for a refusal, none for an acceptance.
        const std::size_t shownBefore = prompter_.calls().size();
        if (c.named) prompter_.reply(UserReply::OK);
        editor.cmdOK_Click();
        if (c.named) {
            ASSERT_EQ(prompter_.calls().size(), shownBefore + 1);
            EXPECT_NE(prompter_.calls().back().text.find(c.named), std::string::npos) << prompter_.calls().back().text;
            EXPECT_EQ(row->text(5), before);
            EXPECT_EQ(editor.result(), QDialog::Rejected);  // still open
            EXPECT_TRUE(child<QPushButton>(&editor, "cmdApply")->isEnabled());
        } else {
            EXPECT_EQ(prompter_.calls().size(), shownBefore);
            EXPECT_EQ(row->text(5), c.format);
            // Only the format is put back. A case that relies on the row's own Maximum should not
            // come after an accepted one that typed another Maximum for the same row.
            row->setText(5, before);
        }
    }
}

TEST(SelectMatrix, MissingFilesDisableTheirButtonsAndCancelChoosesNothing) {
    MatrixFiles files;
    files.count = 2;
    // Two of the files are marked present and the third flag is left alone, so cmdANSI must be
    // disabled while cmdUB92 works.
    files.nsf = files.institutional = true;
    frmSelectMatrix w(files, "MC", "Medicare");
    EXPECT_FALSE(child<QPushButton>(&w, "cmdANSI")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&w, "cmdUB92")->isEnabled());
    EXPECT_TRUE(child<QLabel>(&w, "lblSelectMatrix")->text().contains("'Medicare'"));
    child<QPushButton>(&w, "cmdUB92")->click();
    // The choice is the carrier's abbreviation followed by the file's suffix: "MC" and "UBMTRX".
    // Cancel leaves it empty, which a caller can tell from any table name.
    EXPECT_EQ(w.chosen(), "MCUBMTRX");
    frmSelectMatrix cancelled(files, "MC", "Medicare");
    child<QPushButton>(&cancelled, "cmdCancel")->click();
    EXPECT_EQ(cancelled.chosen(), "");
}

// ---- CPT/ICD9 editor ------------------------------------------------------

class CptEditor : public ::testing::Test {
protected:
    // The editor finds its table through these shared values, so they must be set before open()
    // creates the window.
    void SetUp() override {
        shared_.CurrentCarrierAbbr = "MC";
        shared_.CurrentCarrierPath = g_.mc.string();
    }
    std::unique_ptr<frmAddCPTCrossChecking> open() {
        auto w = std::make_unique<frmAddCPTCrossChecking>(shared_, "Medicare", prompter_, files_, help_);
        w->show();
        list_ = w->findChild<QTreeWidget*>("lsvCPTCrosscheck");
        return w;
    }
    // Joins both columns of each row as "CPT/ICD9" in list order, so a whole list can be compared
    // before and after an export and import.
    std::vector<std::string> pairs() const {
        std::vector<std::string> out;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            out.push_back((list_->topLevelItem(i)->text(0) + "/" + list_->topLevelItem(i)->text(1)).toStdString());
        return out;
    }

    RuleTablesGround g_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    dlg::ScriptedFileChooser files_;
    dlg::RecordingHelp help_;
    QTreeWidget* list_ = nullptr;
};

TEST_F(CptEditor, LoadsTheTableAndAddsPairsByButtonAndEnter) {
    auto w = open();
    EXPECT_EQ(shared_.HelpTopicID, 11500);
    EXPECT_EQ(child<QLabel>(w.get(), "lblCarrierAdding")->text(), "CPT cross-code checking for: Medicare");
    EXPECT_TRUE(child<QLabel>(w.get(), "lblMissingDecimalsExplained")->isVisible());
    ASSERT_EQ(list_->topLevelItemCount(), 11);
    // The table holds its codes without decimal points, so a loaded pair reads 25000, while pairs
    // added below keep the point as typed until they are saved.
    EXPECT_EQ(pairs().front(), "36415/25000");
    auto* cpt = child<QLineEdit>(w.get(), "txtCPT");
    auto* icd9 = child<QLineEdit>(w.get(), "txtICD9");
    cpt->setText("j1100");
    w->cmdAddICD9_Click();  // an empty ICD9 adds nothing
    EXPECT_EQ(list_->topLevelItemCount(), 11);
    // Real key events are needed here, because the upper-casing happens on key release. The CPT
    // box was filled with setText, which sends no keys, and so "j1100" stays in lower case.
    QTest::keyClicks(icd9, "e888.9");
    EXPECT_EQ(icd9->text(), "E888.9");  // upper-cased as each key is released
    QTest::keyClick(icd9, Qt::Key_Return);
    EXPECT_EQ(pairs().back(), "j1100/E888.9");
    // The CPT code stays after a pair is added and only the ICD9 box is emptied, so further ICD9
    // codes can be entered for the same CPT.
    EXPECT_EQ(cpt->text(), "j1100");
    EXPECT_EQ(icd9->text(), "");
    w->lblMissingDecimalsExplained_Click();
    EXPECT_EQ(shared_.HelpTopicID, 11530);
    ASSERT_EQ(help_.requests.size(), 1u);
    EXPECT_EQ(help_.requests[0].context, 11530);
}

TEST_F(CptEditor, ClearDeletesTheTableAtOnceAndReplacementRebuildsIt) {
    auto w = open();
    prompter_.reply(UserReply::Cancel);
    w->cmdClear_Click();
    EXPECT_EQ(list_->topLevelItemCount(), 11);
    prompter_.reply(UserReply::OK);
    w->cmdClear_Click();
    EXPECT_EQ(list_->topLevelItemCount(), 0);
    // Confirming the clear removes the file there and then, with no save step in between. Closing
    // the editor afterwards would not bring the pairs back.
    EXPECT_FALSE(fs::exists(g_.mc / "MCCPT.dbf"));

    child<QLineEdit>(w.get(), "txtCPT")->setText("99213");
    child<QLineEdit>(w.get(), "txtICD9")->setText("401.9");
    w->cmdAddICD9_Click();
    prompter_.reply(UserReply::OK);  // the "replaced" message; no overwrite question without a table
    w->cmdAddtoErrorChecking_Click();
    EXPECT_FALSE(w->isVisible());
    // Saving creates the table anew and drops the decimal point: 401.9 in the list is stored as
    // 4019.
    EXPECT_EQ(RuleTablesGround::column(g_.mc, "SELECT CPT || '/' || ICD9 FROM MCCPT"),
              std::vector<std::string>{"99213/4019"});
}

TEST_F(CptEditor, ExportThenImportGivesBackTheListAndAFailedExportKeepsIt) {
    auto w = open();
    const auto before = pairs();
    // The folder does not exist, so the file cannot be created. The list must survive this,
    // because a successful export empties it.
    files_.choose((g_.root / "missing-folder" / "list.txt").string());
    prompter_.reply(UserReply::OK);
    w->cmdExport_Click();
    EXPECT_EQ(pairs(), before);  // could not write: said so, list kept
    EXPECT_EQ(prompter_.calls().back().title, "Export");

    files_.choose((g_.root / "list").string());
    w->cmdExport_Click();
    // The list is empty after a good export, so the import below has to supply every pair itself
    // for the comparison with `before` to hold.
    EXPECT_EQ(list_->topLevelItemCount(), 0);
    EXPECT_TRUE(fs::exists(g_.root / "list.txt"));  // the default extension
    files_.choose((g_.root / "list.txt").string());
    w->cmdImport_Click();
    EXPECT_EQ(pairs(), before);
    EXPECT_EQ(files_.requests().back().fileName, "CPTList.txt");

    // A quote left open: its line ends the field, the later pairs keep their
    // places and the line is named.
    testsupport::writeBytes(g_.root / "open.txt", "\"99213\",\"401.9\r\n\"99214\",\"250.00\"\r\n");
    files_.choose((g_.root / "open.txt").string());
    prompter_.reply(UserReply::OK);
    w->cmdImport_Click();
    EXPECT_EQ(prompter_.calls().back().title, "Import");
    // rfind with position 0 tests whether the message starts with this text, so the line number
    // and the file's full path must come first.
    EXPECT_EQ(prompter_.calls().back().text.rfind("Line 1 of " + (g_.root / "open.txt").string(), 0), 0u);
    // Checks the last two rows only, so it holds whatever number of pairs stood above them. The
    // broken line still gives 99213 with 401.9, and the next line is not swallowed by the open
    // quote.
    EXPECT_EQ(column(list_, 0).mid(column(list_, 0).size() - 2), (QStringList{"99213", "99214"}));
    EXPECT_EQ(column(list_, 1).mid(column(list_, 1).size() - 2), (QStringList{"401.9", "250.00"}));
}

// ---- receiver IDs ---------------------------------------------------------

class ReceiverIdWindow : public ::testing::Test {
protected:
    void SetUp() override { shared_.DataFolder = g_.data.string(); }
    std::unique_ptr<frmRCVIDS> open() {
        // The window asks this callback for a connection to the AltaPoint copy. It notes which
        // kind was requested and answers with a DBF connection in either case, so opened_ shows
        // the choice the window made.
        auto w = std::make_unique<frmRCVIDS>(shared_, prompter_, [this](ReceiverIdCopy copy, const stdfs::path& folder) {
            opened_.push_back(copy == ReceiverIdCopy::Adt ? "adt" : "dbf");
            return std::unique_ptr<apdb::Connection>(std::make_unique<apdb::DbfConnection>(folder));
        });
        w->show();
        // Runs the timer's handler directly, so the list is already filled when open() returns.
        w->tmrGo_Timer();
        list_ = w->findChild<QTreeWidget*>("lsvRCVIDS");
        return w;
    }
    std::vector<std::string> stored(const stdfs::path& folder) {
        // In SQL, joining text to NULL gives NULL, so a row without an ID would lose its carrier
        // too. IFNULL keeps it visible as "CU:".
        return RuleTablesGround::column(folder, "SELECT CARABBR || ':' || IFNULL(DESTID, '') FROM RCVIDS");
    }

    RuleTablesGround g_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    std::vector<std::string> opened_;
    QTreeWidget* list_ = nullptr;
};

TEST_F(ReceiverIdWindow, ListsEveryIdWithItsTypeAndModule) {
    auto w = open();
    ASSERT_EQ(list_->columnCount(), 5);
    EXPECT_EQ(column(list_, 0), (QStringList{"12345", "12345", "55555", "UNMATCHED", "77777"}));
    // A stored ID such as C12345 is split for display into 12345 and type C. UNMATCHED also starts
    // with a letter but stays whole, with no type.
    EXPECT_EQ(column(list_, 1), (QStringList{"C", "", "D", "", ""}));
    EXPECT_EQ(column(list_, 3), (QStringList{"Medicare", "Blue Shield", "Blue Shield", "Medicare", "Our Custom"}));
    auto* existing = child<QComboBox>(w.get(), "cboExistingCarrier");
    EXPECT_EQ(existing->count(), 5);
    EXPECT_EQ(existing->currentText(), "MC = Medicare");
    EXPECT_TRUE(child<QLabel>(w.get(), "lblRcvids")->text().contains("Lytec"));
    // Header clicks: the payer column twice sorts ascending, then descending.
    w->lsvRCVIDS_ColumnClick(2);
    w->lsvRCVIDS_ColumnClick(2);
    const QStringList payers = column(list_, 2);
    EXPECT_TRUE(std::is_sorted(payers.rbegin(), payers.rend()));
}

TEST_F(ReceiverIdWindow, RemoveDeletesTheTypedRowOnly) {
    auto w = open();
    // Two rows show 12345, and only the stored type letter tells them apart. The deletion must go
    // by C12345 and leave the Blue Shield row, stored as plain 12345.
    selectOnly(list_, 0);  // C12345
    prompter_.reply(UserReply::No);
    w->cmdRemoveID_Click();
    EXPECT_EQ(list_->topLevelItemCount(), 5);
    EXPECT_EQ(prompter_.calls().back().title, "Confirm Record Deletion...");
    EXPECT_NE(prompter_.calls().back().text.find("number: 12345 from"), std::string::npos);
    prompter_.reply(UserReply::Yes);
    w->cmdRemoveID_Click();
    EXPECT_EQ(list_->topLevelItemCount(), 4);
    // Five records remain against four rows in the list: the CU record without an ID is in the
    // table but is not listed.
    EXPECT_EQ(stored(g_.data), (std::vector<std::string>{"BS:12345", "BS:D55555", "MC:UNMATCHED", "CU:", "CU:77777"}));
    EXPECT_TRUE(opened_.empty());  // not in AltaPoint mode
}

TEST_F(ReceiverIdWindow, ReassignmentMovesUnmatchedAndReachesTheAltaPointCopy) {
    // Both values must be set before open(): they put the window in AltaPoint mode and tell it
    // where the second copy lies.
    shared_.IsAltaPoint = true;
    shared_.APDataFolder = g_.alta.string();
    auto w = open();
    EXPECT_TRUE(child<QLabel>(w.get(), "lblRcvids")->text().contains("AltaPoint"));
    auto* multi = child<QPushButton>(w.get(), "cmdMulti");
    multi->click();
    EXPECT_EQ(multi->text(), "Back to List");
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdAddID")->isVisible());
    prompter_.reply(UserReply::OK);
    w->cmdUpdate_Click();  // the same module in both lists
    // Both carrier boxes start on the same module, so an update straight away would change nothing
    // and is refused with this message.
    EXPECT_EQ(prompter_.calls().back().text, "The entries that you change must differ from those that you already have.");
    child<QComboBox>(w.get(), "cboNewCarrier")->setCurrentIndex(3);  // CU
    prompter_.reply(UserReply::OK);
    w->cmdUpdate_Click();
    EXPECT_EQ(prompter_.calls().back().text, "Update Complete");
    EXPECT_EQ(multi->text(), "Change Multiple");
    EXPECT_EQ(child<QStackedWidget>(w.get(), "picRcvIds")->currentIndex(), 0);
    // The list is refilled by a queued event after the update, so the events must run before the
    // columns are read.
    QApplication::processEvents();  // the refill
    EXPECT_EQ(list_->columnCount(), 5);
    // Both MC rows have moved to CU, the typed ID and UNMATCHED alike; the BS rows are untouched.
    // The same change must then show in the copy's own table.
    EXPECT_EQ(column(list_, 4), (QStringList{"CU", "BS", "BS", "CU", "CU"}));
    EXPECT_EQ(stored(g_.alta), (std::vector<std::string>{"CU:C12345", "BS:12345", "BS:D55555", "CU:UNMATCHED", "CU:77777"}));
    EXPECT_EQ(opened_, std::vector<std::string>{"dbf"});  // no RCVIDS.adt there
}

TEST_F(ReceiverIdWindow, EditorEditsTheSelectedRowAndAddsNewOnes) {
    frmRCVIDS::lastSearchText().clear();
    auto w = open();
    // Part of an ID is enough: "555" lands on 55555, which becomes the current row that the
    // double-click edits.
    prompter_.input("555");
    w->Form_KeyDown(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(list_->currentItem()->text(0), "55555");
    w->setEditorRunner([&](QDialog& dialog) {
        auto& editor = static_cast<frmEditRCVIDS&>(dialog);
        auto* destId = child<QLabel>(&editor, "lblDestIDIs");
        EXPECT_EQ(destId->text(), "D55555");
        // The stored letter selects the type: entry 2 stands for D and entry 1 for C. The label
        // joins letter and number again, so D55555 becomes C55556 as the boxes change.
        EXPECT_EQ(child<QComboBox>(&editor, "cboCarrierType")->currentIndex(), 2);
        EXPECT_EQ(child<QComboBox>(&editor, "cboCarrier")->currentText(), "BS = Blue Shield");
        EXPECT_FALSE(child<QPushButton>(&editor, "cmdApply")->isEnabled());
        child<QComboBox>(&editor, "cboCarrierType")->setCurrentIndex(1);
        child<QLineEdit>(&editor, "txtRCVID")->setText("55556");
        EXPECT_EQ(destId->text(), "C55556");
        child<QComboBox>(&editor, "cboCarrier")->setCurrentIndex(0);
        editor.cmdOK_Click();
    });
    w->lsvRCVIDS_DblClick();
    EXPECT_EQ(child<QLabel>(w.get(), "lblAction")->text(), "EDIT");
    // The label keeps the ID the row had when the editor opened, even though the row itself now
    // shows the new one.
    EXPECT_EQ(child<QLabel>(w.get(), "lblSelectedID")->text(), "D55555");
    QTreeWidgetItem* row = list_->currentItem();
    EXPECT_EQ(row->text(0), "55556");
    EXPECT_EQ(row->text(1), "C");
    EXPECT_EQ(row->text(3), "Medicare");
    EXPECT_EQ(row->text(4), "MC");
    // The record is still third in the table, so the edit changed it in place and did not delete
    // and append.
    EXPECT_EQ(stored(g_.data).at(2), "MC:C55556");

    w->setEditorRunner([&](QDialog& dialog) {
        auto& editor = static_cast<frmEditRCVIDS&>(dialog);
        EXPECT_EQ(child<QComboBox>(&editor, "cboCarrierType")->currentIndex(), 0);
        child<QLineEdit>(&editor, "txtRCVID")->setText("88888");
        child<QLineEdit>(&editor, "txtDestPayer")->setText("O'HARA \"HEALTH\"");
        child<QComboBox>(&editor, "cboCarrier")->setCurrentIndex(2);
        editor.cmdApply_Click();
        EXPECT_FALSE(child<QPushButton>(&editor, "cmdApply")->isEnabled());
        prompter_.reply(UserReply::OK);
        // Calling the handler directly gets past the disabled button, which a click could not do,
        // and so reaches the check for duplicates.
        editor.cmdApply_Click();  // the same ID a second time is refused
        EXPECT_NE(prompter_.calls().back().text.find("already in your receiver ID table"), std::string::npos);
        editor.cmdOK_Click();     // nothing pending: closes
    });
    w->cmdAddID_Click();
    EXPECT_EQ(list_->topLevelItemCount(), 6);
    EXPECT_EQ(column(list_, 0).back(), "88888");
    // The payer's name holds a single and a double quote, and both must reach the table unchanged;
    // text pasted bare into an SQL statement would break on one of them.
    EXPECT_EQ(RuleTablesGround::column(g_.data, "SELECT CARABBR || ':' || CARRIER_NA FROM RCVIDS WHERE DESTID = '88888'"),
              std::vector<std::string>{"AE:O'HARA \"HEALTH\""});
}

TEST_F(ReceiverIdWindow, ATypeLetterTypedOverTheDefaultLeadsTheId) {
    auto w = open();
    w->setEditorRunner([&](QDialog& dialog) {
        auto& editor = static_cast<frmEditRCVIDS&>(dialog);
        auto* type = child<QComboBox>(&editor, "cboCarrierType");
        ASSERT_EQ(type->currentIndex(), 0);
        child<QLineEdit>(&editor, "txtRCVID")->setText("44444");
        // Text that matches no list entry still counts, but only by its first letter: "G typed"
        // with 44444 gives G44444, not the whole phrase.
        type->setEditText("G typed");
        EXPECT_EQ(child<QLabel>(&editor, "lblDestIDIs")->text(), "G44444");
        child<QComboBox>(&editor, "cboCarrier")->setCurrentIndex(2);
        editor.cmdOK_Click();
    });
    w->cmdAddID_Click();
    EXPECT_EQ(stored(g_.data).back(), "AE:G44444");
    EXPECT_EQ(column(list_, 1).back(), "G");
}

TEST(ReceiverIdsCommand, ACancelledTechnicianLoginOpensNothing) {
    RuleTablesGround g;
    common::SharedValues shared;
    shared.DataFolder = g.data.string();
    reg::Store store(g.root / "registry");
    dlg::ScriptedPrompter prompter;
    prompter.cancelInput();
    // The last argument can be null here because the cancelled login ends the command before a
    // window opens. The single masked prompt shows that the password was asked for first.
    showReceiverIds(shared, store, prompter, nullptr);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].masked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace qm::carriers::ui
