// The shared values come before any Qt header: a member of theirs is named
// like one of Qt's keyword macros.
#include "common/shared_values.h"

#include "batch/ui/frmCheckingProgress.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>

#include "batch/batch_driver.h"
#include "platform/ui/pick_child_window.h"
#include "platform/ui/cp1252.h"
#include "platform/ui/twips.h"

namespace qm::batch {

namespace {

// Runs a batch and shows how far it has come. load() returns the busy window of an area untouched,
// gives a window left idle the new run, or builds one; either way a timer then calls the stored
// run from the event loop. The run writes back through the setters, and since it holds the GUI
// thread, they repaint at once instead of waiting for the event loop. running_ and the active
// timer together mean busy, while unloading_ lets the run close its own window, which the user
// cannot do meanwhile.
constexpr const char* kObjectName = "frmCheckingProgress";
constexpr const char* kDesignCaption = "Processing your Claims";

// The bar works with int, so a 64-bit count is cut to 0..INT_MAX: -5 gives 0, and 3000000000 gives
// 2147483647.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

}  // namespace

frmCheckingProgress* frmCheckingProgress::loaded(QMdiArea* area) { return loadedIn<frmCheckingProgress>(area); }

bool frmCheckingProgress::runGoing(QMdiArea* area) {
    const frmCheckingProgress* window = loaded(area);
    return window != nullptr && window->busy();
}

// The active timer covers the wait before the first tick and running_ covers the run itself;
// either alone would leave a gap in which load() could replace run_.
bool frmCheckingProgress::busy() const { return running_ || tmrGo_->isActive(); }

frmCheckingProgress* frmCheckingProgress::load(QMdiArea* area, common::SharedValues& shared, Run run) {
    // A window found here keeps the shared values it was built with; the shared argument counts
    // only for a new window.
    if (frmCheckingProgress* window = loaded(area)) {
        if (window->busy())
            return window;  // a run is going on: no second run
        // Left loaded by a run that ended through Abort: the new run starts here.
        window->run_ = std::move(run);
        window->tmrGo_->start();
        return window;
    }
    auto* window = new frmCheckingProgress(shared, std::move(run));
    window->Form_Load(area);
    return window;
}

frmCheckingProgress::frmCheckingProgress(common::SharedValues& shared, Run run, QWidget* parent)
    : QWidget(parent), shared_(shared), run_(std::move(run)) {
    setObjectName(QLatin1String(kObjectName));
    setWindowTitle(QLatin1String(kDesignCaption));
    setFixedSize(ui::toPixels(QSize(kWidthTwips, kHeightTwips)));

    lblProcessing_ = new QLabel(tr("Checking your claims for errors and packaging..."), this);
    lblProcessing_->setObjectName(QStringLiteral("lblProcessing"));
    lblProcessing_->setGeometry(twipsRect(240, 120, 3975, 255));

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The frame is 30 twips high and centred on 360, so it reaches from 345 to 375.
    line->setGeometry(twipsRect(0, 360 - 15, 4200, 30));

    lblCheckingXofY_ = new QLabel(this);
    lblCheckingXofY_->setObjectName(QStringLiteral("lblCheckingXofY"));
    lblCheckingXofY_->setGeometry(twipsRect(120, 600, 3975, 375));

    // The step text wraps onto a second line, down to the progress bar, when
    // a carrier's name makes it long.
    lblCurrentAction_ = new QLabel(tr("Current Progress:"), this);
    lblCurrentAction_->setObjectName(QStringLiteral("lblCurrentAction"));
    lblCurrentAction_->setGeometry(twipsRect(120, 960, 3615, 345));
    lblCurrentAction_->setWordWrap(true);
    lblCurrentAction_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Plain text keeps Qt from taking characters such as "<" in a name for markup.
    for (QLabel* label : {lblProcessing_, lblCheckingXofY_, lblCurrentAction_})
        label->setTextFormat(Qt::PlainText);

    ProgBarCurrentAction_ = new QProgressBar(this);
    ProgBarCurrentAction_->setObjectName(QStringLiteral("ProgBarCurrentAction"));
    ProgBarCurrentAction_->setGeometry(twipsRect(120, 1320, 3975, 375));
    ProgBarCurrentAction_->setRange(0, 100);
    ProgBarCurrentAction_->setValue(0);
    ProgBarCurrentAction_->setTextVisible(false);

    cmdStop_ = new QToolButton(this);
    cmdStop_->setObjectName(QStringLiteral("cmdStop"));
    cmdStop_->setGeometry(twipsRect(4320, 1320, 390, 380));
    cmdStop_->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    cmdStop_->setToolTip(tr("Stop Processing Claims"));
    cmdStop_->setVisible(false);
    connect(cmdStop_, &QToolButton::clicked, this, &frmCheckingProgress::cmdStop_Click);

    tmrGo_ = new QTimer(this);
    tmrGo_->setObjectName(QStringLiteral("tmrGo"));
    tmrGo_->setInterval(kTimerInterval);
    connect(tmrGo_, &QTimer::timeout, this, &frmCheckingProgress::tmrGo_Timer);
}

// Places the window 100 twips from the left and bottom of the area's
// client part and switches tmrGo on.
void frmCheckingProgress::Form_Load(QMdiArea* area) {
    if (area != nullptr) {
        QMdiSubWindow* sub = area->addSubWindow(this, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                          Qt::WindowCloseButtonHint);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        // The sub-window has to take its final size before its height is read for the placing
        // below.
        sub->adjustSize();
        const int scaleHeight = ui::toTwips(area->viewport()->height());
        // An area 9000 twips high and a sub-window of 2200 give a top of 9000 - 2200 - 100 = 6700.
        const int top = scaleHeight - ui::toTwips(sub->height()) - kMarginTwips;
        sub->move(ui::toPixels(kMarginTwips), ui::toPixels(top));
    } else {
        setAttribute(Qt::WA_DeleteOnClose);
        show();
    }
    tmrGo_->start();
}

QWidget* frmCheckingProgress::frame() { return frameOf(this); }

void frmCheckingProgress::tmrGo_Timer() {
    // Stopping comes before the run, as an event loop inside it, for instance under a message box,
    // would otherwise deliver further ticks.
    tmrGo_->stop();  // once per loading of the window
    if (running_ || !run_)
        return;
    running_ = true;
    // The run may unload the window, and an event loop inside the run may then delete it, so
    // running_ is touched afterwards only if the window still exists.
    const QPointer<frmCheckingProgress> self(this);
    run_(*this);
    if (self)
        running_ = false;
}

// The click interrupts nothing itself; it only leaves two marker values in the shared values.
void frmCheckingProgress::cmdStop_Click() {
    shared_.CurrentClaimFile = std::string(kStopPath);
    shared_.ErrorDecision = std::string(kStopDecision);
}

void frmCheckingProgress::closeEvent(QCloseEvent* event) {
    if (running_ && !unloading_) {
        event->ignore();  // the run is going on inside this window's timer
        return;
    }
    QWidget::closeEvent(event);
}

void frmCheckingProgress::setCurrentAction(std::string_view text) {
    lblCurrentAction_->setText(ui::fromCp1252(text));
    lblCurrentAction_->repaint();
}

void frmCheckingProgress::setCheckingXofY(std::string_view text) {
    lblCheckingXofY_->setText(ui::fromCp1252(text));
    lblCheckingXofY_->repaint();
}

void frmCheckingProgress::setProcessing(std::string_view text) {
    lblProcessing_->setText(ui::fromCp1252(text));
    lblProcessing_->repaint();
}

void frmCheckingProgress::setBarMax(std::int64_t max) {
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, so the maximum is at least 1.
    ProgBarCurrentAction_->setMaximum(std::max(1, clampToInt(max)));
    ProgBarCurrentAction_->repaint();
}

void frmCheckingProgress::setBarValue(std::int64_t value) {
    // QProgressBar ignores a value beyond its range, so the value is cut to the maximum: 55 with a
    // maximum of 40 shows a full bar. This makes setBarMax() the call to make first.
    ProgBarCurrentAction_->setValue(std::min(clampToInt(value), ProgBarCurrentAction_->maximum()));
    ProgBarCurrentAction_->repaint();
}

void frmCheckingProgress::setCaption(std::string_view text) {
    setWindowTitle(ui::fromCp1252(text));
    frame()->repaint();
}

void frmCheckingProgress::hideWindow() { frame()->hide(); }

void frmCheckingProgress::unloadWindow() {
    // This must be set before close(), because running_ is still true while the run unloads its
    // own window and closeEvent() would refuse.
    unloading_ = true;
    tmrGo_->stop();
    frame()->close();  // deleted once control is back in the event loop
}

}  // namespace qm::batch
