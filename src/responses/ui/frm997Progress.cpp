/*
 * Runs the 997 detail report build inside a modal window and shows how far it is. The constructor
 * lays out the window and starts a short timer, whose tick does the whole build in one call on the
 * window's own thread. The dialog passes itself to the builder as its progress receiver, so the
 * step text and the bar are set from within that call. When the table is ready, the request is put
 * into the shared values and the report window is shown; then the dialog closes, except after an
 * aborted build.
 */
#include "responses/ui/frm997Progress.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"
#include "platform/ui/pick_child_window.h"
#include "platform/ui/twips.h"

namespace qm::responses {

// The shared values, the prompter and the report window are kept as references, so they must
// outlive the dialog.
frm997Progress::frm997Progress(common::SharedValues& shared, dlg::Prompter& prompter,
                               finishing::ReportWindow& reportWindow, std::string ackFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      shared_(shared),
      prompter_(prompter),
      reportWindow_(reportWindow),
      ackFile_(std::move(ackFile)) {
    setObjectName(QStringLiteral("frm997Progress"));
    setWindowTitle(QStringLiteral("Serious Errors Detected..."));
    setFixedSize(ui::toPixels(QSize(5280, 2175)));
    Image1_ = new QLabel(this);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setGeometry(ui::toPixels(QRect(120, 120, 480, 480)));
    Image1_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    lblLongExplanation_ = new QLabel(
        QStringLiteral("The claim file that this 997 acknowledgement report refers to contains syntactical errors. "
                       "In order to display the most detailed information about these errors, we will need to "
                       "analyze the original claim file. This may take a few moments. Please wait while we load the "
                       "information from your original claim file."),
        this);
    lblLongExplanation_->setObjectName(QStringLiteral("lblLongExplanation"));
    lblLongExplanation_->setWordWrap(true);
    lblLongExplanation_->setGeometry(ui::toPixels(QRect(720, 120, 4335, 975)));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(ui::toPixels(QRect(120, 1200, 5040, 15)));
    lblCurrentAction_ = new QLabel(QStringLiteral("Loading Claim file..."), this);
    lblCurrentAction_->setObjectName(QStringLiteral("lblCurrentAction"));
    QFont bold = lblCurrentAction_->font();
    bold.setBold(true);
    lblCurrentAction_->setFont(bold);
    lblCurrentAction_->setGeometry(ui::toPixels(QRect(240, 1280, 4815, 255)));
    prb997Progress_ = new QProgressBar(this);
    prb997Progress_->setObjectName(QStringLiteral("prb997Progress"));
    prb997Progress_->setGeometry(ui::toPixels(QRect(120, 1560, 5055, 375)));
    prb997Progress_->setTextVisible(false);
    // A font that needs more lines for the explanation makes the window taller.
    const int grow = std::max(0, lblLongExplanation_->heightForWidth(lblLongExplanation_->width()) -
                                     lblLongExplanation_->height());
    // If the text needs 90 pixels and the label has 65, grow is 25: the label and the window get
    // 25 taller, and the line, the step text and the bar move down by 25.
    if (grow > 0) {
        lblLongExplanation_->resize(lblLongExplanation_->width(), lblLongExplanation_->height() + grow);
        for (QWidget* below : {static_cast<QWidget*>(line), static_cast<QWidget*>(lblCurrentAction_),
                               static_cast<QWidget*>(prb997Progress_)})
            below->move(below->x(), below->y() + grow);
        setFixedSize(width(), height() + grow);
    }
    tmrGo_ = new QTimer(this);
    tmrGo_->setObjectName(QStringLiteral("tmrGo"));
    tmrGo_->setInterval(10);
    connect(tmrGo_, &QTimer::timeout, this, &frm997Progress::tmrGo_Timer);
    // The tick comes from the event loop, so the constructor returns before the build begins and
    // the window gets its chance to appear.
    tmrGo_->start();  // Form_Load
}

void frm997Progress::setCurrentAction(std::string_view text) {
    lblCurrentAction_->setText(ui::fromCp1252(text));
    // Draws at once. The build keeps the event loop busy, so an ordinary queued update could wait
    // until it is over.
    lblCurrentAction_->repaint();
}

// The bar works in a 32-bit range; a long file's character count is scaled.
void frm997Progress::setBarMax(std::int64_t max) {
    // The cap comes before the cast, which could not hold a larger number: 3,000,000,000 becomes
    // 2,000,000,000.
    prb997Progress_->setMaximum(static_cast<int>(std::min<std::int64_t>(max, 2'000'000'000)));
}

void frm997Progress::setBarValue(std::int64_t value) {
    // QProgressBar ignores a value above its maximum, so a larger one is cut to the maximum and
    // shows as a full bar. setBarMax therefore has to come first.
    prb997Progress_->setValue(static_cast<int>(std::min<std::int64_t>(value, prb997Progress_->maximum())));
}

void frm997Progress::tmrGo_Timer() {
    // A QTimer repeats until stopped. Without this, a message box opened during the build would
    // let the next tick start a second build.
    tmrGo_->stop();
    const AckReport report = Build997Report(shared_, prompter_, *this, ackFile_);
    outcome_ = report.outcome;
    if (report.outcome == AckReportOutcome::Aborted) return;  // the window stays until closed
    if (report.outcome == AckReportOutcome::Ready) {
        // "/data" and "/data/" both give "/data/997.rpt"; an empty folder gives the relative
        // "997.rpt".
        const std::string data = shared_.DataFolder.empty() || shared_.DataFolder.back() == '/'
                                     ? shared_.DataFolder
                                     : shared_.DataFolder + "/";
        // show() takes no arguments: kind, template and data file are handed over in the shared
        // values, so they are set before it.
        shared_.ReportKind = finishing::kKind997;
        shared_.ReportTemplate = data + "997.rpt";
        shared_.ReportDataFile = report.table().string();
        reportWindow_.show();
    }
    // Also reached when the build ended neither Ready nor Aborted. The dialog's result is then the
    // same as after a report, and outcome() tells the two apart.
    accept();
}

}  // namespace qm::responses
