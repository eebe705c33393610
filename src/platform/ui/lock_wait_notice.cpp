#include "platform/ui/lock_wait_notice.h"

#include <QApplication>
#include <QLabel>
#include <QThread>

namespace qm::ui {
namespace {
constexpr double kNoteAfterSeconds = 3.0;
}

LockWaitNotice::LockWaitNotice() {
    dbf::setLockWaitObserver([this](const dbf::LockWait& wait) { onWait(wait); });
}

LockWaitNotice::~LockWaitNotice() {
    dbf::setLockWaitObserver(nullptr);
    if (cursor_) QApplication::restoreOverrideCursor();
}

QString LockWaitNotice::noteText(const std::filesystem::path& table) {
    return QStringLiteral("Waiting for another workstation to finish writing %1 ...")
        .arg(QString::fromStdString(table.filename().string()));
}

QString LockWaitNotice::noteText(const dbf::LockWait& wait) {
    const QString who = wait.thisProgram ? QStringLiteral("another window") : QStringLiteral("another workstation");
    const QString what = wait.waitingFor == dbf::LockWait::For::Reader ? QStringLiteral("reading")
                                                                       : QStringLiteral("writing");
    return QStringLiteral("Waiting for %1 to finish %2 %3 ...")
        .arg(who, what, QString::fromStdString(wait.table.filename().string()));
}

void LockWaitNotice::onWait(const dbf::LockWait& wait) {
    // Windows belong to the program's main thread.
    if (!qApp || QThread::currentThread() != qApp->thread()) return;
    switch (wait.stage) {
    case dbf::LockWait::Stage::Started:
        if (!cursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
        cursor_ = true;
        break;
    case dbf::LockWait::Stage::Waiting:
        if (wait.seconds < kNoteAfterSeconds || note_) break;
        note_ = std::make_unique<QLabel>(noteText(wait));
        note_->setWindowFlags(Qt::ToolTip | Qt::WindowStaysOnTopHint);
        note_->setMargin(8);
        note_->adjustSize();
        if (QWidget* main = QApplication::activeWindow())
            note_->move(main->geometry().center() - note_->rect().center());
        note_->show();
        break;
    case dbf::LockWait::Stage::Ended:
        note_.reset();
        if (cursor_) QApplication::restoreOverrideCursor();
        cursor_ = false;
        return;
    }
    showWhileWaiting();
}

void LockWaitNotice::showWhileWaiting() {
    // The wait holds the event loop: the cursor, the note and the windows
    // are painted from here. Only what shows goes on: no click or key, no
    // timer, no network reply reaches the program meanwhile (they would
    // start work on the tables in the middle of this write).
    if (pumping_) return;
    pumping_ = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    pumping_ = false;
}

}  // namespace qm::ui
