/*
 * Wraps one repeating driver timer, created by the first successful StartTimer and removed by the
 * destructor. StopTimer keeps its id, so StartTimer and Reset can restart it, and a changed
 * TimeOutValue takes effect at either call.
 */
#include "platform/net/ctimeout.h"

#include "platform/net/raised_error.h"

#include <climits>

namespace qm::net {

namespace {
bool periodOf(long seconds, ev::Duration& period) {
    // The period must fit an int in milliseconds: 2147483 seconds give 2147483000, while 2147484
    // exceed the limit of 2147483647.
    long long ms = static_cast<long long>(seconds) * 1000;
    if (ms > INT_MAX || ms < INT_MIN) return false;
    period = ev::Duration(ms);
    return true;
}
}  // namespace

CTimeout::CTimeout(ev::Driver& driver) : driver_(driver) {}

CTimeout::~CTimeout() {
    if (timerId_) driver_.removeTimer(timerId_);
}

void CTimeout::StartTimer() {
    if (timeOutValue_ <= 0) return;
    ev::Duration period;
    if (!periodOf(timeOutValue_, period)) {
        if (!timerId_) throw overflowError("MTimeOutSupport.RegisterTimer");
        return;
    }
    if (!timerId_)
        timerId_ = driver_.addTimer(period, true, [this] { RaiseTimeOut(); });
    else
        driver_.restartTimer(timerId_, period);
}

void CTimeout::StopTimer() {
    if (timerId_) driver_.stopTimer(timerId_);
}

void CTimeout::Reset() {
    ev::Duration period;
    if (!timerId_ || timeOutValue_ <= 0 || !periodOf(timeOutValue_, period)) return;
    driver_.restartTimer(timerId_, period);
}

void CTimeout::RaiseTimeOut() {
    try {
        if (TimeOut) TimeOut();
    } catch (...) {
        // A failing handler does not stop the timer.
    }
}

}  // namespace qm::net
