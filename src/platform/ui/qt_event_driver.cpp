/*
 * Runs descriptor watches, timers and posted calls on the Qt event loop. Watches and timers draw
 * their ids from one counter and are looked up by id on each call, so an id already removed is
 * ignored. Callbacks may remove their own watch or timer, which is why those Qt objects are
 * deleted later and not on the spot. runUntil nests a loop in which all other callbacks go on
 * running.
 */
#include "platform/ui/qt_event_driver.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace qm::ui {

QtEventDriver::QtEventDriver(QObject* parent) : QObject(parent) {}

QtEventDriver::~QtEventDriver() {
    watches_.clear();
    for (auto& [id, t] : timers_) delete t;
}

int QtEventDriver::watch(int fd, int flags, IoCallback callback) {
    int id = nextId_++;
    auto w = std::make_shared<Watch>();
    w->fd = fd;
    w->callback = std::move(callback);
    w->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    w->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(w->read.get(), &QSocketNotifier::activated, this, [this, id] { fire(id, ev::Readable); });
    connect(w->write.get(), &QSocketNotifier::activated, this, [this, id] { fire(id, ev::Writable); });
    watches_[id] = w;
    // New notifiers start enabled, so this turns off the directions not asked for. It must follow
    // the insertion above, as setFlags finds the watch by its id.
    setFlags(id, flags);
    return id;
}

void QtEventDriver::setFlags(int watchId, int flags) {
    auto it = watches_.find(watchId);
    if (it == watches_.end()) return;
    it->second->read->setEnabled(flags & ev::Readable);
    it->second->write->setEnabled(flags & ev::Writable);
}

void QtEventDriver::unwatch(int watchId) {
    auto it = watches_.find(watchId);
    if (it == watches_.end()) return;
    it->second->read->setEnabled(false);
    it->second->write->setEnabled(false);
    // The notifiers may be inside their own signal now: delete them later.
    it->second->read.release()->deleteLater();
    it->second->write.release()->deleteLater();
    watches_.erase(it);
}

void QtEventDriver::fire(int watchId, int flag) {
    auto it = watches_.find(watchId);
    if (it == watches_.end()) return;
    std::shared_ptr<Watch> keep = it->second;  // the callback may unwatch
    IoCallback cb = keep->callback;
    cb(flag);
}

int QtEventDriver::addTimer(ev::Duration period, bool repeat, Callback callback) {
    int id = nextId_++;
    auto* t = new QTimer;
    t->setSingleShot(!repeat);
    // The count is taken as milliseconds, here and in runUntil.
    t->setInterval(static_cast<int>(period.count()));
    connect(t, &QTimer::timeout, this, [callback] { callback(); });
    // A one-shot timer stays in the map after it has fired, so restartTimer can start it again
    // until removeTimer is called.
    timers_[id] = t;
    t->start();
    return id;
}

void QtEventDriver::restartTimer(int timerId, ev::Duration period) {
    auto it = timers_.find(timerId);
    // Starting with a period also replaces the interval, so a repeating timer keeps the new one.
    if (it != timers_.end()) it->second->start(static_cast<int>(period.count()));
}

void QtEventDriver::stopTimer(int timerId) {
    auto it = timers_.find(timerId);
    if (it != timers_.end()) it->second->stop();
}

void QtEventDriver::removeTimer(int timerId) {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

void QtEventDriver::post(Callback callback) {
    // The queued connection makes the call wait for a later pass of the event loop, even when
    // posted from the same thread. Calls still waiting when the driver is destroyed are dropped.
    QMetaObject::invokeMethod(this, [callback = std::move(callback)] { callback(); }, Qt::QueuedConnection);
}

bool QtEventDriver::runUntil(const std::function<bool()>& done, ev::Duration limit) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the blocking pass below when nothing else happens before the
    // limit; started again for what is left should it fire early.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    while (!done()) {
        const long long left = limit.count() - clock.elapsed();
        // done() is asked once more at the limit, so a condition met by the last events still
        // counts. A limit of 0 runs no events at all.
        if (left <= 0) return done();
        // A limit too long for an int is waited out in pieces: the timer is started again for the
        // rest after each.
        if (!deadline.isActive())
            deadline.start(static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
        // This sleeps until some event arrives, so a change to what done() reads is noticed only
        // after the next event.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace qm::ui
