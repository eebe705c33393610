// The event driver over poll(2), for core tests and tools without Qt.
#pragma once

#include "platform/event/driver.h"

#include <deque>
#include <map>

namespace qm::ev {

class PollDriver : public Driver {
public:
    explicit PollDriver(Clock& clock);
    PollDriver();  // on the steady clock

    int watch(int fd, int flags, IoCallback callback) override;
    void setFlags(int watchId, int flags) override;
    void unwatch(int watchId) override;
    int addTimer(Duration period, bool repeat, Callback callback) override;
    void restartTimer(int timerId, Duration period) override;
    void stopTimer(int timerId) override;
    void removeTimer(int timerId) override;
    void post(Callback callback) override;

    // One pass: waits at most maxWait of real time for a descriptor (less
    // when a timer falls due sooner on a real clock), then runs ready
    // descriptors, due timers and posted calls. Returns true when anything ran.
    bool runOnce(Duration maxWait);

    // Runs passes until done() holds or `limit` of real time has gone by.
    // Returns done().
    bool runUntil(const std::function<bool()>& done, Duration limit = std::chrono::seconds(10)) override;

private:
    struct Watch {
        int fd;
        int flags;
        IoCallback callback;
    };
    struct Timer {
        Duration period;
        bool repeat;
        bool armed;
        TimePoint due;
        Callback callback;
    };
    bool runDueTimers();
    bool runPosted();

    SteadyClock steady_;
    Clock& clock_;
    int nextId_ = 1;
    std::map<int, Watch> watches_;
    std::map<int, Timer> timers_;
    std::deque<Callback> posted_;
};

}  // namespace qm::ev
