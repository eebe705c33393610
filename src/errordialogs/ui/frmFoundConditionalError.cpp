/*
 * Draws one conditional error on three pages behind a tab row and carries the user's answer back
 * to the model. The constructor builds and connects the controls; Form_Load must run before exec,
 * since it loads the model and fills the controls from its view. Edits and buttons then go to the
 * model through the slots. An accepted OK, Exclude, Ignore or Stop ends in finish, whereas a close
 * without an answer ends in reject.
 */
#include "errordialogs/ui/frmFoundConditionalError.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <algorithm>

#include "errordialogs/ui/dialog_widgets.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::errordialogs {

namespace {

// One of the two "change entry" pages: a group box with the entry's
// explanation, its current value and the prompt for the new one. The list
// spans the group box but for its margins; the prompt stands a row below the
// current value. The caller adds the control that takes the new value.
struct EntryPageNames {
    const char* group;
    const char* list;
    const char* currentCaption;
    const char* currentValue;
    const char* newCaption;
};
// The group is measured from the page, the other members from the group box.
struct EntryPagePlace {  // in twips
    QRect group;
    int listHeight;
    int captionLeft;
    int valueLeft;
    int currentTop;
};
struct EntryPage {
    QGroupBox* group;
    QListWidget* list;
    QLabel* currentValue;
};

// Builds the parts the two entry pages share and returns those that showView fills later. For
// entry one, currentTop 1800 puts the prompt at 1800 + 360 = 2160, the top the constructor gives
// txtNewValueOne_; for entry two, 1680 + 360 = 2040 matches cboNewValueTwoIs_. If kRowTwips or
// currentTop changes, those two tops must follow.
EntryPage makeEntryPage(QWidget* page, const EntryPageNames& names, const EntryPagePlace& place) {
    constexpr int kRowTwips = 360;
    EntryPage built{};
    built.group = new QGroupBox(page);
    built.group->setObjectName(QLatin1String(names.group));
    built.group->setGeometry(ui::toPixels(place.group));
    // A margin of 120 on each side makes 240: a group box 5055 wide gets a list 4815 wide.
    built.list = makeList(built.group, names.list, twips(120, 240, place.group.width() - 240, place.listHeight));
    makeLabel(built.group, names.currentCaption, frmFoundConditionalError::tr("Current Value is : "),
              twips(place.captionLeft, place.currentTop, 2175, 285));
    built.currentValue =
        framedValueBox(built.group, names.currentValue, twips(place.valueLeft, place.currentTop, 3015, 285));
    makeLabel(built.group, names.newCaption, frmFoundConditionalError::tr("Please Enter a New Value :"),
              twips(place.captionLeft, place.currentTop + kRowTwips, 2055, 255));
    return built;
}

}  // namespace

// Creation order matters here: Shape1 comes before the captions and boxes laid over it, as later
// siblings stack higher, and the signals are connected after the tabs are added, so building the
// row calls no slot. The model is held by reference and must outlive the window.
frmFoundConditionalError::frmFoundConditionalError(ConditionalErrorDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("frmFoundConditionalError"));
    // A fixed dialog frame with a close box, without minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Conflicting Entries..."));
    setModal(true);
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));

    makePanel(this, "Shape1", twips(120, 120, 7815, 975), "rgb(0, 128, 128)");
    panelCaption(this, "lblPtname", tr("Patient Name :"), twips(240, 300, 1095, 255));
    lblPatientNameIs_ = framedValueBox(this, "lblPatientNameIs", twips(1320, 240, 2415, 285));
    panelCaption(this, "lblErrCode", tr("Error Code:"), twips(240, 630, 1215, 285));
    lblErrorCode_ = framedValueBox(this, "lblErrorCode", twips(1320, 600, 2415, 285));
    panelCaption(this, "lblProvider", tr("Provider :"), twips(3960, 280, 1095, 255));
    lblProviderIs_ = framedValueBox(this, "lblProviderIs", twips(4920, 240, 2895, 285));
    panelCaption(this, "lblAccount", tr("Account # :"), twips(3960, 640, 1095, 255));
    lblAccountNumberIs_ = framedValueBox(this, "lblAccountNumberIs", twips(4920, 600, 2895, 285));

    tbsConditional_ = new QTabBar(this);
    tbsConditional_->setObjectName(QStringLiteral("tbsConditional"));
    tbsConditional_->setGeometry(twips(120, 1200, 5415, 300));
    const char* captions[] = {"Error Description", "Change Entry 1", "Change Entry 2"};
    const char* keys[] = {"Group1", "Group2", "Group3"};
    const char* tips[] = {"Get a description of the overall error", "Change the first Entry",
                          "Change the second Entry"};
    // Tabs 1 and 2 carry these captions only until showView puts in the model's; tab 0 keeps its
    // own.
    for (int i = 0; i < 3; ++i) {
        tbsConditional_->addTab(tr(captions[i]));
        tbsConditional_->setTabData(i, QString::fromLatin1(keys[i]));
        tbsConditional_->setTabToolTip(i, tr(tips[i]));
    }
    // The tab row as high as its captions need; the pages start below it, so
    // that the tabs never cover the frames' captions.
    tbsConditional_->resize(tbsConditional_->width(),
                            std::max(tbsConditional_->height(), tbsConditional_->sizeHint().height()));
    // bottom() is the last pixel row inside the tabs, hence the + 1. At 15 twips a pixel the row
    // spans at least 80 to 99, so the pages start at 100 or lower down, not at the 88 of
    // kPageTopTwips.
    const int pageTop = std::max(ui::toPixels(kPageTopTwips), tbsConditional_->geometry().bottom() + 1);
    for (int i = 0; i < 3; ++i) {
        picTab_[i] = new QWidget(this);
        picTab_[i]->setObjectName(QStringLiteral("picTab%1").arg(i));
        const QRect page = twips(i == 0 ? kPageLeftTwips : kPageHiddenLeftTwips, kPageTopTwips, 5205, 2580);
        picTab_[i]->setGeometry(page.x(), pageTop, page.width(), page.height());
        picTab_[i]->setEnabled(i == 0);
    }

    // Page 0: the whole error.
    auto* fraDescription = new QGroupBox(picTab_[0]);
    fraDescription->setObjectName(QStringLiteral("fraDescription"));
    fraDescription->setGeometry(twips(0, 0, 5055, 2520));
    lstMSG_ = makeList(fraDescription, "lstMSG", twips(120, 240, 4815, 1620));
    auto* line = new QFrame(fraDescription);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgb(0, 128, 128);"));
    line->setLineWidth(3);
    // A strip 45 twips high, raised by half its height so that its middle lies at about 2040.
    line->setGeometry(twips(240, 2040 - 22, 4320, 45));
    // The question wraps onto a second line within the frame when the font
    // needs it.
    QLabel* lblWhichEntry = makeLabel(fraDescription, "lblWhichEntry",
                                      tr("Which of the two entries above would you like to change?"),
                                      twips(240, 2100, 4335, 390));
    lblWhichEntry->setWordWrap(true);

    // Page 1: entry one, typed.
    const EntryPage one = makeEntryPage(picTab_[1],
                                        {"fraChangeEntryOne", "lstMSG1", "lblCurrentValueOne", "lblCurrentValueOneIs",
                                         "lblEnterNewValueOne"},
                                        {QRect(45, 0, 5055, 2640), 1425, 120, 1680, 1800});
    fraChangeEntryOne_ = one.group;
    lstMSG1_ = one.list;
    lblCurrentValueOneIs_ = one.currentValue;
    txtNewValueOne_ = new QLineEdit(fraChangeEntryOne_);
    txtNewValueOne_->setObjectName(QStringLiteral("txtNewValueOne"));
    txtNewValueOne_->setMaxLength(64);
    txtNewValueOne_->setGeometry(twips(2400, 2160, 2295, 285));

    // Page 2: entry two, picked or typed.
    const EntryPage two = makeEntryPage(picTab_[2],
                                        {"fraChangeEntryTwo", "lstMSG2", "lblCurrentValue2", "lblCurrentValueTwoIs",
                                         "lblEnterNewValueTwo"},
                                        {QRect(0, 0, 5175, 2520), 1230, 240, 1560, 1680});
    fraChangeEntryTwo_ = two.group;
    lstMSG2_ = two.list;
    lblCurrentValueTwoIs_ = two.currentValue;
    cboNewValueTwoIs_ = makeEditableCombo(fraChangeEntryTwo_, "cboNewValueTwoIs", twips(2280, 2040, 2295, 315));

    tbsConditional_->raise();  // the pages start under the tabs' lower edge

    cmdExclude_ = makeButton(this, "cmdExclude", tr("&Exclude this Claim"), twips(5640, 1680, 2295, 375));
    cmdIgnore_ = makeButton(this, "cmdIgnore", tr("&Ignore this Error"), twips(5640, 2160, 2295, 375));
    cmdStopChecking_ = makeButton(this, "cmdStopChecking", tr("&Stop Checking"), twips(5640, 2640, 2295, 375));
    cmdOK_ = makeButton(this, "cmdOK", tr("&OK"), twips(5640, 3120, 2295, 375));
    cmdOK_->setEnabled(false);

    // textEdited and activated follow only what the user does, so showView can fill the controls
    // without enabling OK or telling the model of an edit.
    connect(tbsConditional_, &QTabBar::currentChanged, this, &frmFoundConditionalError::tbsConditional_Click);
    connect(txtNewValueOne_, &QLineEdit::textEdited, this, &frmFoundConditionalError::txtNewValueOne_Change);
    connect(cboNewValueTwoIs_, &QComboBox::activated, this, &frmFoundConditionalError::cboNewValueTwoIs_Click);
    connect(cmdOK_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdOK_Click);
    connect(cmdExclude_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdExclude_Click);
    connect(cmdIgnore_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdIgnore_Click);
    connect(cmdStopChecking_, &QPushButton::clicked, this, &frmFoundConditionalError::cmdStopChecking_Click);

    filterKeysBeforeControls(this);
}

// Centres the window, loads the model and shows the first page. showView has to follow load,
// because it reads the view of the loaded model.
void frmFoundConditionalError::Form_Load() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    model_.load();
    showView();
    tbsConditional_->setCurrentIndex(0);
    // Called by hand because setCurrentIndex(0) sends no signal when tab 0 is already current, as
    // it is on the first load.
    tbsConditional_Click();
    cmdOK_->setEnabled(false);
}

// Copies the model's view into the controls, turning its Windows-1252 bytes into Qt strings. The
// field for entry one's new value is not touched.
void frmFoundConditionalError::showView() {
    const ConditionalErrorView& view = model_.view();
    const auto text = [](const std::string& bytes) { return ui::fromCp1252(bytes); };
    lblPatientNameIs_->setText(text(view.patientName));
    lblProviderIs_->setText(text(view.provider));
    lblAccountNumberIs_->setText(text(view.account));
    lblErrorCode_->setText(text(view.errorCode));
    cmdExclude_->setEnabled(view.excludeEnabled);
    tbsConditional_->setTabText(1, text(view.tabTwoCaption));
    tbsConditional_->setTabText(2, text(view.tabThreeCaption));
    fillList(lstMSG_, view.description);
    fillList(lstMSG1_, view.entryOneLines);
    fillList(lstMSG2_, view.entryTwoLines);
    fraChangeEntryOne_->setTitle(text(view.entryOneName));
    fraChangeEntryTwo_->setTitle(text(view.entryTwoName));
    lblCurrentValueOneIs_->setText(text(view.currentValueOne));
    lblCurrentValueTwoIs_->setText(text(view.currentValueTwo));
    fillCombo(cboNewValueTwoIs_, view.acceptedValues);
}

// Brings the selected page to the visible left edge and parks the others out of sight. Parked
// pages still count as visible to Qt, so they are disabled as well; otherwise the Tab key could
// move the focus into a field nobody sees.
void frmFoundConditionalError::tbsConditional_Click() {
    const int selected = tbsConditional_->currentIndex();
    for (int i = 0; i < static_cast<int>(picTab_.size()); ++i) {
        QWidget* page = picTab_[static_cast<std::size_t>(i)];
        const bool shown = i == selected;
        page->move(ui::toPixels(shown ? kPageLeftTwips : kPageHiddenLeftTwips), page->y());
        page->setEnabled(shown);
    }
}

// Besides enabling OK, tells the model that entry one was touched, which the two texts passed to
// ok do not show by themselves.
void frmFoundConditionalError::txtNewValueOne_Change() {
    cmdOK_->setEnabled(true);
    model_.entryOneEdited();
}

void frmFoundConditionalError::cboNewValueTwoIs_Click() {
    cmdOK_->setEnabled(true);
    model_.entryTwoPicked();
}

// Both new values go to the model, whichever page is in front. A false result keeps the window
// open with the input unchanged.
void frmFoundConditionalError::cmdOK_Click() {
    if (model_.ok(typedToCp1252(txtNewValueOne_->text()), typedToCp1252(cboNewValueTwoIs_->currentText())))
        finish();
}

// The answer goes into the model before finish, and the same holds for Ignore and Stop: the caller
// reads it from there once exec returns.
void frmFoundConditionalError::cmdExclude_Click() {
    model_.exclude();
    finish();
}

void frmFoundConditionalError::cmdIgnore_Click() {
    model_.ignore();
    finish();
}

void frmFoundConditionalError::cmdStopChecking_Click() {
    model_.stop();
    finish();
}

// Ends exec through accept, so a button's answer does not pass through reject.
void frmFoundConditionalError::finish() {
    hide();
    accept();
}

void frmFoundConditionalError::reject() {
    // The close box or Alt+F4: no answer, taken as Ignore; nothing is logged.
    if (!model_.answered())
        model_.closedWithoutAnswer();
    QDialog::reject();
}

// Sees key presses ahead of the control they are meant for. A true result swallows the key, so it
// has no second effect there; the rest goes on to QDialog.
bool frmFoundConditionalError::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            // Wraps round: from tab 2, (2 + 1) % 3 gives tab 0. The index change fires
            // currentChanged, which moves the pages.
            tbsConditional_->setCurrentIndex((tbsConditional_->currentIndex() + 1) % tbsConditional_->count());
            return true;
        }
        // QDialog would otherwise take Escape as reject and close the window.
        if (key->key() == Qt::Key_Escape)
            return true;  // no Cancel button: Escape does nothing
        // Calls the slot directly, so whether cmdOK_ is enabled plays no part.
        if (key->key() == Qt::Key_F2) {
            cmdOK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qm::errordialogs
