// The event driver on the Qt event loop: descriptors through QSocketNotifier,
// timers through QTimer, posted calls through queued invocations.
#pragma once

#include "platform/event/driver.h"

#include <QObject>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace qm::ui {

class QtEventDriver : public QObject, public ev::Driver {
    Q_OBJECT
public:
    explicit QtEventDriver(QObject* parent = nullptr);
    ~QtEventDriver() override;

    int watch(int fd, int flags, IoCallback callback) override;
    void setFlags(int watchId, int flags) override;
    void unwatch(int watchId) override;
    int addTimer(ev::Duration period, bool repeat, Callback callback) override;
    void restartTimer(int timerId, ev::Duration period) override;
    void stopTimer(int timerId) override;
    void removeTimer(int timerId) override;
    void post(Callback callback) override;
    // A nested event loop that returns once done() holds or the limit passes.
    bool runUntil(const std::function<bool()>& done, ev::Duration limit) override;

private:
    struct Watch {
        int fd;
        IoCallback callback;
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    void fire(int watchId, int flag);

    int nextId_ = 1;
    std::map<int, std::shared_ptr<Watch>> watches_;
    std::map<int, QTimer*> timers_;
};

}  // namespace qm::ui
