// A periodic time-out timer: raises TimeOut every TimeOutValue seconds while
// it runs; Reset restarts the countdown.
#pragma once

#include "platform/event/driver.h"

#include <functional>

namespace qm::net {

class CTimeout {
public:
    explicit CTimeout(ev::Driver& driver = ev::defaultDriver());
    ~CTimeout();
    CTimeout(const CTimeout&) = delete;
    CTimeout& operator=(const CTimeout&) = delete;

    std::function<void()> TimeOut;

    // Arms or re-arms the timer with TimeOutValue (nothing when it is 0 or
    // less). A period above 2147483 seconds raises error 6 at the first arming
    // and is ignored at a re-arm.
    void StartTimer();
    void StopTimer();
    // Restarts the full period, also after StopTimer; nothing before the first StartTimer.
    void Reset();
    long TimeOutValue() const { return timeOutValue_; }
    void TimeOutValue(long seconds) { timeOutValue_ = seconds; }

private:
    void RaiseTimeOut();

    ev::Driver& driver_;
    long timeOutValue_ = 0;
    int timerId_ = 0;
};

}  // namespace qm::net
