// The event driver every asynchronous layer runs on: it watches descriptors,
// runs timers and runs posted calls, all on one thread. The program uses the
// Qt adapter (platform/ui/qt_event_driver.h); core tests use PollDriver with a
// clock they may move by hand.
#pragma once

#include <chrono>
#include <functional>

namespace qm::ev {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Where timers read the time. The real clock is the steady clock; tests move
// a ManualClock forward to make timers due without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SteadyClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

class ManualClock : public Clock {
public:
    TimePoint now() const override { return now_; }
    void advance(Duration by) { now_ += by; }

private:
    TimePoint now_{};
};

enum IoFlags : int { Readable = 1, Writable = 2 };

class Driver {
public:
    using IoCallback = std::function<void(int readyFlags)>;
    using Callback = std::function<void()>;

    virtual ~Driver() = default;

    // Calls `callback` with the ready flags whenever fd is ready for one of
    // `flags` (level-triggered). Returns a watch id (> 0).
    virtual int watch(int fd, int flags, IoCallback callback) = 0;
    virtual void setFlags(int watchId, int flags) = 0;
    virtual void unwatch(int watchId) = 0;

    // A timer firing every `period` (or once when repeat is false). Returns a
    // timer id (> 0). restartTimer re-arms it with a full new period, also
    // after stopTimer.
    virtual int addTimer(Duration period, bool repeat, Callback callback) = 0;
    virtual void restartTimer(int timerId, Duration period) = 0;
    virtual void stopTimer(int timerId) = 0;
    virtual void removeTimer(int timerId) = 0;

    // Runs `callback` later, from the loop, after what is running now.
    virtual void post(Callback callback) = 0;

    // Serves descriptors, timers and posted calls (blocking between events,
    // never spinning) until done() holds or `limit` of real time has gone by.
    // Returns done(). Callers use it for waits that must keep the loop alive.
    virtual bool runUntil(const std::function<bool()>& done, Duration limit) = 0;
};

// The driver the asynchronous layers use when none is given to them.
// Set once by the program (the Qt adapter) or by a test (a PollDriver).
Driver& defaultDriver();
void setDefaultDriver(Driver* driver);

}  // namespace qm::ev
