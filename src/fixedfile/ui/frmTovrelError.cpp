/*
 * Asks what to do about a required field that was blank and returns the answer as text.
 * QtMissingField::ask builds a dialog from the error descriptor, runs it modally and reads
 * decision() afterwards. The buttons all end in answer(), which stores either the entered value or
 * one of the markers {Ignore}, {Exclude} and {Stop} before it closes the dialog. The error code
 * shown in the window also steers the check of the value, because two codes demand a date.
 */
#include "fixedfile/ui/frmTovrelError.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>

#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "common/routines.h"
#include "common/vbformat.h"
#include "errordialogs/ui/dialog_widgets.h"
#include "intake/working_copy.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::fixedfile {

namespace {
constexpr int kInitialTopTwips = 1845;
using errordialogs::makePanel;
using errordialogs::panelCaption;
using errordialogs::valueBox;
using ui::makeButton;
using ui::makeLabel;
using ui::twips;
}  // namespace

frmTovrelError::frmTovrelError(const common::ErrorDescriptor& descriptor, dlg::Prompter& prompter,
                               QWidget* mainWindow)
    : QDialog(mainWindow), prompter_(prompter) {
    setObjectName(QStringLiteral("frmTovrelError"));
    // The customised flags give a title bar without a close button, which leaves the four buttons
    // as the way to answer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Missing Required Tovrel Field"));
    setModal(true);

    QLabel* lblTovrelError = makeLabel(
        this, "lblTovrelError",
        tr("The following field is a required field according to Tovrel, and yet was blank in your AltaPoint "
           "Practice. Please choose one of the options below to continue..."),
        twips(120, 75, 5775, 495));
    lblTovrelError->setWordWrap(true);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(twips(120, 600, 5640, 15));
    makePanel(this, "Shape1", twips(120, 720, 5535, 1245), "rgb(0, 0, 128)");
    panelCaption(this, "lblPatientName", tr("For Patient:"), twips(240, 885, 855, 255));
    QLabel* lblPtNameIs = valueBox(this, "lblPtNameIs", twips(1200, 840, 4215, 255));
    panelCaption(this, "lblErrorCode", tr("Error Code:"), twips(240, 1200, 975, 255));
    lblErrorCodeIs_ = valueBox(this, "lblErrorCodeIs", twips(1200, 1200, 945, 255));
    QLabel* chart = panelCaption(this, "lblChartNBill", QString(), twips(2160, 1200, 2415, 255));
    // Plain text keeps the run of blanks in the caption below; rich text would collapse it to a
    // single blank and close the gap meant for the chart box.
    chart->setTextFormat(Qt::PlainText);
    chart->setText(QStringLiteral("Chart:                         Invoice:"));
    QLabel* lblAccountNumberIs = valueBox(this, "lblAccountNumberIs", twips(2685, 1200, 975, 255));
    QLabel* lblInvoice = valueBox(this, "lblInvoice", twips(4320, 1200, 1095, 255));
    // The chart box lies over the caption's gap and the invoice box after
    // it, measured in the font in use so neither covers a word.
    {
        const QFontMetrics metrics(chart->font());
        // Both ends of the gap are measured on leading pieces of the caption, so a change to its
        // wording or number of blanks must be repeated in these strings.
        const int gapStart = chart->x() + metrics.horizontalAdvance(QStringLiteral("Chart: "));
        const int gapEnd = chart->x() + metrics.horizontalAdvance(QStringLiteral("Chart:                        "));
        lblAccountNumberIs->setGeometry(gapStart, lblAccountNumberIs->y(), gapEnd - gapStart,
                                        lblAccountNumberIs->height());
        const int invoiceLeft = chart->x() + metrics.horizontalAdvance(chart->text()) + 4;
        // The panel ends at 120 + 5535 = 5655 twips. At 15 twips to the pixel that is 377, less a
        // margin of 6 gives 371; with a very wide font the box still keeps 20 pixels.
        const int panelRight = ui::toPixels(120 + 5535) - 6;
        lblInvoice->setGeometry(invoiceLeft, lblInvoice->y(), std::max(20, panelRight - invoiceLeft),
                                lblInvoice->height());
    }
    panelCaption(this, "lblFieldName", tr("Field Name:"), twips(240, 1560, 855, 255));
    QLabel* lblFieldNameIs = valueBox(this, "lblFieldNameIs", twips(1200, 1560, 4215, 255));
    makeLabel(this, "lblNewValue", tr("Please Enter a new Value:"), twips(120, 2160, 1935, 255));

    QPushButton* cmdIgnore = makeButton(this, "cmdIgnore", tr("&Ignore this Error"), twips(5880, 720, 1575, 375));
    QPushButton* cmdExclude = makeButton(this, "cmdExclude", tr("&Exclude this Record"), twips(5880, 1200, 1575, 375));
    QPushButton* cmdStop = makeButton(this, "cmdStopChecking", tr("&Stop Checking"), twips(5880, 1680, 1575, 375));
    cmdOK_ = makeButton(this, "cmdOK", tr("&OK"), twips(5880, 2160, 1575, 375));
    txtNewValue_ = new QLineEdit(this);
    txtNewValue_->setObjectName(QStringLiteral("txtNewValue"));
    txtNewValue_->setGeometry(twips(2160, 2160, 3015, 285));
    setTabOrder(cmdIgnore, cmdExclude);
    setTabOrder(cmdExclude, cmdStop);
    setTabOrder(cmdStop, cmdOK_);
    setTabOrder(cmdOK_, txtNewValue_);

    tmrFocus_ = new QTimer(this);
    tmrFocus_->setObjectName(QStringLiteral("tmrFocus"));
    tmrFocus_->setSingleShot(true);
    tmrFocus_->setInterval(10);

    connect(tmrFocus_, &QTimer::timeout, this, &frmTovrelError::tmrFocus_Timer);
    connect(txtNewValue_, &QLineEdit::textChanged, this, &frmTovrelError::txtNewValue_Change);
    connect(cmdOK_, &QPushButton::clicked, this, &frmTovrelError::cmdOK_Click);
    connect(cmdIgnore, &QPushButton::clicked, this, &frmTovrelError::cmdIgnore_Click);
    connect(cmdExclude, &QPushButton::clicked, this, &frmTovrelError::cmdExclude_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmTovrelError::cmdStopChecking_Click);
    // Lets eventFilter see Enter and Escape before the focused button or box acts on them, so it
    // comes after all controls have been created.
    ui::filterKeysBeforeControls(this);

    // Form_Load
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));
    const int left = mainWindow ? mainWindow->width() / 2 - width() / 2 : x();
    move(left, ui::toPixels(kInitialTopTwips));
    const auto text = [](const std::string& bytes) { return ui::fromCp1252(bytes); };
    // The descriptor is read by position: 1 is the error code, 2 the patient, 3 the chart, 6 the
    // field name and 9 the invoice. cmdOK_Click reads the code back from this label, so its text
    // must stay the bare code.
    lblErrorCodeIs_->setText(text(descriptor[1]));
    lblPtNameIs->setText(text(descriptor[2]));
    lblAccountNumberIs->setText(text(descriptor[3]));
    lblInvoice->setText(text(descriptor[9]));
    lblFieldNameIs->setText(text(descriptor[6]));
    // The timeout arrives only once exec() runs the event loop; until then Ignore holds the focus,
    // and afterwards the value box does.
    tmrFocus_->start();
    cmdOK_->setEnabled(false);
    cmdIgnore->setFocus();
    QApplication::beep();
}

void frmTovrelError::tmrFocus_Timer() {
    txtNewValue_->setFocus();
    txtNewValue_->setCursorPosition(0);
    cmdOK_->setEnabled(false);
}

void frmTovrelError::txtNewValue_Change() {
    // The setText below emits textChanged again; the flag makes that nested call return, so each
    // edit is processed once.
    if (upperCasing_) return;
    const QString current = txtNewValue_->text();
    const QString upper = ui::fromCp1252(common::UCase(ui::toCp1252(current)));
    // Typing "a" after "B1" gives "B1a", which is replaced by "B1A"; text already in upper case is
    // not set again.
    if (upper != current) {
        upperCasing_ = true;
        txtNewValue_->setText(upper);
        upperCasing_ = false;
    }
    if (!upper.isEmpty()) txtNewValue_->setCursorPosition(upper.size());
    // Any change enables OK, including one that empties the box again, so answer() can receive an
    // empty value.
    cmdOK_->setEnabled(true);
}

void frmTovrelError::cmdOK_Click() {
    const std::string typed = ui::toCp1252(txtNewValue_->text());
    const QString code = lblErrorCodeIs_->text();
    // Codes 5 and 9 take a date. A text that does not parse, or parses to a time without a date,
    // brings a message and leaves the dialog open; 12/25/2010 is returned as 20101225.
    if (code == QLatin1String("5") || code == QLatin1String("9")) {
        const auto date = common::ParseDate(typed);
        if (!date || !date->hasDate()) {
            prompter_.messageBox("Please enter a Valid Date for this field", std::string(intake::kApplicationTitle),
                                 dlg::Buttons::OKOnly, dlg::Icon::None);
            return;
        }
        answer(common::FormatDate(*date, "yyyymmdd"));
        return;
    }
    answer(typed);
}

// The markers contain lower-case letters while typed text has been upper-cased, so an entered
// value cannot be mistaken for one of them.
void frmTovrelError::cmdIgnore_Click() { answer("{Ignore}"); }
void frmTovrelError::cmdExclude_Click() { answer("{Exclude}"); }
void frmTovrelError::cmdStopChecking_Click() { answer("{Stop}"); }

void frmTovrelError::answer(const std::string& decision) {
    // The focus timer is stopped before closing so that it cannot fire on a hidden dialog. The
    // decision is stored before accept(), because exec() returns after that and ask() reads it.
    tmrFocus_->stop();
    hide();
    decision_ = decision;
    accept();
}

bool frmTovrelError::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // QDialog would otherwise turn Escape into reject(), which ends exec() without passing
        // through answer().
        if (key->key() == Qt::Key_Escape) return true;  // no Cancel: Escape does nothing
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter means OK whichever control has the focus; left to QDialog, it could press the
            // focused Ignore button. While OK is disabled it only beeps, and the key is consumed
            // either way.
            if (cmdOK_->isEnabled())
                cmdOK_Click();
            else
                QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::string QtMissingField::ask(const common::ErrorDescriptor& descriptor) {
    // A new dialog for each question starts with an empty decision and value box. exec() blocks
    // until it closes, and the decision is returned before the dialog is destroyed.
    frmTovrelError dialog(descriptor, prompter_, mainWindow_);
    dialog.exec();
    return dialog.decision();
}

}  // namespace qm::fixedfile
