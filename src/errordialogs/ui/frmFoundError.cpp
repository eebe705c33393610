/*
 * Shows one plain error with a single input, either a text field or a list of valid values, and
 * passes the answer to the model. Form_Load loads the model and then goes one of two ways: an
 * error that closes by itself only starts tmrClose_, another is drawn by showView and may start
 * tmrFocus_. That timer sets the focus and gives the model a turn, which can already end the
 * dialog. Buttons and keys reach the model through the slots, and finish closes the window; a
 * close without an answer goes through reject.
 */
#include "errordialogs/ui/frmFoundError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "common/routines.h"
#include "errordialogs/ui/dialog_widgets.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::errordialogs {

namespace {

// Where the window's client area begins on the screen, in twips.
constexpr int kInitialTopTwips = 1845;

// The timer is returned unstarted, and each start gives one tick after interval milliseconds.
QTimer* singleShotTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

}  // namespace

frmFoundError::frmFoundError(FoundErrorDialog& model, QWidget* mainWindow)
    : QDialog(mainWindow), model_(model), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmFoundError"));
    // A fixed dialog frame without control box, minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString::fromLatin1(kFoundErrorCaption));
    setModal(true);

    Shape1_ = makePanel(this, "Shape1", twips(105, 60, 7575, 1365), "rgb(0, 0, 128)");

    panelCaption(this, "lblPatientName", tr("For Patient:"), twips(240, 165, 855, 255));
    lblPtNameIs_ = valueBox(this, "lblPtNameIs", twips(1200, 120, 6255, 255));
    panelCaption(this, "lblProvider", tr("Provider:"), twips(240, 480, 975, 255));
    lblProviderIs_ = valueBox(this, "lblProviderIs", twips(1200, 450, 6255, 255));
    panelCaption(this, "lblErrorCode", tr("Error Code:"), twips(240, 800, 975, 255));
    lblErrorCodeIs_ = valueBox(this, "lblErrorCodeIs", twips(1200, 760, 2025, 255));
    lblChartNBill_ = panelCaption(this, "lblChartNBill", QString(), twips(3360, 795, 4095, 255));
    lblChartNBill_->setTextFormat(Qt::PlainText);
    lblChartNBill_->setText(QString::fromLatin1(kChartAndBillHeading));
    lblAccountNumberIs_ = valueBox(this, "lblAccountNumberIs", twips(4440, 765, kAccountWidthInitial, 255));
    lblInvoice_ = valueBox(this, "lblInvoice", twips(6360, 760, 1095, 255));
    lblInvoice_->hide();
    QLabel* lblFieldName = makeLabel(this, "lblFieldName", tr("Field Name:"), twips(240, 1080, 855, 255));
    lblFieldName->setStyleSheet(QStringLiteral("color: palette(highlighted-text); background: transparent;"));
    lblFieldNameIs_ = valueBox(this, "lblFieldNameIs", twips(1200, 1080, 6255, 255));

    lstMessage_ = makeList(this, "lstMessage", twips(120, 1560, 5895, 1815));

    cmdIgnore_ = makeButton(this, "cmdIgnore", tr("&Ignore this Error"), twips(6120, 2400, 1575, 375));
    cmdExclude_ = makeButton(this, "cmdExclude", tr("&Exclude this Claim"), twips(6120, 2880, 1575, 375));
    cmdStopChecking_ = makeButton(this, "cmdStopChecking", tr("&Stop Checking"), twips(6120, 3360, 1575, 375));
    cmdOK_ = makeButton(this, "cmdOK", tr("&OK"), twips(6120, 4080, 1575, 375));
    cmdOK_->setEnabled(false);

    makeLabel(this, "lblCurrentValue", tr("The Current Value Is"), twips(120, 3530, 1575, 255));
    lblCurrentValueIs_ = makeLabel(this, "lblCurrentValueIs", QString(), twips(2160, 3480, 3495, 300));
    lblCurrentValueIs_->setTextFormat(Qt::PlainText);
    lblCurrentValueIs_->setFrameShape(QFrame::Box);
    lblCurrentValueIs_->setStyleSheet(QStringLiteral("background: palette(highlighted-text);"));
    makeLabel(this, "lblNewValue", tr("Please Enter a new Value:"), twips(120, 3900, 1935, 255));

    txtNewValue_ = new QLineEdit(this);
    txtNewValue_->setObjectName(QStringLiteral("txtNewValue"));
    txtNewValue_->setGeometry(twips(2160, 3840, 3495, 285));
    // Lies on the same spot as txtNewValue_; showView makes one of the two visible.
    cboValidValues_ = makeEditableCombo(this, "cboValidValues", twips(2160, 3840, 3615, 315));
    cboValidValues_->hide();
    ckFixInAP_ = new QCheckBox(tr("Also &Fix this in my AltaPoint Practice"), this);
    ckFixInAP_->setObjectName(QStringLiteral("ckFixInAP"));
    ckFixInAP_->setGeometry(twips(2160, 4200, 3615, 255));
    ckFixInAP_->hide();

    tmrFocus_ = singleShotTimer(this, "tmrFocus", kTimerInterval);
    tmrClose_ = singleShotTimer(this, "tmrClose", kTimerInterval);

    connect(tmrFocus_, &QTimer::timeout, this, &frmFoundError::tmrFocus_Timer);
    connect(tmrClose_, &QTimer::timeout, this, &frmFoundError::tmrClose_Timer);
    connect(txtNewValue_, &QLineEdit::textChanged, this, &frmFoundError::txtNewValue_Change);
    connect(cboValidValues_, &QComboBox::editTextChanged, this, &frmFoundError::cboValidValues_Change);
    // Picking the entry already shown leaves the text as it was, so editTextChanged alone would
    // miss it.
    connect(cboValidValues_, &QComboBox::activated, this, &frmFoundError::cboValidValues_Change);
    connect(cmdOK_, &QPushButton::clicked, this, &frmFoundError::cmdOK_Click);
    connect(cmdIgnore_, &QPushButton::clicked, this, &frmFoundError::cmdIgnore_Click);
    connect(cmdExclude_, &QPushButton::clicked, this, &frmFoundError::cmdExclude_Click);
    connect(cmdStopChecking_, &QPushButton::clicked, this, &frmFoundError::cmdStopChecking_Click);

    filterKeysBeforeControls(this);
}

// Must run before exec and before closesByItself is asked, since both rely on the loaded model.
// The size is fixed first because the placement below reads width().
void frmFoundError::Form_Load() {
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));
    // Half of each width: 1200 pixels against 520 give 600 - 260 = 340. Without a main window x
    // stays as it is.
    const int left = mainWindow_ ? mainWindow_->width() / 2 - width() / 2 : x();
    move(left, ui::toPixels(kInitialTopTwips));

    model_.load();
    // The controls stay unfilled here; the timer ends exec for a caller that still runs it.
    if (model_.view().closesByItself) {
        hide();
        tmrClose_->start();
        return;
    }
    showView();
    if (!model_.view().focusTimerStarts)
        return;
    tmrFocus_->start();
    // Comes after showView, as a change to the input's text there enables OK.
    cmdOK_->setEnabled(false);
    QApplication::beep();
}

bool frmFoundError::closesByItself() const { return model_.view().closesByItself; }

void frmFoundError::showView() {
    const FoundErrorView& view = model_.view();
    const auto text = [](const std::string& bytes) { return ui::fromCp1252(bytes); };

    setWindowTitle(text(view.caption));
    lblPtNameIs_->setText(text(view.patientName));
    lblProviderIs_->setText(text(view.provider));
    lblErrorCodeIs_->setText(text(view.errorCode));
    lblChartNBill_->setText(text(view.chart.heading));
    lblAccountNumberIs_->setText(text(view.chart.account));
    // The box begins at 4440 and lblInvoice_ at 6360, so a width above 1920 would make the two
    // overlap.
    lblAccountNumberIs_->resize(ui::toPixels(view.chart.accountWidthTwips), lblAccountNumberIs_->height());
    lblInvoice_->setText(text(view.chart.invoice));
    lblInvoice_->setVisible(view.chart.invoiceVisible);
    cmdExclude_->setEnabled(view.excludeEnabled);
    lblFieldNameIs_->setText(text(view.fieldName));
    lblCurrentValueIs_->setText(text(view.currentValue));

    fillList(lstMessage_, view.messages);

    ckFixInAP_->setVisible(view.fixVisible);
    ckFixInAP_->setEnabled(view.fixEnabled);
    ckFixInAP_->setChecked(view.fixChecked);

    cboValidValues_->setVisible(view.listInput);
    txtNewValue_->setVisible(!view.listInput);
    if (view.listInput)
        fillCombo(cboValidValues_, view.validValues);
    else
        txtNewValue_->setCursorPosition(0);
}

// Needs a running event loop, so under exec the window is already up and can take the focus. The
// model then gets its turn: the label is drawn again in case focusTimer changed the current value,
// and a true result means the dialog is over.
void frmFoundError::tmrFocus_Timer() {
    tmrFocus_->stop();
    if (model_.view().listInput)
        cboValidValues_->setFocus();
    else
        txtNewValue_->setFocus();
    const bool ended = model_.focusTimer();
    lblCurrentValueIs_->setText(ui::fromCp1252(model_.view().currentValue));
    txtNewValue_->setCursorPosition(0);
    cmdOK_->setEnabled(false);
    if (ended)
        finish();
}

void frmFoundError::tmrClose_Timer() { accept(); }

// Keeps the field in upper case while the user types, so "ab" turns into "AB". The text makes a
// round trip through typedToCp1252, so the field already shows letters in the folded form that
// cmdOK_Click will send.
void frmFoundError::txtNewValue_Change() {
    if (upperCasing_)
        return;
    const QString current = txtNewValue_->text();
    const QString upper = ui::fromCp1252(common::UCase(typedToCp1252(current)));
    // setText fires textChanged again and would call this slot from within itself; upperCasing_
    // makes that inner call return at once.
    if (upper != current) {
        upperCasing_ = true;
        txtNewValue_->setText(upper);
        upperCasing_ = false;
    }
    // The cursor goes to the end after each change, even one made in the middle.
    if (!upper.isEmpty())
        txtNewValue_->setCursorPosition(upper.size());
    // Even an emptied field enables OK; the model judges the value.
    cmdOK_->setEnabled(true);
}

void frmFoundError::cboValidValues_Change() { cmdOK_->setEnabled(true); }

// Hands over both inputs, the hidden one included, and the check box, and lets the model decide.
// Only Accepted closes the window; ReenterDate and StayOpen leave it as it is.
void frmFoundError::cmdOK_Click() {
    FoundErrorDialog::OkInput input;
    input.comboText = ui::toCp1252(cboValidValues_->currentText());
    input.typedText = typedToCp1252(txtNewValue_->text());
    input.fixInAltaPoint = ckFixInAP_->isChecked();
    switch (model_.ok(input)) {
    case FoundErrorDialog::OkResult::Accepted:
        finish();
        break;
    // The whole text is selected so that the next key typed there replaces it.
    case FoundErrorDialog::OkResult::ReenterValue:
        if (QLineEdit* edit = cboValidValues_->lineEdit())
            edit->setSelection(0, edit->text().size());
        break;
    case FoundErrorDialog::OkResult::ReenterDate:
    case FoundErrorDialog::OkResult::StayOpen:
        break;
    }
}

// Hides first, so the window is off the screen while the model works; Exclude and Stop keep the
// same order. Hiding already ends exec's loop, but exec returns only after this slot has, with the
// result that finish sets.
void frmFoundError::cmdIgnore_Click() {
    hide();
    model_.ignore();
    finish();
}

void frmFoundError::cmdExclude_Click() {
    hide();
    model_.exclude();
    finish();
}

void frmFoundError::cmdStopChecking_Click() {
    hide();
    model_.stop();
    finish();
}

// Stops a pending focus tick, which would otherwise call the model again after its answer, then
// ends exec through accept.
void frmFoundError::finish() {
    tmrFocus_->stop();
    hide();
    repaint();
    accept();
}

void frmFoundError::reject() {
    // A close from outside: no answer was given, so the error is ignored.
    if (!model_.answered())
        model_.closedWithoutAnswer();
    tmrFocus_->stop();
    QDialog::reject();
}

// Handles Escape and Enter ahead of the focused control, and true swallows the key. QDialog would
// otherwise close on Escape and could press a button on Enter.
bool frmFoundError::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape)
            return true;  // no Cancel button: Escape does nothing
        // Key_Return is the main key, Key_Enter the one on the keypad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter runs the OK action, whether or not OK is enabled.
            cmdOK_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qm::errordialogs
