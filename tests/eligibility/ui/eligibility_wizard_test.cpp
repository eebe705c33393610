// The eligibility wizard offscreen: keys, pages, the request list and a
// typed inquiry written as a request file; the look-ups on a practice.
#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "altapoint/ui/frmAPLookup1.h"
#include "batch/outbox.h"
#include "common/registry_routines.h"
#include "eligibility/request_file.h"
#include "eligibility/ui/frmEligibilityWizard.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/ui/modal_helper.h"
#include "shell/ui/frm_main.h"
#include "shell/ui/pipeline_wiring.h"
#include "support/fixture_tables.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "../x12_270_checks.h"

namespace qm::eligibility {
namespace {

namespace stdfs = std::filesystem;
using ui::testing::whenModal;

// Drives the real wizard through its widgets, found by object name, and follows an inquiry from
// the typed boxes through cmdAdd_Click into the request list and through cmdCreateFile_Click to a
// file and an out-box row. The fixture supplies the installation, the shared values and a prompter
// whose answers must be queued before the click that shows a box. Wizards made by open() run on
// this fixed date, while those started from the main window use the current one. Windows that
// block their caller are handled by whenModal, which has to be set up beforehand.
const common::DateTime kToday = *common::DateTime::fromParts(2024, 3, 5, 9, 5);

// Reads the bytes unchanged, so the checks see the file just as it would be sent.
std::string readAll(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The members are declared before the wizards that the tests create as locals, so the settings,
// prompter and out-box outlive each window using them.
class WizardTest : public ::testing::Test {
protected:
    WizardTest() {
        // Adds the fixture tables to the installation before a wizard opens; the carrier names and
        // routes that the tests expect, such as "MC - MEDICARE PART B OF OHIO", come from the data
        // folder.
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "eligibility" / "data", inst.data());
        shared.DataFolder = inst.data().string();
    }
    // Without look-ups the wizard works from typed input, and the practice box stays hidden. The
    // clock is set before the window is handed out, so file names start with MC240305 and the
    // trace numbers with 240305.
    std::unique_ptr<frmEligibilityWizard> open(PracticeLookups* lookups = nullptr) {
        auto w = std::make_unique<frmEligibilityWizard>(shared, inst.store(), prompter, outbox, lookups);
        w->setClock([] { return kToday; });
        return w;
    }
    // AltaPoint mode on an AltaPoint 5 folder holding practice P1.
    void useAltaPointPractice() {
        const stdfs::path practice = inst.root() / "alta";
        stdfs::create_directories(practice);
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "eligibility" / "altapoint", practice);
        shared.IsAltaPoint = true;
        shared.APTableType = "ADS_CDX";
        shared.APDataFolder = practice.string();
    }
    // Looks through the whole tree below w by type and object name. A missing widget is recorded
    // as a failure with its name, but the null pointer is still returned, as ASSERT cannot be used
    // in a function with a result.
    template <class T>
    static T* child(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Replaces the whole text in one step, without key presses or a change of focus, so what a box
    // does when it is left does not happen here. The text is read as UTF-8: "\xC5\x82" becomes one
    // letter.
    static void type(QWidget* w, const char* name, const char* text) {
        child<QLineEdit>(w, name)->setText(QString::fromUtf8(text));
    }
    // A complete inquiry for the payer ID 12345 (Medicare, MC).
    static void typeInquiry(frmEligibilityWizard* w, const char* payer = "12345") {
        const char* patient[] = {"C1", "Doe", "John", "Q", "1 Main St", "Dayton", "OH", "45402", "3/5/1961"};
        for (int i = 0; i <= 8; ++i) type(w, ("txtPtInfo" + std::to_string(i)).c_str(), patient[i]);
        // Index 0 is a filler, so that the array index matches the number in the box names 1 to 9.
        const char* provider[] = {"", "Welby", "Ann", "B", "2 Oak St", "Dayton", "OH", "45403", "311223344", "P99"};
        for (int i = 1; i <= 9; ++i) type(w, ("txtPrvInfo" + std::to_string(i)).c_str(), provider[i]);
        type(w, "txtInsInfo1", "Medicare");
        auto* payerId = child<QLineEdit>(w, "txtPayerID");
        // Focus events need an active window, and a window that is not shown cannot be one. A test
        // that depends on the carrier look-up therefore shows the window first.
        if (w->isVisible()) QApplication::setActiveWindow(w);
        // The payer page comes to the front before the focus is set, as a box on a hidden page
        // would not receive it.
        w->findChild<QStackedWidget*>()->setCurrentIndex(kPayer);
        payerId->setFocus();
        // Clears what an earlier inquiry left, because keyClicks adds to the text instead of
        // replacing it.
        payerId->clear();
        QTest::keyClicks(payerId, payer);
        QTest::keyClick(payerId, Qt::Key_Return);  // leaves the box: the carrier is looked up
        // Lets the queued focus change and the look-up it starts finish before the next box is
        // filled.
        QApplication::processEvents();
        type(w, "txtInsInfo2", "w123");
        w->findChild<QStackedWidget*>()->setCurrentIndex(kRequestList);
    }

    testsupport::SampleInstallation inst{"elig_ui"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    testsupport::ListOutbox outbox;
};

TEST_F(WizardTest, OpensOnTheWelcomePageWithItsLists) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Eligibility");
    EXPECT_EQ(w->currentPage(), kWelcome);
    EXPECT_EQ(child<QComboBox>(w.get(), "cboPOS")->count(), 3);
    // The third entry has an empty code before the equals sign.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboPOS")->itemText(2), " = Unassigned");
    EXPECT_EQ(child<QComboBox>(w.get(), "cboPOS")->currentText(), "11 = Office");
    EXPECT_EQ(child<QComboBox>(w.get(), "cboTOS")->currentText(), "01 = Medical Care");
    EXPECT_EQ(child<QComboBox>(w.get(), "cboInsIDType")->count(), 15);
    EXPECT_EQ(child<QComboBox>(w.get(), "cboInsIDType")->itemText(14), QString::fromUtf8("Federal Taxpayer\u2019s Id"));
    EXPECT_EQ(child<QComboBox>(w.get(), "cboPtSex")->currentText(), "M");
    // The start state: Finish is closed until optFinished is chosen, and the guarantor's boxes are
    // closed because a new inquiry is self-insured.
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdFinish")->isEnabled());
    EXPECT_TRUE(child<QComboBox>(w.get(), "cboAPPractice")->isHidden());
    EXPECT_FALSE(child<QLineEdit>(w.get(), "txtGuarantorInfo1")->isEnabled());
}

TEST_F(WizardTest, EnterMovesOnAsTabAndEscClosesWithoutAQuestion) {
    auto w = open();
    // Set up before exec(), which does not return until the dialog closes. The function runs
    // inside that loop, so it has to end with something that closes the window; here that is Esc.
    whenModal<frmEligibilityWizard>([&](frmEligibilityWizard* d) {
        d->cmdNext_Click();
        auto* last = child<QLineEdit>(d, "txtPtInfo1");
        last->setFocus();
        // Return in a line edit would normally press a dialog's default button. The focus on the
        // next box and the unchanged text show that it just moved on.
        QTest::keyClick(last, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(d, "txtPtInfo2"));
        EXPECT_EQ(last->text(), "");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(w->exec(), QDialog::Rejected);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(WizardTest, NextChecksThePageAndBackGoesWithoutChecks) {
    auto w = open();
    w->cmdBack_Click();
    EXPECT_EQ(w->currentPage(), kWelcome);  // empty list: nothing
    w->cmdNext_Click();
    EXPECT_EQ(w->currentPage(), kPatient);
    prompter.reply(dlg::UserReply::OK);
    // The patient page is still empty, so the box names the reason and the page stays. The Back
    // that follows works from the same incomplete page, with no further answer queued.
    w->cmdNext_Click();
    EXPECT_EQ(w->currentPage(), kPatient);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "You may not add this request yet");
    EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::OKOnly);
    EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::None);
    EXPECT_EQ(prompter.calls()[0].text.rfind("Not all patient information", 0), 0u);
    w->cmdBack_Click();
    EXPECT_EQ(w->currentPage(), kWelcome);

    // The service page: each choice opens its own input.
    auto* submitIcd9 = child<QRadioButton>(w.get(), "optSubmitICD9");
    // Checking a radio button by code raises the same toggle as a click, so the inputs follow at
    // once. Choosing another option closes the input of the one before.
    submitIcd9->setChecked(true);
    EXPECT_TRUE(child<QLineEdit>(w.get(), "txtICD9")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w.get(), "cboPOS")->isEnabled());
    child<QRadioButton>(w.get(), "optSubmitPOS")->setChecked(true);
    EXPECT_TRUE(child<QComboBox>(w.get(), "cboPOS")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(w.get(), "cboTOS")->isEnabled());

    child<QRadioButton>(w.get(), "optFinished")->setChecked(true);
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdFinish")->isEnabled());
    child<QRadioButton>(w.get(), "optAddMore")->setChecked(true);
    EXPECT_FALSE(child<QPushButton>(w.get(), "cmdFinish")->isEnabled());
}

// A payer ID typed in another letter case is routed and then addressed as
// the routing table holds it, so one payer gets one interchange.
TEST_F(WizardTest, APayerIdTakesTheRoutingTablesSpelling) {
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w.get());
    // Typed in lower case on purpose; the box, the carrier label and the payer segment must then
    // show the capital D, as the ID in the segment becomes the receiver of the interchange.
    typeInquiry(w.get(), "d55555");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtPayerID")->text(), "D55555");
    EXPECT_EQ(child<QLabel>(w.get(), "lblCarrierName")->text(), "BS - OHIO MEDICAID THROUGH BLUE SHIELD");
    w->findChild<QStackedWidget*>()->setCurrentIndex(kPayer);
    EXPECT_NE(child<QLabel>(w.get(), "lblPayerSeg")->text().indexOf("*PI*D55555~"), -1)
        << child<QLabel>(w.get(), "lblPayerSeg")->text().toStdString();
}

TEST_F(WizardTest, ATypedInquiryBecomesARequestFile) {
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w.get());
    typeInquiry(w.get());
    EXPECT_EQ(child<QLabel>(w.get(), "lblCarrierName")->text(), "MC - MEDICARE PART B OF OHIO");
    // The route replaces the name "Medicare" typed earlier with the one held for the payer ID. The
    // segment below shows that the names and the member ID go out in capitals: "w123" becomes
    // W123.
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtInsInfo1")->text(), "MEDICARE PART B OF OHIO");
    EXPECT_EQ(child<QLabel>(w.get(), "lblPtNameSeg")->text(), "NM1*IL*1*DOE*JOHN*Q***MI*W123~");

    w->cmdAdd_Click();
    ASSERT_EQ(w->requests().size(), 1u);
    auto* list = child<QTreeWidget>(w.get(), "lsvRequests");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The list shows the names as they were typed; only the segments are in capitals.
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Doe, John Q");
    // The set-up: the patient emptied, the provider kept, every list once.
    EXPECT_EQ(w->currentPage(), kRequestList);
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtPtInfo8")->text(), "");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtPrvInfo1")->text(), "Welby");
    // The counts guard against lists being filled a second time: the set-up after an inquiry runs
    // again in the same window, and appending would give 4 and 30 entries instead of 2 and 15.
    EXPECT_EQ(child<QComboBox>(w.get(), "cboPtSex")->count(), 2);
    EXPECT_EQ(child<QComboBox>(w.get(), "cboInsIDType")->count(), 15);
    EXPECT_EQ(child<QComboBox>(w.get(), "cboTOS")->count(), 2);
    EXPECT_EQ(child<QLabel>(w.get(), "lblPayerSeg")->text(), "NM1*PR*2~");
    // Adding again right away is refused.
    prompter.reply(dlg::UserReply::OK);
    w->cmdAdd_Click();
    EXPECT_EQ(w->requests().size(), 1u);

    prompter.reply(dlg::UserReply::OK);  // what was written
    w->cmdCreateFile_Click();
    // Written requests leave both the data and the tree shown to the user, so pressing the button
    // again does not send them twice.
    EXPECT_TRUE(w->requests().empty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    const stdfs::path file = inst.data() / "carriers" / "MC" / "MC240305-0.270";
    EXPECT_EQ(prompter.calls().back().text, "One eligibility request file was written:\r\n" + file.string() +
                                                " (carrier MC, payer ID 12345, 1 request, batch 1)\r\n\r\nThey wait in "
                                                "the out-box with the status \"Eligibility Request\" until they are "
                                                "sent.");
    const std::string text = readAll(file);
    EXPECT_EQ(eligibility_testing::x12_270Problems(text), std::vector<std::string>{});
    EXPECT_NE(text.find("*ZZ*QMSUBMIT01     *ZZ*12345          *240305*0905*U*00401*000000001*0*P*:~"
                              "GS*HS*QMSUBMIT01*12345*20240305*0905*1*X*004010X092A1~"),
              std::string::npos);
    // A self-insured patient needs three levels: payer 1, provider 2 and subscriber 3, whose HL
    // ends in 0 because nothing follows below it. The trace number 24030500013 is the date 240305,
    // batch 0001 and level 3.
    EXPECT_NE(text.find("HL*1**20*1~NM1*PR*2*MEDICARE PART B OF OHIO*****PI*12345~"
                              "HL*2*1*21*1~NM1*1P*1*WELBY*ANN*B***24*311223344~REF*1C*P99~N3*2 OAK ST~"
                              "N4*DAYTON*OH*45403~HL*3*2*22*0~TRN*1*24030500013*9000000001~"
                              "NM1*IL*1*DOE*JOHN*Q***MI*W123~N3*1 MAIN ST~N4*DAYTON*OH*45402~DMG*D8*19610305*M~"
                              "DTP*307*D8*20240305~EQ*30~SE*"),
              std::string::npos)
        << text;
    ASSERT_EQ(outbox.rows.size(), 1u);
    EXPECT_EQ(outbox.rows.rows()[0].key, "BATCH1");
}

// A letter Windows-1252 cannot hold is refused, named by its place and
// number, instead of going out as "?".
TEST_F(WizardTest, ALetterARequestCannotCarryIsRefusedNamingIt) {
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w.get());
    typeInquiry(w.get());
    type(w.get(), "txtPtInfo1", "Wa\xC5\x82\xC4\x99sa");  // Wałęsa
    type(w.get(), "txtPtInfo2", "\xC5\x81ukasz");            // Łukasz
    w->findChild<QStackedWidget*>()->setCurrentIndex(kPatient);
    // One answer for the Next click and one for Add, which checks the inquiry again even though
    // the page already refused it.
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    w->cmdNext_Click();
    EXPECT_EQ(w->currentPage(), kPatient);
    // Both names hold such a letter, but the last name is checked first and alone is named. Its
    // third character is the offending one: W, a, then U+0142.
    EXPECT_EQ(prompter.calls().back().text.rfind("The patient's Last Name holds a letter that an eligibility request "
                                                 "cannot carry: character 3 (Unicode U+0142).",
                                                 0),
              0u)
        << prompter.calls().back().text;
    w->cmdAdd_Click();
    EXPECT_TRUE(w->requests().empty());

    type(w.get(), "txtPtInfo1", "Walesa");
    // With the last name corrected, the next refusal names the first name. One box tells one
    // problem at a time.
    prompter.reply(dlg::UserReply::OK);
    w->cmdAdd_Click();
    EXPECT_NE(prompter.calls().back().text.find("The patient's First holds a letter"), std::string::npos);
    type(w.get(), "txtPtInfo2", "Lukasz");
    w->cmdAdd_Click();
    ASSERT_EQ(w->requests().size(), 1u);
    prompter.reply(dlg::UserReply::OK);
    w->cmdCreateFile_Click();
    const std::string text = readAll(inst.data() / "carriers" / "MC" / "MC240305-0.270");
    EXPECT_EQ(eligibility_testing::x12_270Problems(text), std::vector<std::string>{});
    EXPECT_NE(text.find("NM1*IL*1*WALESA*LUKASZ*"), std::string::npos);
    // A letter that could not be converted would show up as a question mark, so none may occur
    // anywhere in the file.
    EXPECT_EQ(text.find('?'), std::string::npos);
}

TEST_F(WizardTest, RemoveTakesTheSelectedRows) {
    auto w = open();
    // The same inquiry is entered twice and accepted twice: the list holds requests as they were
    // added and leaves identical ones to the grouping when the file is made.
    for (int i = 0; i < 2; ++i) {
        typeInquiry(w.get());
        w->cmdAdd_Click();
    }
    auto* list = child<QTreeWidget>(w.get(), "lsvRequests");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    w->cmdRemoveRequest_Click();  // nothing selected
    EXPECT_EQ(list->topLevelItemCount(), 2);
    list->selectAll();
    w->cmdRemoveRequest_Click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // An empty list has nothing to finish, so the choice returns to adding more and the other one
    // is closed until a request is there again.
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optAddMore")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(w.get(), "optFinished")->isEnabled());
    // A request added again offers the choice again.
    typeInquiry(w.get());
    w->cmdAdd_Click();
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optFinished")->isEnabled());
}

// Finish closes the window only when every request was written: one for a
// payer of no carrier stays in the list with the window.
TEST_F(WizardTest, FinishKeepsTheRequestsItCouldNotWrite) {
    auto w = open();
    w->show();
    // 12345 has a route and 99999 has none. The second is still accepted into the list, and its
    // missing carrier comes to light only when the files are made.
    for (const char* payer : {"12345", "99999"}) {
        typeInquiry(w.get(), payer);
        w->cmdAdd_Click();
    }
    ASSERT_EQ(w->requests().size(), 2u);
    child<QRadioButton>(w.get(), "optFinished")->setChecked(true);
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);  // no carrier for the second; what was written
    child<QPushButton>(w.get(), "cmdFinish")->click();
    ASSERT_EQ(w->requests().size(), 1u);
    // Without a route the typed name stays as it was, unlike "MEDICARE PART B OF OHIO" for 12345,
    // which also shows which of the two requests was kept.
    EXPECT_EQ(w->requests()[0].payerLoop, "NM1*PR*2*Medicare*****PI*99999~");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(child<QTreeWidget>(w.get(), "lsvRequests")->topLevelItemCount(), 1);
    ASSERT_EQ(outbox.rows.size(), 1u);
    EXPECT_EQ(eligibility_testing::x12_270Problems(readAll(outbox.rows.rows()[0].field(4))), std::vector<std::string>{});
}

// From the main window's Eligibility item to a listed request file, which
// the out-box keeps when it reloads.
TEST_F(WizardTest, TheMenuItemOpensTheWizardAndTheOutBoxListsItsFile) {
    // The main window brings its own out-box, so the row is looked for in main.pipeline() and not
    // in the fixture's list. Settings, shared values and prompter are those of the fixture.
    shell::frmMain main(inst.store(), shared, prompter, shell::StartupEnvironment{});
    bool shown = false;
    // Trigger opens the wizard and waits for it, so the steps are handed over first. The flag
    // proves that they ran; without it a menu item that did nothing would be harder to tell from a
    // failed write.
    whenModal<frmEligibilityWizard>([&](frmEligibilityWizard* d) {
        shown = true;
        try {  // nothing may leave an event handler
            typeInquiry(d);
            d->cmdAdd_Click();
            d->cmdCreateFile_Click();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        d->reject();
    });
    prompter.reply(dlg::UserReply::OK);  // what was written
    main.findChild<QAction*>(QStringLiteral("mnuEligibility"))->trigger();
    ASSERT_TRUE(shown);
    const std::string file =
        RequestFileName((inst.data() / "carriers" / "MC").string() + "/", "MC", common::DateTime::now(), 0);
    EXPECT_EQ(eligibility_testing::x12_270Problems(readAll(file)), std::vector<std::string>{});
    EXPECT_EQ(common::RegistryRoutines::at(inst.store(), common::kApplicationSettings).getNumber("BATCHID", 0), 1);
    const intake::OutboxList& listed = main.pipeline().outbox().list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.rows()[0].field(4), file);
    // Filled from the data folder alone, a fresh list shows that the row was stored and not merely
    // held in the main window's memory.
    intake::OutboxList reloaded;
    batch::OutBoxFillList(reloaded, shared.DataFolder, prompter);
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(reloaded.rows()[0].field(4), file);
    EXPECT_EQ(reloaded.rows()[0].field(3), "Eligibility Request");
}

// The code-lookup window, answering from a script.
struct ScriptedLookup : CodeLookupPort {
    std::string choose(std::string_view, const std::string&, apdb::Connection&) override {
        const std::string code = answers.front();
        answers.pop_front();
        return code;
    }
    std::deque<std::string> answers;
};

TEST_F(WizardTest, LookUpsFillThePagesOfADependent) {
    useAltaPointPractice();
    ScriptedLookup lookup;
    // Declared before the wizard, which keeps the pointer it is given, and so destroyed after it.
    PracticeLookups lookups(shared, inst.store(), prompter, lookup);
    auto w = open(&lookups);
    w->show();
    auto* practices = child<QComboBox>(w.get(), "cboAPPractice");
    // The practices arrive some time after the window opens. The macro keeps the event loop
    // running while it waits, up to 60 seconds, and goes on as soon as the entry is there.
    QTRY_COMPARE_WITH_TIMEOUT(practices->count(), 1, 60000);
    EXPECT_EQ(practices->currentText(), "P1  -  VALLEY FAMILY PRACTICE");
    EXPECT_TRUE(child<QLineEdit>(w.get(), "txtInsInfo0")->isVisible() || w->currentPage() != kPayer);

    // The order matters: C200 answers the patient look-up and I10 the insurance look-up that
    // follows.
    lookup.answers = {"C200", "I10"};
    w->cmdGetChart_Click();
    // The chosen patient is insured through someone else, so the look-up switches to the
    // guarantor, opens those boxes and fills them. The name segment turns from NM1*IL to NM1*03,
    // the code for a dependent, and carries no member ID.
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optUseGuarantor")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(w.get(), "txtGuarantorInfo1")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtGuarantorInfo2")->text(), "Ann");
    EXPECT_EQ(child<QLabel>(w.get(), "lblPtNameSeg")->text(), "NM1*03*1*ROE*TIM*R~");
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optSSN")->isChecked());
    w->cmdGetIns_Click();
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtPayerID")->text(), "12345");
    EXPECT_EQ(child<QLabel>(w.get(), "lblCarrierName")->text(), "MC - MEDICARE PART B OF OHIO");
    EXPECT_EQ(child<QLineEdit>(w.get(), "txtInsInfo2")->text(), "B456");
    type(w.get(), "txtPrvInfo9", "P99");
    // What the look-ups filled in, together with the provider number typed last, makes an inquiry
    // that could be added as it stands.
    EXPECT_EQ(w->inquiry().addRefusal(kToday), std::nullopt);
}

// From the main window in AltaPoint mode: the patient look-up shows the code
// lookup dialog over the practice, and the chosen patient fills the pages.
TEST_F(WizardTest, TheMenuItemOffersTheCodeLookupDialogInAltaPointMode) {
    useAltaPointPractice();
    shell::frmMain main(inst.store(), shared, prompter, shell::StartupEnvironment{});
    // Stays false if the look-up dialog does not open or its rows do not arrive in time, since the
    // waiting macro then leaves the inner function before the assignment.
    bool listed = false;
    whenModal<frmEligibilityWizard>([&](frmEligibilityWizard* w) {
        auto* practices = w->findChild<QComboBox*>(QStringLiteral("cboAPPractice"));
        QTRY_COMPARE_WITH_TIMEOUT(practices->count(), 1, 60000);
        // A second modal window inside the first: its steps are set up before cmdGetChart_Click,
        // which waits until the look-up dialog has closed.
        whenModal<altapoint::frmAPLookup1>([&](altapoint::frmAPLookup1* d) {
            QTRY_VERIFY_WITH_TIMEOUT(d->grid()->rowCount() > 0, 60000);
            listed = d->windowTitle() == "Patient List" && d->grid()->item(0, 0)->text() == "C100";
            // The beginning of a code in lower case is enough: "c2" passes over C100 and finds
            // C200, and Return takes that row and closes the dialog.
            QTest::keyClicks(d->searchBox(), "c2");
            QTest::keyClick(d->searchBox(), Qt::Key_Return);
        });
        w->cmdGetChart_Click();
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("txtPtInfo0"))->text(), "C200");
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("txtPtInfo1"))->text(), "Roe");
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("txtGuarantorInfo2"))->text(), "Ann");
        // Ends the wizard so that trigger() can return; leaving it open would hold the test here.
        w->reject();
    });
    main.findChild<QAction*>(QStringLiteral("mnuEligibility"))->trigger();
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace qm::eligibility
