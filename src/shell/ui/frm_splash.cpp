/*
 * Builds a frameless splash window, centres it on the primary screen and closes it by a one-shot
 * timer. The timer starts in the constructor, so the display time counts from construction and not
 * from show(), and it fires only while an event loop runs. Closing also deletes the window, so a
 * holder needs a guarded pointer such as QPointer.
 */
#include "shell/ui/frm_splash.h"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::shell {

frmSplash::frmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(2);
    auto* lblProduct = new QLabel(QStringLiteral("Quillmark"), frame);
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    QFont big = lblProduct->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    lblProduct->setFont(big);
    auto* lblPurpose = new QLabel(tr("Electronic claims for medical practices"), frame);
    auto* lblVersion = new QLabel(tr("Version %1").arg(QCoreApplication::applicationVersion()), frame);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    auto* lblLoading = new QLabel(tr("Loading..."), frame);

    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(36, 24, 36, 24);
    for (QLabel* label : {lblProduct, lblPurpose, lblVersion, lblLoading}) {
        label->setAlignment(Qt::AlignCenter);
        inner->addWidget(label);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // The size must be final before the move, which uses rect(). For a 400 by 200 window and a
    // screen centre of (960, 520), rect().center() is (199, 99) and the window goes to (761, 421).
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // As a child of the window the timer is deleted with it, so an early close leaves no timeout
    // behind.
    tmrClose_ = new QTimer(this);
    tmrClose_->setObjectName(QStringLiteral("tmrClose"));
    tmrClose_->setSingleShot(true);
    connect(tmrClose_, &QTimer::timeout, this, &QWidget::close);
    tmrClose_->start(kShowMilliseconds);
}

}  // namespace qm::shell
