// The add or remove carriers window and the custom carrier wizard, offscreen.
#include <QApplication>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include "carriers/carrier_install_fixture.h"
#include "carriers/ui/frmAddCustomCarrier.h"
#include "carriers/ui/frmAddorRemoveCarriers.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "common/program_end.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/ui/modal_helper.h"

namespace qm::carriers::ui {
namespace {

namespace stdfs = std::filesystem;
using dlg::UserReply;
using qm::ui::testing::whenModal;

// Looks a widget up by its object name. A wrong name is reported with the name itself; EXPECT is
// used because ASSERT cannot return from a function that has a result.
template <class T>
T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Each row of a list view as its columns joined by '|'.
std::vector<std::string> listRows(QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        std::string row;
        // The bar goes before each column but the first, so an empty column still shows: a carrier
        // with no short name gives a row that starts with "|".
        for (int c = 0; c < list->columnCount(); ++c)
            row += (c ? "|" : "") + list->topLevelItem(i)->text(c).toStdString();
        out.push_back(row);
    }
    return out;
}

// Clears first, so exactly the given rows end up selected. The numbers are positions at the time
// of the call and shift once rows have been moved.
void select(QTreeWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int r : rows) list->topLevelItem(r)->setSelected(true);
}

class AddRemoveWindowTest : public testing::CarrierInstallTest {
protected:
    // Each call builds a new window over the same store and task list, so a test can open a second
    // one to see what the first has applied.
    std::unique_ptr<frmAddorRemoveCarriers> open() {
        return std::make_unique<frmAddorRemoveCarriers>(shared_, store_, prompter_, home(), &endTasks_);
    }
    // Handed to the windows by pointer; as a fixture member it outlives the windows a test body
    // holds.
    common::ProgramEndTasks endTasks_;
};

TEST_F(AddRemoveWindowTest, ListsTheInstalledAndTheAvailableCarriers) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Add or Remove Carriers");
    auto* installed = child<QTreeWidget>(w.get(), "lstCarrier");
    auto* available = child<QTreeWidget>(w.get(), "lstMCarrier");
    EXPECT_EQ(installed->headerItem()->text(3), "Carrier Abbreviation");
    EXPECT_EQ(available->headerItem()->text(2), "State(s)");
    // The carrier table also holds ZZ, which is not listed here.
    EXPECT_EQ(listRows(installed), (std::vector<std::string>{"Medicare|Medicare Part B|SUB001|MC",
                                                             "Blue Shield|Blue Shield|sub002|BS",
                                                             "Custom \"One\"|Our own|SUB004|CU"}));
    // Carriers already installed are left out: Blue Shield shows up in this list only after it has
    // been removed.
    EXPECT_EQ(listRows(available),
              (std::vector<std::string>{"Acorn Benefit|Acorn Benefit Health Plans|OH|800-555-0303|1-614-555-0300|AB",
                                        "|Central Dental Network|OH IN|800-555-0404|1-614-555-0400|CD",
                                        "Wide Carrier|Western Wide Area Health Insurance Cooperative|ALL|800-555-0505|"
                                        "1-614-555-0500|WW"}));
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    EXPECT_EQ(shared_.HelpTopicID, 12000);
    // The window was only built, not run, and the compaction is already queued.
    EXPECT_TRUE(endTasks_.waiting("PackDBF"));
}

TEST_F(AddRemoveWindowTest, MovesChangeOnlyTheLists) {
    auto w = open();
    auto* installed = child<QTreeWidget>(w.get(), "lstCarrier");
    auto* available = child<QTreeWidget>(w.get(), "lstMCarrier");
    auto* apply = child<QPushButton>(w.get(), "cmdApply");
    // Selected out of order on purpose: the rows must arrive in list order, AB at index 3 after
    // the three installed ones and WW last, not in the order they were selected.
    select(available, {2, 0, 1});
    child<QPushButton>(w.get(), "cmdAdd")->click();
    EXPECT_EQ(available->topLevelItemCount(), 0);
    // The installed list has no state or phone columns, and the submitter ID, its third column,
    // stays empty for a carrier just added.
    EXPECT_EQ(listRows(installed).back(), "Wide Carrier|Western Wide Area Health Insurance Cooperative||WW");
    EXPECT_EQ(listRows(installed)[3], "Acorn Benefit|Acorn Benefit Health Plans||AB");
    EXPECT_TRUE(apply->isEnabled());
    // Escape presses "<<< &Remove": the selected installed rows go back.
    apply->setEnabled(false);
    // Apply was switched off by hand just before, so if it comes on again a move must have done
    // it.
    installed->clearSelection();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(apply->isEnabled()) << "nothing selected, nothing moved";
    select(installed, {0});
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_TRUE(apply->isEnabled());
    // The three carriers added above are still on the installed side, so Medicare stands alone
    // here. Its state and both phones are blank, as an installed row has no such columns.
    EXPECT_EQ(listRows(available), (std::vector<std::string>{"Medicare|Medicare Part B||||MC"}));
    // Cancel drops the moves.
    w->show();
    child<QPushButton>(w.get(), "cmdCancel")->click();
    // Four moves were pending, yet the table is as it was and no question was asked.
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU"}));
    EXPECT_TRUE(prompter_.calls().empty());
}

// Wide master-list rows: the window keeps within the screen, before and
// after moves, its buttons in reach, and the lists scroll sideways instead.
TEST_F(AddRemoveWindowTest, TheWindowStaysOnTheScreenAndItsListsScrollSideways) {
    auto w = open();
    w->show();
    // The frame's size and place mean something only once the window is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 60000)) << "the window never showed";
    const QRect room = w->screen()->availableGeometry();
    auto expectOnScreen = [&](const char* when) {
        // Lets pending layout and resize events finish before anything is measured.
        QApplication::processEvents();
        EXPECT_TRUE(room.contains(w->frameGeometry()))
            << when << ": " << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " at "
            << w->frameGeometry().x() << "," << w->frameGeometry().y();
        for (const char* name : {"cmdOK", "cmdApply", "cmdCancel", "cmdAdd", "cmdRemove"}) {
            auto* button = child<QPushButton>(w.get(), name);
            // A button's position is relative to its parent, so it is mapped to screen coordinates
            // before it is compared with the screen.
            EXPECT_TRUE(room.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << when << ": " << name;
        }
    };
    expectOnScreen("opened");
    auto* installed = child<QTreeWidget>(w.get(), "lstCarrier");
    auto* available = child<QTreeWidget>(w.get(), "lstMCarrier");
    // A maximum above 0 means the columns are wider than the visible part of the list.
    EXPECT_GT(available->horizontalScrollBar()->maximum(), 0);
    select(available, {0, 1, 2});
    child<QPushButton>(w.get(), "cmdAdd")->click();
    expectOnScreen("after Add");
    EXPECT_GT(installed->horizontalScrollBar()->maximum(), 0);
    // Each column stays as wide as its widest text.
    for (int c = 0; c < installed->columnCount(); ++c) {
        // Starts from the width the header text needs, then grows to the widest cell, so a column
        // of short values is still held to its heading.
        int widest = installed->header()->sectionSizeHint(c);
        for (int r = 0; r < installed->topLevelItemCount(); ++r)
            widest = std::max(widest, installed->fontMetrics().horizontalAdvance(installed->topLevelItem(r)->text(c)));
        EXPECT_GE(installed->columnWidth(c), widest) << c;
    }
}

TEST_F(AddRemoveWindowTest, OkAppliesPendingMovesAndTheNextOpeningShowsThem) {
    // Adding a carrier unpacks its files from this archive, so it must exist before OK is pressed.
    makeSupportZip();
    auto w = open();
    select(child<QTreeWidget>(w.get(), "lstMCarrier"), {0});
    child<QPushButton>(w.get(), "cmdAdd")->click();
    // The added carrier went to the end of the list, so row 1 is still Blue Shield.
    select(child<QTreeWidget>(w.get(), "lstCarrier"), {1});
    child<QPushButton>(w.get(), "cmdRemove")->click();
    prompter_.reply(UserReply::Yes);
    child<QPushButton>(w.get(), "cmdOK")->click();
    // One OK applies both moves: BS is gone and AB follows the records that stayed.
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "CU", "AB"}));
    auto again = open();
    EXPECT_EQ(listRows(child<QTreeWidget>(again.get(), "lstMCarrier")).front(),
              "Blue Shield|Blue Shield|ALL|800-555-0202|5551234|BS");
    // Apply then Cancel keeps what Apply did; OK with Apply disabled only closes.
    child<QPushButton>(again.get(), "cmdOK")->click();
    // Still the one question from the first window: the second OK had no moves pending and asked
    // nothing.
    EXPECT_EQ(prompter_.calls().size(), 1u);
}

// A carrier whose files could not be unpacked (no support archive yet) is
// not installed and Apply stays enabled; once the archive is there the same
// Apply installs it.
TEST_F(AddRemoveWindowTest, ACarrierLeftOutKeepsApplyForAnotherTry) {
    auto w = open();
    select(child<QTreeWidget>(w.get(), "lstMCarrier"), {0});  // AB
    child<QPushButton>(w.get(), "cmdAdd")->click();
    auto* apply = child<QPushButton>(w.get(), "cmdApply");
    // Both replies are used up by the first Apply, which fails for want of the archive. The second
    // Apply asks nothing, which the count of pending replies at the end confirms.
    prompter_.reply(UserReply::OK).reply(UserReply::Ignore);
    apply->click();
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU"}));
    EXPECT_TRUE(apply->isEnabled());
    makeSupportZip();
    // The carrier is not selected or added again: the move left pending by the failed try is what
    // gets installed.
    apply->click();
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU", "AB"}));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(prompter_.pending(), 0u);
}

TEST_F(AddRemoveWindowTest, SetupWindowReloadsAfterAddRemove) {
    makeSupportZip();
    dlg::ScriptedFileChooser files;
    dlg::RecordingHelp help;
    CarrierSetupWindows windows;
    // Supplies the action behind the setup window's button. exec() returns only after the window
    // has closed, so whatever the setup window does next sees the changed table.
    windows.addRemoveCarriers = [this] {
        frmAddorRemoveCarriers window(shared_, store_, prompter_, home(), &endTasks_);
        window.exec();
    };
    CarrierSetupServices services{shared_, store_, prompter_, files, help, {"/dev/ttyS0"}, home(), windows};
    frmCarrierOptions1 setup(std::move(services));
    auto* button = child<QPushButton>(&setup, "cmdAddRemove");
    EXPECT_FALSE(button->isHidden());
    // Must be armed before the click, which blocks while the window is open.
    whenModal<frmAddorRemoveCarriers>([](frmAddorRemoveCarriers* w) {
        select(w->findChild<QTreeWidget*>("lstMCarrier"), {0});
        w->cmdAdd_Click();
        w->cmdOK_Click();
    });
    button->click();
    auto* carriers = child<QComboBox>(&setup, "cboSelectCarrier");
    // The setup window was built before AB was installed, so finding the name proves that its list
    // was read again. findText gives -1 for a missing entry.
    EXPECT_NE(carriers->findText("Acorn Benefit"), -1);
}

class CustomWizardTest : public testing::CarrierInstallTest {
protected:
    std::unique_ptr<frmAddCustomCarrier> open() {
        auto w = std::make_unique<frmAddCustomCarrier>(shared_, store_, prompter_, help_, home());
        w->show();
        return w;
    }
    // Sends real key presses, so the box's own handling of typing takes part. The text is added to
    // what the box already holds; to replace it, use setText.
    void type(QWidget* w, const char* name, const QString& text) {
        auto* box = child<QLineEdit>(w, name);
        box->setFocus();
        QTest::keyClicks(box, text);
    }
    // Presses Next once; whether the page changes depends on the checks of the page being left.
    void next(frmAddCustomCarrier* w) { w->cmdNext_Click(); }
    dlg::RecordingHelp help_;
};

TEST_F(CustomWizardTest, OpensOnTheFirstPageWithItsLists) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Quillmark Add Custom Carrier Wizard");
    EXPECT_EQ(w->page(), 0);
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdFinish")->isEnabled());
    auto* legal = child<QListWidget>(w.get(), "lstLegal");
    // The licence text is shown one line to a row, and its blank second line keeps a row of its
    // own.
    ASSERT_EQ(legal->count(), 4);
    EXPECT_EQ(legal->item(1)->text(), "");
    // Seven is the four carriers in the table and the three that can still be added.
    EXPECT_EQ(child<QListWidget>(w.get(), "lstCarAbbrs")->count(), 7);
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optLegalDisagree")->isChecked());
    // Each entry is a character's code, an equals sign and the character: 42 is the asterisk and
    // 126 the tilde.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboElement")->currentText(), "42=*");
    EXPECT_EQ(child<QComboBox>(w.get(), "cboSegment")->currentText(), "126=~");
    // No entry is chosen until the user picks one.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboREF01")->currentIndex(), -1);
    EXPECT_EQ(shared_.HelpTopicID, 13000);
    // Back on the first page stays there.
    w->cmdBack_Click();
    EXPECT_EQ(w->page(), 0);
    w->cmdHelp_Click();
    w->cmdPrintQuestions_Click();
    ASSERT_EQ(help_.requests.size(), 2u);
    EXPECT_EQ(help_.requests[0].context, 13000);
    EXPECT_EQ(help_.requests[1].context, 13010);
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(CustomWizardTest, MissingLicenceFileIsReported) {
    // Removed before the window is built, because the licence is read as it opens; the reply is
    // queued first for the same reason.
    stdfs::remove(data_ / "Q5_License.txt");
    prompter_.reply(UserReply::Ignore);
    auto w = open();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("in Form_Load"), std::string::npos);
    // The wizard still opens, with an empty licence list.
    EXPECT_EQ(child<QListWidget>(w.get(), "lstLegal")->count(), 0);
}

TEST_F(CustomWizardTest, ReceiverIdListKeysAndButtons) {
    auto w = open();
    auto* single = child<QLineEdit>(w.get(), "txtSingleRecevierID");
    auto* list = child<QListWidget>(w.get(), "lstRcvIds");
    auto* add = child<QPushButton>(w.get(), "cmdAddtoList");
    EXPECT_FALSE(add->isEnabled());
    // Filled in first to show that switching to the list only disables this box; the last check of
    // the test finds the text unchanged.
    single->setText("keep me");
    // Typing here is enough to choose the list option, with no click on its radio button.
    type(w.get(), "txtRcvID", "sx123");
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optListofRcvIds")->isChecked());
    EXPECT_FALSE(single->isEnabled());
    EXPECT_TRUE(add->isEnabled());
    QTest::keyClick(child<QLineEdit>(w.get(), "txtRcvID"), Qt::Key_Return);
    QTest::keyClick(child<QLineEdit>(w.get(), "txtRcvID"), Qt::Key_Return);  // empty: adds nothing
    type(w.get(), "txtRcvID", "55555");
    add->click();
    type(w.get(), "txtRcvID", "55555");
    add->click();
    // SX123, then 55555 twice: a repeated ID is not filtered out, and the empty Return added no
    // row.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "SX123");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtRcvID")->text(), "");
    list->item(0)->setSelected(true);
    w->cmdRemove_Click();
    EXPECT_EQ(list->item(0)->text(), "55555");
    list->clearSelection();
    // With nothing selected Remove still takes a row away, so two become one.
    w->cmdRemove_Click();
    EXPECT_EQ(list->count(), 1);
    // Going back to a single ID disables the list but keeps its row.
    child<QRadioButton>(w.get(), "optOneRcvID")->click();
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(list->count(), 1);
    child<QRadioButton>(w.get(), "optListofRcvIds")->click();
    w->cmdClearList_Click();
    EXPECT_EQ(list->count(), 0);
    w->cmdRemove_Click();  // on an empty list: nothing
    EXPECT_EQ(single->text(), "keep me");
}

TEST_F(CustomWizardTest, SubmitterKindAndUpperCaseBoxes) {
    auto w = open();
    auto* first = child<QLineEdit>(w.get(), "txtSubFirstName");
    auto* label = child<QLabel>(w.get(), "lblSub1");
    EXPECT_TRUE(first->isHidden());
    child<QRadioButton>(w.get(), "OptSubIsPerson")->click();
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(label->text(), "Submitter Last Name");
    type(w.get(), "txtSubFirstName", "jane");
    child<QRadioButton>(w.get(), "optSubIsOrg")->click();
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(label->text(), "Submitter Organization Name");
    // Hiding the box does not clear it, so the name typed for a person is still there after the
    // switch to an organization.
    EXPECT_EQ(first->text(), "JANE");
    type(w.get(), "txtSubLastName", "smith");
    auto* last = child<QLineEdit>(w.get(), "txtSubLastName");
    last->setCursorPosition(1);
    // Typed after the S. The text is put in capitals and the cursor then stands at the end,
    // position 6, not after the new letter.
    QTest::keyClicks(last, "x");
    EXPECT_EQ(last->text(), "SXMITH");
    EXPECT_EQ(last->cursorPosition(), 6);
    type(w.get(), "txtSubID", "sub9");
    // The submitter ID keeps its case, unlike the names.
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtSubID")->text(), "sub9");
}

TEST_F(CustomWizardTest, ASeparatorTypedIntoItsComboIsTakenAsTyped) {
    auto w = open();
    auto* element = child<QComboBox>(w.get(), "cboElement");
    // A leading number is taken as the code, with or without the character after it; a lone
    // character gives its own code, so "|" is 124. A word or an empty text gives -1, no separator.
    const std::pair<QString, int> cases[] = {{"124=|", 124}, {"|", 124}, {"94", 94}, {"bar", -1}, {"", -1}};
    for (const auto& [typed, code] : cases) {
        element->setEditText(typed);
        EXPECT_EQ(w->answers().element, code) << typed.toStdString();
    }
    // The position in the list equals the code, and picking an entry replaces what was typed
    // before.
    element->setCurrentIndex(33);
    EXPECT_EQ(w->answers().element, 33);
}

// Walks pages 0 to 8 in order. Next moves on only when the page being left passes its checks, so
// each refusal needs its reply queued before the call.
TEST_F(CustomWizardTest, PagesCheckedInTurnThenFinishCreatesTheCarrier) {
    makeSupportZip();
    auto w = open();
    next(w.get());
    prompter_.reply(UserReply::OK);
    // Page 1 is the licence, and disagreeing is its default, so the first try is held there.
    next(w.get());
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Cannot Move to Next Step...");
    EXPECT_EQ(w->page(), 1);
    child<QRadioButton>(w.get(), "optLegalAgree")->click();
    next(w.get());
    type(w.get(), "txtCarNickName", "sunrise");
    type(w.get(), "txtEDIContact", "Enrolment");
    type(w.get(), "txtEDIPhone", "6145550110");
    type(w.get(), "txtModemPhone", "9,1-614-555-0111");
    // MC is already in the carrier table, so the next step is refused and the page stays.
    type(w.get(), "txtAbbr", "MC");
    prompter_.reply(UserReply::OK);
    next(w.get());
    EXPECT_EQ(prompter_.calls().back().text,
              "The Carrier Abbreviation that you chose (MC) has already been used. Please select another.");
    // setText, not type(), as typing would add to the MC still in the box.
    child<QLineEdit>(w.get(), "txtAbbr")->setText("SU");
    next(w.get());
    type(w.get(), "txtSingleRecevierID", "SR001");
    next(w.get());
    type(w.get(), "txtSubID", "SUB900");
    type(w.get(), "txtSubLastName", "acme clinic");
    type(w.get(), "txtContactPerson", "jane clerk");
    type(w.get(), "txtContactPhone", "6145550100");
    next(w.get());
    // Page 5 is left as it is; its defaults pass.
    next(w.get());
    type(w.get(), "txtContractorName", "SUNRISE HEALTH PLAN");
    child<QRadioButton>(w.get(), "optSBR09UseOther")->click();
    // This choice is traced to the end: entry 7 comes out as 16 in the new carrier's matrix,
    // checked last.
    child<QComboBox>(w.get(), "cboSBR09")->setCurrentIndex(7);
    next(w.get());
    EXPECT_EQ(w->page(), 7);
    next(w.get());
    EXPECT_EQ(w->page(), 8);
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdFinish")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdNext")->isEnabled());
    // Finish is enabled on the last page alone, so stepping back to page 7 disables it and Next
    // brings it on again.
    w->cmdBack_Click();
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdFinish")->isEnabled());
    next(w.get());
    const auto a = w->answers();
    EXPECT_EQ(a.nickname, "SUNRISE");
    EXPECT_EQ(a.contactPhone, "6145550100");
    w->cmdFinish_Click();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // The label still holds the last progress text, which shows that the unpacking step was
    // reached.
    EXPECT_EQ(child<QLabel>(w.get(), "lblCurrently")->text(), "Extracting Necessary Support Files...");
    // The names went in as capitals though typed in small letters, and the input file's name is
    // the abbreviation followed by ELEX.
    EXPECT_EQ(rows(data_, "SELECT CAR_NAME, SUB_LSNM, CONTACT_NM, FILE_IN FROM CARRIER WHERE CAR_ABBR = 'SU'"),
              (std::vector<std::string>{"SUNRISE|ACME CLINIC|JANE CLERK|SUELEX"}));
    // The new carrier has its own folder, named by its abbreviation, and its matrix table's name
    // starts with the same letters.
    EXPECT_EQ(rows(data_ / "SU", "SELECT FORMAT FROM SUMATRIX WHERE SEGINDEX = 2500 AND ELEMENT_ID = 'SBR09'"),
              (std::vector<std::string>{"16"}));
}

}  // namespace
}  // namespace qm::carriers::ui
