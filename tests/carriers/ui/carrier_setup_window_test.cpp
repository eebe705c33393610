// The carrier setup window and its sub-dialogs, offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "carriers/carrier_setup_fixture.h"
#include "carriers/ui/frmAltPhone.h"
#include "carriers/ui/frmCarrierOptions1.h"
#include "carriers/ui/frmConnectionPreferences.h"
#include "carriers/ui/frmCopyCarrierSettings.h"
#include "carriers/ui/frmDefineANSISeperators.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/help.h"
#include "platform/fs/fs.h"
#include "platform/ui/modal_helper.h"

namespace qm::carriers::ui {
namespace {

using dlg::UserReply;
using qm::ui::testing::whenModal;

// Every caption of the window shows whole: labels without word wrap,
// buttons, check boxes, options, frame titles and tabs.
void expectCaptionsFit(QWidget* window) {
    // The layout must have settled before widths are measured: show() and adjustSize() request the
    // geometry, and processEvents() lets the pending resize and layout events run. Without it the
    // loops below could compare captions with stale widths.
    window->show();
    window->adjustSize();
    QApplication::processEvents();
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // isVisibleTo(window) is false for widgets on a stacked page that is not current, so one
        // call judges just the page on top. A caller has to select a tab and call again to cover
        // the other pages.
        if (label->wordWrap() || label->text().isEmpty() || !label->isVisibleTo(window)) continue;
        // The text's advance is compared with contentsRect(), not width(), because a frame or
        // margin takes space away from the text.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << window->objectName().toStdString() << ": " << label->text().toStdString();
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window)) continue;
        // For buttons, check boxes and radio buttons the minimum size hint already includes the
        // indicator and padding of the style, so comparing with the bare text width would be too
        // lenient.
        EXPECT_GE(button->width(), button->minimumSizeHint().width())
            << window->objectName().toStdString() << ": " << button->text().toStdString();
    }
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
        if (box->title().isEmpty() || !box->isVisibleTo(window)) continue;
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->title()))
            << window->objectName().toStdString() << ": " << box->title().toStdString();
    }
    // There is no visibility test here: a tab bar has a rectangle for each of its tabs whichever
    // one is current, so one pass measures them all.
    for (QTabBar* tabs : window->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                << tabs->tabText(i).toStdString();
}

// Fixture for tests that drive the window by object name and by direct calls to its handlers, then
// read the result from the widgets and, through text(abbreviation, column), from the stored row.
// Dialog answers are queued beforehand, because a handler runs to its end, prompts included,
// before the test gets control back.
class CarrierSetupWindowTest : public testing::CarrierSetupTest {
protected:
    // Builds the window over the fixture's stores and scripted dialogs, with two fixed serial
    // ports and a home folder under tmp_, so nothing depends on the machine. The window comes back
    // unshown; tests that need keys, mouse or isVisible() call show() themselves. Shared values
    // that affect opening must be set before this call.
    std::unique_ptr<frmCarrierOptions1> open(CarrierSetupWindows windows = {}) {
        CarrierSetupServices services{shared_, store_, prompter_, files_, help_, {"/dev/ttyS0", "/dev/ttyUSB0"},
                                      tmp_ / "home", std::move(windows)};
        return std::make_unique<frmCarrierOptions1>(std::move(services));
    }
    template <class T>
    T* child(QWidget* window, const char* name) {
        // findChild matches both type and object name, so a widget of another class under the
        // right name also gives null. EXPECT is used since ASSERT cannot stand in a function that
        // returns a value; the name is printed to tell which lookup failed.
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Kept in the fixture so that a test can queue file choices after open() and read back the
    // recorded requests.
    dlg::ScriptedFileChooser files_;
    dlg::RecordingHelp help_;
};

// The carriers stand in the list as 0 Mixed (ZZ), 1 Medicare (MC), 2 Blue Shield (BS) and 3 Custom
// "One" (CU). The other tests pass these positions to cboSelectCarrier_Click.
TEST_F(CarrierSetupWindowTest, OpensOnTheFirstCarrierWithTheMixedCarrierLocked) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Carrier Setup Options");
    EXPECT_EQ(child<QComboBox>(w.get(), "cboSelectCarrier")->currentText(), "Mixed");
    EXPECT_EQ(child<QLabel>(w.get(), "lblCARAbbr")->text(), "ZZ");
    // The Apply button doubles as the sign of unsaved changes: throughout these tests disabled
    // means the screen matches the stored row, so merely loading a carrier must not enable it.
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    for (const char* name : {"txtSubmitterID", "txtClaimsPW", "txtBBSPhone", "txtContactName"})
        EXPECT_FALSE(child<QLineEdit>(w.get(), name)->isEnabled()) << name;
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdSpecifyOutputFormat")->isEnabled());
    EXPECT_EQ(child<QTabBar>(w.get(), "tbsOptions")->currentIndex(), 0);
    // Opening the window leaves its help topic in the shared values; the F1 test expects the same
    // 11000 as the context of the request.
    EXPECT_EQ(shared_.HelpTopicID, 11000);
    // The buttons of windows not in the program are hidden.
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdAddRemove")->isHidden());
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdMatrix")->isHidden());
    // Disabled and hidden are separate states: this button is disabled because Mixed is on screen,
    // but stays in view since its dialog does not come from the CarrierSetupWindows callbacks.
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdSpecifyOutputFormat")->isHidden());
    // Passwords are masked.
    for (const char* name : {"txtClaimsPW", "txtBBSPW", "txtAltBBSPw"})
        EXPECT_EQ(child<QLineEdit>(w.get(), name)->echoMode(), QLineEdit::Password) << name;
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(CarrierSetupWindowTest, APreselectedCarrierOpensLockedOnTheModemPageUntilClosed) {
    // Set before open(), because the window applies it while opening. It holds the carrier's name,
    // not the abbreviation, and it locks the list as well as choosing the entry.
    shared_.SetupPreselectCarrier = "Blue Shield";
    auto w = open();
    EXPECT_EQ(child<QLabel>(w.get(), "lblCARAbbr")->text(), "BS");
    EXPECT_FALSE(child<QComboBox>(w.get(), "cboSelectCarrier")->isEnabled());
    EXPECT_EQ(child<QTabBar>(w.get(), "tbsOptions")->currentIndex(), 1);
    // The web method's captions; the address shown.
    EXPECT_EQ(child<QLabel>(w.get(), "lblPhone")->text(), "WEB Address:");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtBBSPhone")->text(), "https://bs.example.org/upload");
    EXPECT_TRUE(child<QComboBox>(w.get(), "cboBBSScript")->isHidden());
    // A stored lower-case submitter ID shows in capitals and counts as unchanged.
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtSubmitterID")->text(), "SUB002");
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    // The preselection lives in the shared values and outlasts the window, so closing has to empty
    // it; otherwise the next opening would be locked on Blue Shield as well.
    w->close();
    EXPECT_EQ(shared_.SetupPreselectCarrier, "");
}

TEST_F(CarrierSetupWindowTest, FieldsMarkChangesAndFiveKeepToCapitals) {
    auto w = open();
    w->cboSelectCarrier_Click(1);  // Medicare, nothing changed yet
    auto* id = child<QLineEdit>(w.get(), "txtSubmitterID");
    id->setFocus();
    // Starting from "SUB001" with the caret at 2, "a" gives "SUAB001" and the caret moves to 7, so
    // "b" lands at the end: "SUAB001B", caret at 8. Had the caret stayed after the "A", the result
    // would be "SUABB001".
    id->setCursorPosition(2);
    QTest::keyClicks(id, "ab");  // after each change the caret goes to the end
    EXPECT_EQ(id->text(), "SUAB001B");
    EXPECT_EQ(id->cursorPosition(), 8);
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    // The BBS password is not among the capitalised fields; its case has to survive as entered.
    auto* password = child<QLineEdit>(w.get(), "txtBBSPW");
    password->setText("mixedCase");
    EXPECT_EQ(password->text(), "mixedCase");

    auto* method = child<QComboBox>(w.get(), "cboCommMethod");
    // The captions follow the text at each edit, and an unfinished word must not count as a
    // method: "WE" still gives the BBS caption, and the full "WEB" switches it.
    method->setEditText("WE");
    EXPECT_EQ(child<QLabel>(w.get(), "lblBBSID")->text(), "BBS Login ID:");
    method->setEditText("WEB");
    EXPECT_EQ(child<QLabel>(w.get(), "lblBBSID")->text(), "WEB Login ID:");
    method->setEditText("Brellin Secure FTP");
    EXPECT_EQ(child<QLabel>(w.get(), "lblPhone")->text(), "SFTP Profile:");
    EXPECT_FALSE(child<QComboBox>(w.get(), "cboEmulation")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(w.get(), "cboBBSScript")->isHidden());  // stays hidden after WEB
}

// A letter the stored text cannot hold keeps its form while typed into a
// field that keeps to capitals (never a "?"), and the save refuses it, naming
// it: nothing is stored.
TEST_F(CarrierSetupWindowTest, ALetterOutsideTheStoredTextIsKeptWhileTypedAndRefusedOnSave) {
    auto w = open();
    w->cboSelectCarrier_Click(1);
    // Read before the loop so that the check at the end can show that five refused saves left the
    // column alone.
    const std::string before = text("MC", "SUB_LSNM");
    // These are the five fields that turn their text into capitals, the BBS password not being one
    // of them.
    for (const char* field : {"txtSubLastName", "txtSubmitterFirstName", "txtContactName", "txtSubmitterID",
                              "txtClaimsPW"}) {
        SCOPED_TRACE(field);
        auto* edit = child<QLineEdit>(w.get(), field);
        // The text starts with a small l with stroke, whose capital is U+0141, the code point the
        // refusal has to name. U+01C5 is a title-case letter, neither small nor capital, and must
        // become U+01C4; a conversion that handled just small letters would leave it.
        edit->setText(QString::fromUtf8("\u0142ukasz nowak \u01C5uro \u00e9"));
        EXPECT_EQ(edit->text(), QString::fromUtf8("\u0141UKASZ NOWAK \u01C4URO \u00c9"));
        prompter_.reply(UserReply::OK);
        // The count is taken before the save so that exactly one new message is required; looking
        // at the last call alone could pass on the message left by the previous field.
        const std::size_t shown = prompter_.calls().size();
        EXPECT_FALSE(w->cmdApply_Click());
        ASSERT_EQ(prompter_.calls().size(), shown + 1);
        EXPECT_NE(prompter_.calls().back().text.find("U+0141"), std::string::npos) << prompter_.calls().back().text;
        // Puts a storable value back, so that the refusal in the next pass can come from the next
        // field alone.
        edit->setText("SU");
    }
    EXPECT_EQ(text("MC", "SUB_LSNM"), before);
}

TEST_F(CarrierSetupWindowTest, TheCarrierSwitchAsksAboutUnsavedChanges) {
    auto w = open();
    auto* name = child<QLineEdit>(w.get(), "txtCarrierName");
    auto* list = child<QComboBox>(w.get(), "cboSelectCarrier");
    auto* id = child<QLineEdit>(w.get(), "txtSubmitterID");
    w->cboSelectCarrier_Click(1);

    // Cancel: nothing loaded, the list shows the name field, Apply stays enabled.
    name->setText("Medicare New");
    // Replies are queued before the handler runs, because it asks its question and takes the
    // answer before returning.
    prompter_.reply(UserReply::Cancel);
    w->cboSelectCarrier_Click(2);
    EXPECT_EQ(child<QLabel>(w.get(), "lblCARAbbr")->text(), "MC");
    EXPECT_EQ(list->currentText(), "Medicare New");
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    EXPECT_EQ(prompter_.calls().back().title, "A change was detected");

    // Yes: saved, then the chosen carrier.
    id->setText("NEWID");
    prompter_.reply(UserReply::Yes);
    w->cboSelectCarrier_Click(2);
    EXPECT_EQ(text("MC", "SUB_ID"), "NEWID");
    EXPECT_EQ(text("MC", "CAR_NAME"), "Medicare New");
    EXPECT_EQ(list->itemText(1), "Medicare New");
    EXPECT_EQ(child<QLabel>(w.get(), "lblCARAbbr")->text(), "BS");
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());

    // No: dropped.
    id->setText("DROPPED");
    prompter_.reply(UserReply::No);
    w->cboSelectCarrier_Click(3);
    // The stored ID is still in small letters although the screen showed "SUB002": neither showing
    // the carrier nor answering No writes the capitalised form back.
    EXPECT_EQ(text("BS", "SUB_ID"), "sub002");
    EXPECT_EQ(child<QLabel>(w.get(), "lblCARAbbr")->text(), "CU");

    // Yes with a save that is refused: the switch is cancelled, the values stay.
    child<QLineEdit>(w.get(), "txtDate1")->setText("not a date");
    // Two answers are needed: Yes to the question about changes, then OK to the message that
    // refuses the date. The refusal has to stop the switch, or the user would lose the values that
    // could not be saved.
    prompter_.reply(UserReply::Yes).reply(UserReply::OK);
    w->cboSelectCarrier_Click(1);
    EXPECT_EQ(child<QLabel>(w.get(), "lblCARAbbr")->text(), "CU");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtDate1")->text(), "not a date");
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    // Nothing left in the queue shows that each prompt the test expected did appear; an unasked
    // question would leave its reply behind.
    EXPECT_EQ(prompter_.pending(), 0u);
}

// Add\Remove takes a carrier out of the list while another, changed, is on
// screen: the save answered Yes finds its carrier by abbreviation, and Apply
// afterwards stores it again.
TEST_F(CarrierSetupWindowTest, AChangedCarrierIsSavedByAbbreviationAfterAddRemoveShortensTheList) {
    CarrierSetupWindows windows;
    // Stands in for the add/remove window by deleting the row directly. CU moves from position 3
    // to 2 in a list of three, so a save that relied on the old position would miss its carrier.
    windows.addRemoveCarriers = [this] { db::Database(data_).exec("DELETE FROM CARRIER WHERE CAR_ABBR = 'MC'"); };
    auto w = open(std::move(windows));
    w->show();
    w->cboSelectCarrier_Click(3);  // CU, the last entry
    child<QLineEdit>(w.get(), "txtSubmitterID")->setText("SAVED1");

    prompter_.reply(UserReply::Yes);
    QTest::mouseClick(child<QPushButton>(w.get(), "cmdAddRemove"), Qt::LeftButton);
    EXPECT_EQ(text("CU", "SUB_ID"), "SAVED1");
    EXPECT_EQ(child<QComboBox>(w.get(), "cboSelectCarrier")->count(), 3);
    EXPECT_EQ(child<QLabel>(w.get(), "lblCARAbbr")->text(), "ZZ");  // the reload shows the first carrier
    // Goes through all prompts, not just the last, so that an error box raised anywhere in the
    // save or the reload fails the test.
    for (const auto& call : prompter_.calls()) EXPECT_EQ(call.title, "A change was detected") << call.text;

    w->cboSelectCarrier_Click(2);  // CU again, now at the third place
    child<QLineEdit>(w.get(), "txtSubmitterID")->setText("SAVED2");
    QTest::mouseClick(child<QPushButton>(w.get(), "cmdApply"), Qt::LeftButton);
    EXPECT_EQ(text("CU", "SUB_ID"), "SAVED2");
    EXPECT_EQ(child<QComboBox>(w.get(), "cboSelectCarrier")->itemText(2), "Custom \"One\"");
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    EXPECT_EQ(prompter_.pending(), 0u);
}

// A mistyped carrier folder: the refresh finds no source and the practice's
// form file stays as it was, whatever the answers.
TEST_F(CarrierSetupWindowTest, ARefreshFromAMistypedCarrierFolderKeepsThePracticesFormFile) {
    const std::filesystem::path forms = tmp_ / "forms";
    // Both folders get a file of the same name with different bytes, so reading the practice's
    // copy tells which source it came from.
    testsupport::writeBytes(data_ / "carriers/MC/A.lns", "carrier A");
    std::filesystem::create_directories(forms);
    testsupport::writeBytes(forms / "A.lns", "practice A");
    auto w = open();
    w->show();
    w->cboSelectCarrier_Click(1);
    child<QLineEdit>(w.get(), "txtFormPath")->setText(QString::fromStdString(forms.string()));
    // One letter off the real folder: nothing was created under MCX, so the refresh has no source
    // to read.
    child<QLineEdit>(w.get(), "txtCarrierPath")->setText(QString::fromStdString((data_ / "carriers/MCX").string()));
    child<QTabBar>(w.get(), "tbsOptions")->setCurrentIndex(3);  // "Form Files"
    auto* list = child<QListWidget>(w.get(), "lstFormFiles");
    // The entry must come from the form path, since the carrier path names no folder. The
    // assertion also guards the item(0) calls below.
    ASSERT_EQ(list->count(), 1);

    // Two ways into the refresh: with a selected row it takes that file, with none selected it
    // takes them all. Both the current row and the selection are set, as Qt keeps them separately.
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "the selected file" : "every file");
        list->setCurrentRow(selected ? 0 : -1);
        list->item(0)->setSelected(selected);
        // Yes agrees to the refresh and Abort answers the error box.
        prompter_.reply(UserReply::Yes).reply(UserReply::Abort);
        child<QPushButton>(w.get(), "cmdRefreshFormFiles")->click();
        ASSERT_FALSE(prompter_.calls().empty());
        EXPECT_EQ(prompter_.calls().back().title, "Error");
        EXPECT_NE(prompter_.calls().back().text.find("Error 53: File not found"), std::string::npos)
            << prompter_.calls().back().text;
        EXPECT_EQ(testsupport::readBytes(forms / "A.lns"), "practice A");
    }
    // From the right folder, Yes to the replacement puts the whole new file in its place.
    child<QLineEdit>(w.get(), "txtCarrierPath")->setText(QString::fromStdString((data_ / "carriers/MC").string()));
    // The loop ended with nothing selected, so this refresh again covers all the files. Three
    // prompts are expected here, and the pending check below fails if one of them does not come.
    prompter_.reply(UserReply::Yes).reply(UserReply::Yes).reply(UserReply::OK);
    child<QPushButton>(w.get(), "cmdRefreshFormFiles")->click();
    EXPECT_EQ(testsupport::readBytes(forms / "A.lns"), "carrier A");
    EXPECT_EQ(fs::list(forms).size(), 1u);  // nothing left beside it
    EXPECT_EQ(prompter_.pending(), 0u);
}

TEST_F(CarrierSetupWindowTest, OkKeepsTheWindowAfterARefusedSaveAndClosesAfterAStoredOne) {
    auto w = open();
    w->cboSelectCarrier_Click(1);
    w->show();
    // A relative carrier path is refused by the save, which uses up the single OK queued next. The
    // window has to stay open so that the value can be corrected.
    child<QLineEdit>(w.get(), "txtCarrierPath")->setText("relative/path");
    prompter_.reply(UserReply::OK);
    w->cmdOK_Click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    child<QLineEdit>(w.get(), "txtCarrierPath")->setText(QString::fromStdString((data_ / "carriers/MC").string()));
    child<QLineEdit>(w.get(), "txtContactPhone")->setText("(614) 555-0100");
    // No reply is queued for this save, as a valid one asks nothing. The window may hide itself on
    // closing but not delete itself: the unique_ptr still owns it and the next line reads it.
    w->cmdOK_Click();
    EXPECT_FALSE(w->isVisible());
    // The punctuation is dropped on storing: "(614) 555-0100" becomes the ten digits.
    EXPECT_EQ(text("MC", "CONTACT_PH"), "6145550100");
}

TEST_F(CarrierSetupWindowTest, KeysMoveBetweenPagesHelpApplyAndClose) {
    auto w = open();
    w->show();
    // Qt gives keyboard focus to widgets of the active window, so the window is made active before
    // the focus and the key presses are tried.
    QApplication::setActiveWindow(w.get());
    auto* tabs = child<QTabBar>(w.get(), "tbsOptions");
    auto* focus = child<QLineEdit>(w.get(), "txtCarrierName");
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);  // Ctrl+Shift+Tab does nothing
    // Page 5 is the last of six, so Ctrl+Tab has to wrap round to 0.
    tabs->setCurrentIndex(5);
    QTest::keyClick(w.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    auto* pages = w->findChild<QStackedWidget*>();
    // The pages follow the tab bar: the current one is enabled and the one left behind is
    // disabled, not just covered.
    EXPECT_TRUE(pages->widget(0)->isEnabled());
    EXPECT_FALSE(pages->widget(1)->isEnabled());

    QTest::keyClick(w.get(), Qt::Key_F1);
    ASSERT_EQ(help_.requests.size(), 1u);
    EXPECT_EQ(help_.requests[0].context, 11000);
    EXPECT_EQ(help_.requests[0].set, dlg::HelpSet::General);

    w->cboSelectCarrier_Click(1);
    child<QLineEdit>(w.get(), "txtEmail")->setText("new@example.org");
    QTest::keyClick(w.get(), Qt::Key_F2);
    EXPECT_EQ(text("MC", "EMAIL"), "new@example.org");
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());

    child<QLineEdit>(w.get(), "txtEmail")->setText("unsaved@example.org");
    // Set after opening on purpose: Escape must clear the preselection even though this window was
    // not opened with one. It also closes without a question, and the unsaved address is lost,
    // which the stored EMAIL shows.
    shared_.SetupPreselectCarrier = "Medicare";
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(text("MC", "EMAIL"), "new@example.org");
    EXPECT_EQ(shared_.SetupPreselectCarrier, "");
}

TEST_F(CarrierSetupWindowTest, BrowsingFillsThePathsAndCancelChangesNothing) {
    auto w = open();
    w->cboSelectCarrier_Click(1);
    // The browse clicks use these up in order: a cancelled claims file, a chosen claims file, a
    // chosen form file. That is why requests()[0] carries the claims filter and requests()[2] the
    // form filter.
    files_.cancel().choose("/claims/mc/NEWELEX.UNC").choose("/forms/CLAIM.lns");
    w->cmdBrowseElex_Click();
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    w->cmdBrowseElex_Click();
    // The claims choice is split into folder and file name, the folder without its last slash. The
    // form choice further down keeps the folder alone, with the slash: "/forms/CLAIM.lns" becomes
    // "/forms/".
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtInputPath")->text(), "/claims/mc");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtElexFile")->text(), "NEWELEX.UNC");
    w->cmdBrowseFormFiles_Click();
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtFormPath")->text(), "/forms/");
    EXPECT_EQ(files_.requests()[0].filter, "Uncorrected Claims Files (*.unc)|*.unc|All Files (*.*)|*.*");
    EXPECT_EQ(files_.requests()[2].filter, "Lytec NSF Form(*.lns)|*.lns|Lytec Insurance Form(*.lci)|*.lci|All Files(*.*)|*.*");
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
}

TEST_F(CarrierSetupWindowTest, TheMatrixButtonAsksForThePasswordAndChoosesTheTable) {
    std::vector<std::string> opened;
    CarrierSetupWindows windows;
    windows.matrix = [&](const std::string& tag) { opened.push_back(tag); };
    // Reached when there is a choice to make. With just the UB file present, "MCUBMTRX" cannot
    // have come from here, as this returns either "MCMATRIX" or nothing.
    windows.selectMatrix = [](const MatrixFiles& found, const std::string&) {
        return found.professional ? std::string("MCMATRIX") : std::string();
    };
    auto w = open(std::move(windows));
    w->cboSelectCarrier_Click(1);
    const std::string password = common::technicianPassword(store_);
    // Four presses follow: a cancelled password, which ends without a message; a right password
    // with no matrix files; one file, opened directly; and two files, where the selection decides.
    // The opened list therefore ends with two entries.
    prompter_.cancelInput();
    w->cmdMatrix_Click();
    prompter_.input(password).reply(UserReply::OK);
    w->cmdMatrix_Click();
    EXPECT_EQ(prompter_.calls().back().text, "No Matrix files could be found for this carrier.");
    // An empty file is enough, because the search goes by file name and the opening itself is
    // replaced by the callback above.
    testsupport::writeBytes(data_ / "carriers/MC/MCUBMTRX.dbf", "");
    prompter_.input(password);
    w->cmdMatrix_Click();
    testsupport::writeBytes(data_ / "carriers/MC/MCMatrix.dbf", "");
    prompter_.input(password);
    w->cmdMatrix_Click();
    EXPECT_EQ(opened, (std::vector<std::string>{"MCUBMTRX", "MCMATRIX"}));
    EXPECT_EQ(prompter_.pending(), 0u);
}

TEST_F(CarrierSetupWindowTest, TheSerialSettingsDialogRewritesTheSettingsText) {
    auto w = open();
    w->cboSelectCarrier_Click(1);
    EXPECT_EQ(child<QLabel>(w.get(), "lblComSettings")->text(), "9600,e, 7, 1");
    // Registered before the click: the handler blocks in the modal dialog, so the steps inside
    // have to be waiting by then.
    whenModal<frmConnectionPreferences>([](frmConnectionPreferences* d) {
        auto* parity = d->findChild<QComboBox*>("cboParity");
        EXPECT_EQ(parity->currentText(), "Even");
        EXPECT_FALSE(d->findChild<QPushButton*>("cmdApply")->isEnabled());
        auto* stop = d->findChild<QComboBox*>("cboStopBits");
        stop->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the signal is sent by hand to let the dialog notice the change.
        emit stop->activated(1);
        d->cmdOK_Click();
    });
    w->cmdCommProps_Click();
    // Just the stop bits part changes, from 1 to 1.5; the speed, parity, data bits and spacing
    // stay. Until Apply the new text is on screen only.
    EXPECT_EQ(child<QLabel>(w.get(), "lblComSettings")->text(), "9600,e, 7, 1.5");
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
    w->cmdApply_Click();
    EXPECT_EQ(text("MC", "COMSET"), "9600,e, 7, 1.5");
}

TEST_F(CarrierSetupWindowTest, TheAlternatePhoneDialogFitsTheOtherNumber) {
    auto w = open();
    w->cboSelectCarrier_Click(1);
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdAltPhone")->isHidden());
    // The dialog shows the bare number, "(614) 555-0199", without the "9,1-" in front, yet the
    // alternate number it returns carries the same "9,1-" and can be dialled the same way.
    child<QLineEdit>(w.get(), "txtBBSPhone")->setText("9,1-614-555-0199");
    whenModal<frmAltPhone>([](frmAltPhone* d) {
        EXPECT_EQ(d->findChild<QLabel*>("lblCurrentPhone")->text(), "(614) 555-0199");
        EXPECT_FALSE(d->findChild<QPushButton*>("cmdOK")->isEnabled());
        d->findChild<QRadioButton*>("optUseAlt")->click();
        EXPECT_EQ(d->findChild<QLabel*>("lblNewPhone")->text(), "9,1-614-555-0143");
        d->cmdOK_Click();
    });
    w->cmdAltPhone_Click();
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtBBSPhone")->text(), "9,1-614-555-0143");
}

TEST_F(CarrierSetupWindowTest, TheOutputFormatDialogStoresAfterTheLastWarning) {
    auto w = open();
    w->cboSelectCarrier_Click(1);
    prompter_.reply(UserReply::Yes);  // the warning before the dialog
    whenModal<frmDefineANSISeperators>([this](frmDefineANSISeperators* d) {
        EXPECT_EQ(d->findChild<QLabel*>("lblCarrierName")->text(), "Medicare");
        // The list position equals the code in the ELEMENT column, which another test reads as
        // "42".
        EXPECT_EQ(d->findChild<QComboBox*>("cboElement")->currentIndex(), 42);
        EXPECT_TRUE(d->findChild<QRadioButton*>("optDoNotAddCRLF")->isChecked());
        EXPECT_FALSE(d->findChild<QPushButton*>("cmdApply")->isEnabled());
        d->findChild<QRadioButton*>("optWrap")->setChecked(true);
        d->findChild<QComboBox*>("cboSegment")->setEditText("39");
        // A refused check keeps the window; then a good one stores and closes.
        d->findChild<QCheckBox*>("ckZip")->click();
        // Zip is ticked with no file name yet, so Yes to the last warning is followed by a refusal
        // that needs OK. Once the name is filled in, a single Yes is enough.
        prompter_.reply(UserReply::Yes).reply(UserReply::OK);
        d->cmdOK_Click();
        EXPECT_TRUE(d->isVisible());
        d->findChild<QLineEdit*>("txtZipName")->setText("CLAIMS##.ZIP");
        d->findChild<QLineEdit*>("txtZipPW")->setText("not stored");
        prompter_.reply(UserReply::Yes);
        d->cmdOK_Click();
        EXPECT_FALSE(d->isVisible());
    });
    w->cmdSpecifyOutputFormat_Click();
    EXPECT_EQ(text("MC", "SEGMENT"), "39");
    EXPECT_EQ(text("MC", "UNWRAP"), "-1");
    EXPECT_EQ(text("MC", "ZIPFILE"), "CLAIMS##.ZIP");
    EXPECT_EQ(text("MC", "ZIPPW"), "<null>");  // Encrypt not ticked
    EXPECT_EQ(prompter_.calls()[0].title, "ARE YOU SURE YOU WISH TO CONTINUE?");
    EXPECT_EQ(prompter_.calls()[1].title, "ARE YOU SURE?");
    EXPECT_EQ(prompter_.pending(), 0u);
}

// A contact stored while "|" was no separator: choosing "|" as the element
// separator is refused, naming the contact, and the row keeps its separators.
TEST_F(CarrierSetupWindowTest, OutputFormatRefusesSeparatorsThatStoredValuesHold) {
    db::Database(data_).exec("UPDATE CARRIER SET CONTACT_NM = 'JANE|CLERK' WHERE CAR_ABBR = 'MC'");
    PlainSetupContext context;
    context.abbr = "MC";
    context.folder = (data_ / "carriers/MC").string();
    // Built directly and never run as a modal dialog, so its handlers can be called straight from
    // the test. The first warning belongs to the setup window and does not appear here.
    frmDefineANSISeperators d(context, shared_.DataFolder, prompter_, files_);
    d.findChild<QComboBox*>("cboElement")->setEditText("|");
    prompter_.reply(UserReply::Yes).reply(UserReply::OK);
    d.cmdOK_Click();
    // Exactly two prompts, the warning and the refusal; the assertion also protects the calls()[1]
    // lookups.
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[1].title, "Invalid Value");
    EXPECT_NE(prompter_.calls()[1].text.find("Billing Contact Person \"JANE|CLERK\""), std::string::npos)
        << prompter_.calls()[1].text;
    EXPECT_TRUE(d.findChild<QPushButton*>("cmdApply")->isEnabled());  // nothing stored, the window stays
    EXPECT_EQ(text("MC", "ELEMENT"), "42");
}

TEST_F(CarrierSetupWindowTest, OutputFormatBrowsingTicksItsBoxAndCancelChangesNothing) {
    PlainSetupContext context;
    context.abbr = "MC";
    context.folder = (data_ / "carriers/MC").string();
    files_.cancel().choose((data_ / "carriers/MC/OUT.clm").string());
    frmDefineANSISeperators d(context, shared_.DataFolder, prompter_, files_);
    auto* rename = d.findChild<QCheckBox*>("ckRename");
    auto* dont = d.findChild<QRadioButton*>("optDontRename");
    EXPECT_TRUE(dont->isChecked());
    EXPECT_FALSE(d.findChild<QLineEdit*>("txtRename")->isEnabled());
    d.cmdBrowseRename_Click();
    EXPECT_FALSE(rename->isChecked());
    EXPECT_FALSE(d.findChild<QPushButton*>("cmdApply")->isEnabled());
    d.cmdBrowseRename_Click();
    EXPECT_TRUE(rename->isChecked());
    EXPECT_FALSE(dont->isChecked());
    EXPECT_TRUE(d.findChild<QLineEdit*>("txtRename")->isEnabled());
    // Unlike the browse buttons of the setup window, this one keeps the full path with the file
    // name.
    EXPECT_EQ(d.findChild<QLineEdit*>("txtRename")->text().toStdString(), (data_ / "carriers/MC/OUT.clm").string());
    EXPECT_TRUE(d.findChild<QPushButton*>("cmdApply")->isEnabled());
    EXPECT_EQ(files_.requests()[0].filter, "Claim Files (*.clm)|*.clm|All Files(*.*)|*.*");
}

TEST_F(CarrierSetupWindowTest, CopyingSettingsReloadsTheWindow) {
    auto w = open();
    whenModal<frmCopyCarrierSettings>([this](frmCopyCarrierSettings* d) {
        auto* from = d->findChild<QComboBox*>("cboCopyFrom");
        // Three of the four carriers are offered, Mixed being left out, so positions here are one
        // lower than in the main list: 0 is MC and 2 is CU.
        EXPECT_EQ(from->count(), 3);
        from->setCurrentIndex(0);
        d->findChild<QComboBox*>("cboCopyTo")->setCurrentIndex(2);
        d->findChild<QCheckBox*>("ckSubID")->setChecked(true);
        prompter_.reply(UserReply::Yes).reply(UserReply::OK);
        d->cmdCopy_Click();
        EXPECT_EQ(prompter_.calls().back().text, "Copy Complete");
        // Copying does not close the dialog; without accept() the handler that opened it would not
        // return.
        d->accept();
    });
    w->cmdCopyCarrier_Click();
    EXPECT_EQ(text("CU", "SUB_ID"), "SUB001");
    EXPECT_EQ(text("CU", "PASSWORD"), "PW1");
    // The reload must replace the list, not append to it: four carriers before, four after.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboSelectCarrier")->count(), 4);
}

// Copying everything into the carrier on screen while it has unsaved edits:
// the question comes before the copy window opens. Yes stores the edits and
// No drops them, and either way the reload shows the copied values and asks
// nothing (the stale screen is never written over them); Cancel opens no
// copy window and keeps the edits on screen.
TEST_F(CarrierSetupWindowTest, CopyingIntoTheCarrierOnScreenAsksAboutItsEditsFirst) {
    struct Case {
        UserReply answer;
        const char* contractor;  // CU's CONTRACTOR afterwards (not a copied column)
        const char* subId;       // CU's SUB_ID afterwards
    };
    const Case cases[] = {
        {UserReply::Yes, "EDITED CONTRACTOR", "SUB001"},
        {UserReply::No, "<original>", "SUB001"},
        {UserReply::Cancel, "<original>", "SUB004"},
    };
    const std::string contractor = text("CU", "CONTRACTOR");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // An earlier pass may have changed CU, so its row is reset each time. The contact is
        // emptied so that "JANE CLERK" found afterwards can only come from the copy.
        db::Database(data_).exec("UPDATE CARRIER SET SUB_ID = 'SUB004', CONTACT_NM = NULL, CONTRACTOR = ? "
                                 "WHERE CAR_ABBR = 'CU'",
                                 {contractor});
        // A fresh prompter per case, so that the counts and titles checked below do not include
        // prompts from the case before.
        prompter_ = dlg::ScriptedPrompter();
        auto w = open();
        w->show();
        w->cboSelectCarrier_Click(3);  // CU
        child<QLineEdit>(w.get(), "txtGenericName")->setText("EDITED CONTRACTOR");
        child<QLineEdit>(w.get(), "txtSubmitterID")->setText("SUBEDIT");
        // The copy window, whenever it shows, copies everything from MC to CU.
        bool copyWindowOpened = false;
        // Polled with a timer because the Cancel case must open no dialog at all: the watcher is
        // then simply stopped, and the flag shows whether the dialog came.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* d = qobject_cast<frmCopyCarrierSettings*>(QApplication::activeModalWidget());
            if (!d) return;
            // Stopped before the copy starts, so that a further tick cannot run these steps a
            // second time.
            watcher.stop();
            copyWindowOpened = true;
            d->findChild<QComboBox*>("cboCopyFrom")->setCurrentIndex(0);  // MC
            d->findChild<QComboBox*>("cboCopyTo")->setCurrentIndex(2);    // CU
            d->findChild<QPushButton*>("cmdSelectAll")->click();
            prompter_.reply(UserReply::Yes).reply(UserReply::OK);
            d->cmdCopy_Click();
            d->accept();
        });
        watcher.start(10);
        // Only the answer to the first question is queued here. The copy's own two replies are
        // queued inside the watcher, so in the Cancel case none are left pending.
        prompter_.reply(c.answer);
        w->cmdCopyCarrier_Click();
        watcher.stop();
        EXPECT_EQ(copyWindowOpened, c.answer != UserReply::Cancel);
        // "<original>" marks the value read before the loop. CONTRACTOR is what tells Yes from No:
        // the copied SUB_ID ends as "SUB001" in both, since the copy overwrites the saved
        // "SUBEDIT".
        EXPECT_EQ(text("CU", "CONTRACTOR"), std::string(c.contractor) == "<original>" ? contractor : c.contractor);
        EXPECT_EQ(text("CU", "SUB_ID"), c.subId);
        if (c.answer != UserReply::Cancel) {
            EXPECT_EQ(text("CU", "CONTACT_NM"), "JANE CLERK");
            // The question came once, before the copy; the reload asked nothing.
            std::vector<std::string> titles;
            for (const auto& call : prompter_.calls()) titles.push_back(call.title);
            EXPECT_EQ(titles, (std::vector<std::string>{"A change was detected", "Are you sure?", ""}));
            EXPECT_FALSE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
        } else {
            EXPECT_EQ(prompter_.calls().size(), 1u);
            EXPECT_EQ(child<QLineEdit>(w.get(), "txtSubmitterID")->text(), "SUBEDIT");
            EXPECT_TRUE(child<QPushButton>(w.get(), "cmdApply")->isEnabled());
        }
        EXPECT_EQ(prompter_.pending(), 0u);
    }
}

TEST_F(CarrierSetupWindowTest, EveryWindowShowsItsCaptionsWhole) {
    // Set before open(), because it decides the captions the window is built with; the second
    // window below is opened anew after the flag changes.
    shared_.IsAltaPoint = false;
    auto w = open();
    w->cboSelectCarrier_Click(1);
    // All six pages are brought to the front in turn, as the check passes over widgets on pages
    // that are not current.
    for (int tab = 0; tab < 6; ++tab) {
        child<QTabBar>(w.get(), "tbsOptions")->setCurrentIndex(tab);
        SCOPED_TRACE(tab);
        expectCaptionsFit(w.get());
    }
    // Filled with a name, serial settings and a phone number so that the dialogs have real values
    // to show; empty labels would be skipped by the check.
    PlainSetupContext context;
    context.abbr = "MC";
    context.name = "Medicare";
    context.serial = "9600,n, 8, 1";
    context.phoneNumber = "1-614-555-0199";
    frmConnectionPreferences serial(context, prompter_);
    expectCaptionsFit(&serial);
    frmAltPhone phone(context, shared_.DataFolder);
    expectCaptionsFit(&phone);
    frmCopyCarrierSettings copy(shared_.DataFolder, prompter_);
    expectCaptionsFit(&copy);
    frmDefineANSISeperators output(context, shared_.DataFolder, prompter_, files_);
    expectCaptionsFit(&output);
    output.findChild<QTabBar*>("TabOutput")->setCurrentIndex(1);
    expectCaptionsFit(&output);
    shared_.IsAltaPoint = true;
    auto alta = open();
    alta->cboSelectCarrier_Click(1);
    child<QTabBar>(alta.get(), "tbsOptions")->setCurrentIndex(3);
    EXPECT_EQ(child<QTabBar>(alta.get(), "tbsOptions")->tabText(3), "Data Files");
    expectCaptionsFit(alta.get());
}

}  // namespace
}  // namespace qm::carriers::ui
