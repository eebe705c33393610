// The shared values come before any Qt header (see frmShowReport.h).
#include "common/shared_values.h"

#include "finishing/ui/frmShowReport.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <ctime>
#include <QVBoxLayout>

#include "platform/ui/cp1252.h"

namespace qm::finishing {

namespace {
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;
}  // namespace

frmShowReport::frmShowReport(ReportWindowServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName(QStringLiteral("frmShowReport"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    RptGen_ = new QWidget(this);
    RptGen_->setObjectName(QStringLiteral("RptGen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RptGen_);

    tmrClose_ = new QTimer(this);
    tmrClose_->setObjectName(QStringLiteral("tmrClose"));
    tmrClose_->setInterval(kCloseInterval);
    tmrClose_->setSingleShot(true);
    connect(tmrClose_, &QTimer::timeout, this, &frmShowReport::tmrClose_Timer);

    QSize size(kDefaultWidth, kDefaultHeight);
    // The preferred 960 x 720 is cut to the primary screen's available area, so an area of 1366 x
    // 700 gives 960 x 700. Without a screen the size stays as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size);

    output_ = std::make_unique<ui::WidgetReportOutput>(RptGen_, services_.printers);
    // The engine's clock is built from the date alone, as noon local time: tm counts years from
    // 1900 and months from 0 (5 March 2024 becomes 124, 2, 5), and tm_isdst -1 lets mktime work
    // out daylight saving. At noon an hour's shift cannot change the day.
    engine_ = std::make_unique<report::TemplateEngine>(services_.registry, *output_, [now = services_.now] {
        const common::DateTime today = now();
        std::tm parts{};
        parts.tm_year = today.year() - 1900;
        parts.tm_mon = today.month() - 1;
        parts.tm_mday = today.day();
        parts.tm_hour = 12;
        parts.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&parts));
    });
    context_ = std::make_unique<ReportWindowContext>(ReportWindowContext{
        services_.shared, services_.settings, services_.prompter, *engine_, services_.state, services_.now});

    // The load step, before the window shows.
    const ReportWindowLoad load = loadReportWindow(*context_);
    setWindowTitle(ui::fromCp1252(load.caption));
    after_ = load.after;
    if (after_ == AfterLoad::CloseSoon)
        tmrClose_->start();
    // Set last: a resize event that arrives while the constructor is still at work must not reach
    // the resize step, as context_ may not exist yet.
    loaded_ = true;
}

frmShowReport::~frmShowReport() {
    // Taken down in reverse order of creation and while RptGen_ still exists; Qt deletes child
    // widgets later, in the base class destructor.
    context_.reset();
    engine_.reset();
    output_.reset();
}

bool frmShowReport::closeTimerOn() const {
    return tmrClose_->isActive();
}

void frmShowReport::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (loaded_ && after_ != AfterLoad::UnloadNow)
        resizeReportWindow(*context_, closeTimerOn());
}

void frmShowReport::tmrClose_Timer() {
    tmrClose_->stop();
    close();
}

void QtReportWindow::show() {
    frmShowReport window(services_, parent_);
    // The load step has already run in the constructor, so for UnloadNow the window is destroyed
    // without entering exec().
    if (window.afterLoad() == AfterLoad::UnloadNow)
        return;
    window.exec();
}

}  // namespace qm::finishing
