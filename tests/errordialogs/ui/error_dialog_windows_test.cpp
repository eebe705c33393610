// The two error dialog windows, offscreen: what they show of the error, the
// answer each button leaves, the keys, and the close box.
#include "common/shared_values.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "errordialogs/dialog_fixture.h"
#include "errordialogs/rendering_provider_memory.h"
#include "errordialogs/ui/error_dialogs.h"
#include "errordialogs/ui/frmFoundConditionalError.h"
#include "errordialogs/ui/frmFoundError.h"
#include "platform/ui/twips.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;

// The name must be the object name of a descendant of type T; a wrong name or type is reported
// with the name that was asked for.
template <class T>
T* child(QWidget& window, const char* name) {
    T* widget = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QString label(QWidget& window, const char* name) { return child<QLabel>(window, name)->text(); }

QStringList items(QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// The window of a dialog model, loaded and shown without waiting for an
// answer.
template <class Window, class Model>
std::unique_ptr<Window> shownWindow(Model& model) {
    // The model is passed by reference. The tests declare it before the window, so the window is
    // destroyed first.
    auto window = std::make_unique<Window>(model);
    // Loading comes before showing, as the load fills the fields that the tests read. Since show()
    // does not wait, the test can go on to click and type.
    window->Form_Load();
    window->show();
    return window;
}

// The three answer buttons both windows have, and the reply each leaves in
// ErrorDecision.
struct ReplyButton {
    const char* button;
    const char* decision;
};
constexpr ReplyButton kReplyButtons[] = {
    {"cmdIgnore", "{Ignore}"}, {"cmdExclude", "{Exclude}"}, {"cmdStopChecking", "{Stop}"}};

// Clicks the button: the window ends, accepted, with the button's reply.
void expectButtonAnswers(QDialog& window, const DialogFixture& f, const ReplyButton& c) {
    // QTest delivers the click before it returns, so the reply and the window's state can be
    // checked at once.
    QTest::mouseClick(child<QPushButton>(window, c.button), Qt::LeftButton);
    EXPECT_EQ(f.shared.ErrorDecision, c.decision);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
}

// Closes the modal window with this object name as soon as it is shown:
// looks for it until it is there, and gives up after a generous while so a
// window that never shows fails the test instead of hanging it.
void closeWhenShown(const char* name) {
    // The timer has no parent, so both ways out of the handler stop and delete it. They use
    // deleteLater because the timer is still emitting its signal at that point.
    auto* timer = new QTimer;
    const QDeadlineTimer limit(60000);
    timer->setInterval(10);
    // The handler runs after this function has returned, so it captures by value. The name is
    // captured as a pointer and must outlive the timer; the callers pass string literals.
    QObject::connect(timer, &QTimer::timeout, [timer, limit, name] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Visibility is checked as well as the name, because a window object exists before it
            // is shown and closing it then would not end the wait.
            if (w->objectName() == QLatin1String(name) && w->isVisible()) {
                timer->stop();
                timer->deleteLater();
                w->close();
                return;
            }
        }
        if (limit.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << name << " never showed";
            // The caller is blocked in some modal window at this point; closing that one lets the
            // call return so the failure is reported.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    // Call this function before the blocking call: the timer can only fire once the modal window's
    // own event loop is running.
    timer->start();
}

// ---- frmFoundError ----

void describeInvalidEntry(DialogFixture& f) {
    // Slot 1 holds the error code, slot 4 the current value, slot 6 the field name and slot 9 the
    // claim number; the window test below finds each of them in its label.
    f.describe({{1, "V-2300-CLM05-1"}, {2, "2300-CLM05-1"}, {4, "99"}, {6, "Place of Service"}, {9, "1"}});
    f.shared.ValidValueList = {"11 = Office", "12 = Home"};
}

// A blank patient last name on claim 2: a typed value.
void describeMissingLastName(DialogFixture& f) {
    // Slot 4 is left out, which the window shows as {BLANK}.
    f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {6, "Patient Last Name"}, {9, "2"}});
}

TEST(FoundErrorWindow, ShowsTheDescriptorsFields) {
    DialogFixture f;
    describeInvalidEntry(f);
    FoundErrorDialog model(f.env(), {2300, "CLM05-1"});
    const auto shown = shownWindow<frmFoundError>(model);
    frmFoundError& window = *shown;

    EXPECT_EQ(window.windowTitle(), "We found an error in this claim file...(Invalid Entry)");
    EXPECT_EQ(label(window, "lblPtNameIs"), "SMITH, JOHN");
    EXPECT_EQ(label(window, "lblProviderIs"), "DR JONES");
    EXPECT_EQ(label(window, "lblErrorCodeIs"), "V-2300-CLM05-1");
    // The claim's chart number 1234-567 is split at the dash: the account label gets 1234 and the
    // invoice label gets the rest with a blank behind it.
    EXPECT_EQ(label(window, "lblAccountNumberIs"), "1234");
    EXPECT_TRUE(child<QLabel>(window, "lblInvoice")->isVisible());
    EXPECT_EQ(label(window, "lblInvoice"), "567 ");
    EXPECT_TRUE(label(window, "lblChartNBill").endsWith("Billing:"));
    EXPECT_EQ(label(window, "lblFieldNameIs"), "Place of Service");
    EXPECT_EQ(label(window, "lblCurrentValueIs"), "99");
    EXPECT_EQ(items(child<QListWidget>(window, "lstMessage")),
              QStringList{"Medicare catch-all text"});
    // A list of valid values puts the combo box in place of the text field, and OK stays disabled
    // until a value has been chosen.
    auto* combo = child<QComboBox>(window, "cboValidValues");
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "12 = Home");
    EXPECT_FALSE(child<QLineEdit>(window, "txtNewValue")->isVisible());
    EXPECT_FALSE(child<QCheckBox>(window, "ckFixInAP")->isVisible());
    EXPECT_FALSE(child<QPushButton>(window, "cmdOK")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(window, "cmdExclude")->isEnabled());

    // Picking a value enables OK; OK answers its code.
    combo->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself to stand for the pick.
    emit combo->activated(0);
    EXPECT_TRUE(child<QPushButton>(window, "cmdOK")->isEnabled());
    QTest::mouseClick(child<QPushButton>(window, "cmdOK"), Qt::LeftButton);
    // Only the part before the equals sign is the answer: "11 = Office" gives 11.
    EXPECT_EQ(f.shared.ErrorDecision, "11");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(f.errorRows().rows.size(), 1u);
}

TEST(FoundErrorWindow, EachButtonSetsItsReply) {
    for (const ReplyButton& c : kReplyButtons) {
        SCOPED_TRACE(c.button);
        DialogFixture f;
        describeMissingLastName(f);
        FoundErrorDialog model(f.env(), {2500, "NM103"});
        // The window returned here is a temporary that lives until the end of the full expression,
        // so it is still there for the checks inside the helper.
        expectButtonAnswers(*shownWindow<frmFoundError>(model), f, c);
    }
}

TEST(FoundErrorWindow, TypedValueUpperCasedAndEnterRunsOk) {
    DialogFixture f;
    describeMissingLastName(f);
    FoundErrorDialog model(f.env(), {2500, "NM103"});
    const auto shown = shownWindow<frmFoundError>(model);
    frmFoundError& window = *shown;
    EXPECT_EQ(label(window, "lblCurrentValueIs"), "{BLANK}");
    auto* text = child<QLineEdit>(window, "txtNewValue");
    QTest::keyClicks(text, "smith");
    EXPECT_EQ(text->text(), "SMITH");
    // Upper-casing replaces the text while the user types; the cursor has to end up behind the
    // fifth letter or the next key would land in the wrong place.
    EXPECT_EQ(text->cursorPosition(), 5);
    EXPECT_TRUE(child<QPushButton>(window, "cmdOK")->isEnabled());
    // The key goes to the text field, not to the button, so Enter must work while the focus is in
    // the field.
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(f.shared.ErrorDecision, "SMITH");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(DialogFixture::text(f.errorRows(), 0, "ACTION"),
              "The value for Patient Last Name was changed from {BLANK} to SMITH");
}

// A letter Windows-1252 has no place for is folded as it is typed, never
// turned into a "?" that would go out in the claim file.
TEST(FoundErrorWindow, LettersWindowsHasNotAreFoldedAsTheyAreTyped) {
    DialogFixture f;
    describeMissingLastName(f);
    FoundErrorDialog model(f.env(), {2500, "NM103"});
    const auto shown = shownWindow<frmFoundError>(model);
    frmFoundError& window = *shown;
    auto* text = child<QLineEdit>(window, "txtNewValue");
    // Typed key by key (QTest's key clicks take Latin-1 letters only).
    for (const QChar c : QString::fromUtf8("\xC5\x81ukasz smith\xE2\x80\x91jones")) {
        // The event carries the character as its text and no real key code, which is what lets a
        // letter outside Latin-1 reach the field.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text, &press);
    }
    // The two characters written as byte escapes come out as a plain L and a plain hyphen, and the
    // rest is upper-cased as usual.
    EXPECT_EQ(text->text(), QString("LUKASZ SMITH-JONES"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(f.shared.ErrorDecision, "LUKASZ SMITH-JONES");
}

TEST(FoundErrorWindow, FocusTimerShowsDatesAndExcludesByItself) {
    DialogFixture f;
    f.setting("AutoExclude", reg::Value::dword(1));
    f.describe({{1, "F-2300-DTP03"}, {2, "2300-DTP03"}, {4, "20250105"}, {10, "D8"}, {9, "2"}});
    FoundErrorDialog model(f.env(), {2300, "DTP03"});
    // Nobody clicks here and no closing timer is set. The call returns because AutoExclude makes
    // the dialog answer by itself once its event loop runs.
    EXPECT_EQ(showFoundErrorWindow(model, nullptr), validation::DialogClose::Answered);
    EXPECT_EQ(f.shared.ErrorDecision, "{Exclude}");
    // The reply alone is not enough: claim 2, named in slot 9, must also be marked in the table.
    EXPECT_EQ(f.dataDb->queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1").rows.size(), 1u);
}

TEST(FoundErrorWindow, RememberedProviderNeedsNoWindow) {
    DialogFixture f;
    rememberRenderingProvider(*f.dataDb, "123456789", "NM103", "WELBY");
    // The shared identifier has to match the one the name was stored under, as it is the key for
    // the lookup. Segment 20900 counts as a rendering provider segment and NM103 maps to the last
    // name, so WELBY is found.
    f.shared.RenderingProviderID = "123456789";
    f.describe({{1, "M-20900-NM103"}, {2, "20900-NM103"}, {6, "Rendering Provider Last Name"}, {9, "1"}});
    FoundErrorDialog model(f.env(), {20900, "NM103"});
    EXPECT_EQ(showFoundErrorWindow(model, nullptr), validation::DialogClose::Answered);
    EXPECT_EQ(f.shared.ErrorDecision, "WELBY");
}

TEST(FoundErrorWindow, ClosedWithoutAnswerIsIgnore) {
    DialogFixture f;
    // A stale reply is set on purpose: if closing the window left ErrorDecision alone, the
    // previous error's exclusion would be applied to this one.
    f.shared.ErrorDecision = "{Exclude}";  // the previous error's reply
    f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {9, "1"}});
    FoundErrorDialog model(f.env(), {2500, "NM103"});
    {
        // Escape is no answer: the window stays.
        FoundErrorDialog first(f.env(), {2500, "NM103"});
        const auto window = shownWindow<frmFoundError>(first);
        QTest::keyClick(child<QLineEdit>(*window, "txtNewValue"), Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
        // Loading has already cleared the stale reply, and Escape adds none.
        EXPECT_EQ(f.shared.ErrorDecision, "");
        // The stale reply is put back because the first window's load removed it; the second half
        // must start from the same state.
        f.shared.ErrorDecision = "{Exclude}";
    }
    closeWhenShown("frmFoundError");
    // The close box is reported apart from an answer, though the reply left behind is {Ignore}.
    // Unlike the Ignore button of the conditional dialog, it writes no log row.
    EXPECT_EQ(showFoundErrorWindow(model, nullptr), validation::DialogClose::CloseBox);
    EXPECT_EQ(f.shared.ErrorDecision, "{Ignore}");
    EXPECT_TRUE(f.errorRows().rows.empty());
}

TEST(FoundErrorWindow, AltaPointOfferShown) {
    DialogFixture f;
    f.shared.IsAltaPoint = true;
    f.shared.APPracticePrefix = "DEM";
    f.describe({{1, "M-2500-NM103"}, {2, "2500-NM103"}, {9, "1"}});
    // The offer to fix the value in AltaPoint needs the shared flag, and the test also passes a
    // recording AltaPoint object as the third argument.
    FoundErrorDialog model(f.env(), {2500, "NM103"}, f.recordingAltaPoint());
    const auto shown = shownWindow<frmFoundError>(model);
    frmFoundError& window = *shown;
    auto* fix = child<QCheckBox>(window, "ckFixInAP");
    EXPECT_TRUE(fix->isVisible());
    EXPECT_TRUE(fix->isEnabled());
    EXPECT_TRUE(fix->isChecked());
    // The AltaPoint flag also changes the second half of the heading from Billing to Invoice.
    EXPECT_TRUE(label(window, "lblChartNBill").endsWith("Invoice:"));
}

// ---- frmFoundConditionalError ----

void describeConditional(DialogFixture& f, const std::string& claim = "1") {
    // Two entries are in conflict, so the slots come in pairs: 4 and 5 hold the current values, 6
    // and 7 the field names. Slot 9 is again the claim.
    f.describe({{1, "C-2300-CLM05-1-A-B"}, {2, "2500-NM103"}, {4, "11"}, {5, "Q"}, {6, "Place of Service"},
                {7, "Facility Code Qualifier"}, {9, claim}});
}

// The first text of each rule goes to the message list and the second is a value offered for entry
// two. A value may carry a description behind an equals sign.
std::vector<ConditionalRuleLine> rules() { return {{"A", "X"}, {"B", "P=Primary"}}; }

TEST(ConditionalWindow, ShowsBothEntries) {
    DialogFixture f;
    describeConditional(f);
    ConditionalErrorDialog model(f.env(), rules(), {});
    const auto shown = shownWindow<frmFoundConditionalError>(model);
    frmFoundConditionalError& window = *shown;
    EXPECT_EQ(window.windowTitle(), "Conflicting Entries...");
    EXPECT_EQ(label(window, "lblPatientNameIs"), "SMITH, JOHN");
    EXPECT_EQ(label(window, "lblProviderIs"), "DR JONES");
    // The chart number is shown whole here, without the plain dialog's split into account and
    // invoice.
    EXPECT_EQ(label(window, "lblAccountNumberIs"), "1234-567");
    EXPECT_EQ(label(window, "lblErrorCode"), "C-2300-CLM05-1-A-B");
    EXPECT_EQ(items(child<QListWidget>(window, "lstMSG")), (QStringList{"A", "B"}));
    EXPECT_EQ(items(child<QListWidget>(window, "lstMSG1")), QStringList{"Medicare text for the last name"});
    EXPECT_EQ(label(window, "lblCurrentValueOneIs"), "11");
    EXPECT_EQ(label(window, "lblCurrentValueTwoIs"), "Q");
    EXPECT_EQ(child<QGroupBox>(window, "fraChangeEntryOne")->title(), "Place of Service");
    EXPECT_EQ(child<QGroupBox>(window, "fraChangeEntryTwo")->title(), "Facility Code Qualifier");
    EXPECT_EQ(child<QComboBox>(window, "cboNewValueTwoIs")->count(), 2);
    EXPECT_FALSE(child<QPushButton>(window, "cmdOK")->isEnabled());

    // Tab 1 shows page 0; Ctrl+Tab goes round the tabs.
    auto* tabs = child<QTabBar>(window, "tbsConditional");
    auto* page0 = child<QWidget>(window, "picTab0");
    auto* page1 = child<QWidget>(window, "picTab1");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The pages are switched by moving them: the current one sits at 210 twips, converted to
    // pixels, and the others lie left of the window. The test therefore checks positions and the
    // enabled state, not visibility.
    EXPECT_EQ(page0->x(), ui::toPixels(210));
    EXPECT_TRUE(page0->isEnabled());
    EXPECT_FALSE(page1->isEnabled());
    // Qt would otherwise use Tab to move the focus, so the shortcut is tried from a child list
    // here and from the window itself further down.
    QTest::keyClick(child<QListWidget>(window, "lstMSG"), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(page1->x(), ui::toPixels(210));
    EXPECT_LT(page0->x(), 0);
    // Starting from the last tab, index 2, the next step must wrap round to 0.
    tabs->setCurrentIndex(2);
    QTest::keyClick(&window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST(ConditionalWindow, CorrectionOfEitherEntry) {
    DialogFixture f;
    describeConditional(f);
    ConditionalErrorDialog model(f.env(), rules(), {});
    const auto shown = shownWindow<frmFoundConditionalError>(model);
    frmFoundConditionalError& window = *shown;
    child<QTabBar>(window, "tbsConditional")->setCurrentIndex(1);
    // Entry one gets a value first and this already enables OK; the later choice for entry two
    // must still win.
    QTest::keyClicks(child<QLineEdit>(window, "txtNewValueOne"), "22");
    EXPECT_TRUE(child<QPushButton>(window, "cmdOK")->isEnabled());
    child<QTabBar>(window, "tbsConditional")->setCurrentIndex(2);
    auto* combo = child<QComboBox>(window, "cboNewValueTwoIs");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    // F2 runs OK: the entry picked last is applied.
    QTest::keyClick(&window, Qt::Key_F2);
    // The picked line "P=Primary" is reduced to its code, P.
    EXPECT_EQ(f.shared.ErrorDecision, "P");
    // Slot 19 tells the caller which of the two entries the new value belongs to; the reply itself
    // does not say.
    EXPECT_EQ(f.shared.ErrorDescriptor[19], "TWO");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(DialogFixture::text(f.errorRows(), 0, "ACTION"),
              "The value for Facility Code Qualifier was changed from Q to P");
}

TEST(ConditionalWindow, EachButtonSetsItsReply) {
    for (const ReplyButton& c : kReplyButtons) {
        SCOPED_TRACE(c.button);
        DialogFixture f;
        describeConditional(f);
        ConditionalErrorDialog model(f.env(), rules(), {});
        expectButtonAnswers(*shownWindow<frmFoundConditionalError>(model), f, c);
        // Ignore, Exclude and Stop each leave one log row, in contrast to the close box.
        EXPECT_EQ(f.errorRows().rows.size(), 1u);
    }
}

TEST(ConditionalWindow, CrossCheckTabsAndCloseBox) {
    DialogFixture f;
    f.shared.ErrorDecision = "{Stop}";  // the previous error's reply
    // Slot 9 is missing, so there is no claim to look up and the patient name falls back to Not
    // Applicable. Slot 6 is missing too, yet the first group is still titled Procedure CPT Code.
    f.describe({{1, "X-16200-SV101-2"}, {4, "99213"}, {5, "7840"}, {7, "Diagnosis Code 3"}});
    // A cross-check has no rule lines; it is given the diagnosis codes instead, as the third
    // argument.
    ConditionalErrorDialog model(f.env(), {}, {"4019", "25000"});
    closeWhenShown("frmFoundConditionalError");
    EXPECT_EQ(showConditionalErrorWindow(model, nullptr), validation::DialogClose::CloseBox);
    EXPECT_EQ(f.shared.ErrorDecision, "{Ignore}");
    // No entry was corrected, so the slot that would name one stays empty.
    EXPECT_EQ(f.shared.ErrorDescriptor[19], "");
    EXPECT_TRUE(f.errorRows().rows.empty());

    // The first model has already been through its close, so the tab texts are checked on a new
    // one.
    ConditionalErrorDialog shown(f.env(), {}, {"4019", "25000"});
    frmFoundConditionalError window(shown);
    // The window is loaded but not shown, which is enough for texts and enabled states;
    // isVisible() would be false for its widgets.
    window.Form_Load();
    auto* tabs = child<QTabBar>(window, "tbsConditional");
    EXPECT_EQ(tabs->tabText(1), "Change CPT Code");
    EXPECT_EQ(tabs->tabText(2), "Select ICD9 Code");
    EXPECT_EQ(tabs->tabToolTip(0), "Get a description of the overall error");
    EXPECT_EQ(child<QGroupBox>(window, "fraChangeEntryOne")->title(), "Procedure CPT Code");
    EXPECT_FALSE(child<QPushButton>(window, "cmdExclude")->isEnabled());
    EXPECT_EQ(label(window, "lblPatientNameIs"), "Not Applicable");
}

}  // namespace
}  // namespace qm::errordialogs
