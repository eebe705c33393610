/*
 * Runs an event loop in passes over watched descriptors, timers and posted calls. runUntil()
 * repeats runOnce(), which polls, then serves ready descriptors, due timers and posted calls in
 * that order. Callbacks may change these containers during a pass, so the steps work from
 * collected ids or a count, look entries up again and call a local copy of the callback.
 */
#include "platform/event/poll_driver.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qm::ev {

PollDriver::PollDriver(Clock& clock) : clock_(clock) {}
// Binds clock_ to the driver's own clock, which runOnce() recognises by its address.
PollDriver::PollDriver() : clock_(steady_) {}

int PollDriver::watch(int fd, int flags, IoCallback callback) {
    int id = nextId_++;
    watches_[id] = Watch{fd, flags, std::move(callback)};
    return id;
}

void PollDriver::setFlags(int watchId, int flags) {
    auto it = watches_.find(watchId);
    if (it != watches_.end()) it->second.flags = flags;
}

void PollDriver::unwatch(int watchId) { watches_.erase(watchId); }

int PollDriver::addTimer(Duration period, bool repeat, Callback callback) {
    int id = nextId_++;
    timers_[id] = Timer{period, repeat, true, clock_.now() + period, std::move(callback)};
    return id;
}

void PollDriver::restartTimer(int timerId, Duration period) {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    it->second.period = period;
    it->second.armed = true;
    it->second.due = clock_.now() + period;
}

void PollDriver::stopTimer(int timerId) {
    auto it = timers_.find(timerId);
    if (it != timers_.end()) it->second.armed = false;
}

void PollDriver::removeTimer(int timerId) { timers_.erase(timerId); }

void PollDriver::post(Callback callback) { posted_.push_back(std::move(callback)); }

bool PollDriver::runDueTimers() {
    bool ran = false;
    std::vector<int> due;
    TimePoint now = clock_.now();
    for (auto& [id, t] : timers_)
        if (t.armed && t.due <= now) due.push_back(id);
    // The ids were collected first because a callback may erase map entries. Each timer is checked
    // again, since an earlier callback may have removed, stopped or restarted it.
    for (int id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end() || !it->second.armed || it->second.due > now) continue;
        Timer& t = it->second;
        // The timer's state is settled before its callback runs, so a stopTimer() or
        // restartTimer() made inside the callback stands.
        if (t.repeat) {
            // Adding to the old due time avoids drift: with a period of 10 and a due time of 100,
            // a run at 103 gives 110. A run at 125 finds 110 already past and gives 135, so missed
            // periods are dropped, not made up in a burst.
            t.due += t.period;
            if (t.due <= now) t.due = now + t.period;
        } else {
            t.armed = false;
        }
        Callback cb = t.callback;  // the callback may remove the timer
        cb();
        ran = true;
    }
    return ran;
}

bool PollDriver::runPosted() {
    bool ran = false;
    std::size_t n = posted_.size();  // calls posted by these calls wait for the next pass
    // The empty check covers a callback that runs the loop itself and drains the queue below the
    // count taken here.
    for (std::size_t i = 0; i < n && !posted_.empty(); ++i) {
        Callback cb = std::move(posted_.front());
        posted_.pop_front();
        cb();
        ran = true;
    }
    return ran;
}

bool PollDriver::runOnce(Duration maxWait) {
    Duration wait = posted_.empty() ? maxWait : Duration(0);
    // A clock passed in may be moved by hand, so its due times say nothing about how long to
    // sleep.
    if (&clock_ == &steady_) {
        TimePoint now = clock_.now();
        for (auto& [id, t] : timers_)
            if (t.armed)
                wait = std::min(wait, std::max(Duration(0), std::chrono::duration_cast<Duration>(t.due - now)));
    }
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (auto& [id, w] : watches_) {
        short events = 0;
        if (w.flags & Readable) events |= POLLIN;
        if (w.flags & Writable) events |= POLLOUT;
        // A watch with no flags is left out altogether, so not even a hang-up is reported for it.
        if (!events) continue;
        fds.push_back(pollfd{w.fd, events, 0});
        ids.push_back(id);
    }
    bool ran = false;
    int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (n > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto it = watches_.find(ids[i]);
            if (it == watches_.end() || it->second.fd != fds[i].fd) continue;  // unwatched meanwhile
            int ready = 0;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ready |= Readable;
            if (fds[i].revents & (POLLOUT | POLLERR)) ready |= Writable;
            // A hang-up or error passes as Readable even to a watch for Writable alone: POLLHUP
            // gives ready 1, and the mask 2 | 1 lets it through. Dropped, it would end every
            // poll() at once with no callback told.
            ready &= it->second.flags | ((fds[i].revents & (POLLHUP | POLLERR)) ? Readable : 0);
            if (!ready) continue;
            IoCallback cb = it->second.callback;
            cb(ready);
            ran = true;
        }
    }
    // The call stands left of ||, so it runs even when `ran` is already true.
    ran = runDueTimers() || ran;
    ran = runPosted() || ran;
    return ran;
}

bool PollDriver::runUntil(const std::function<bool()>& done, Duration limit) {
    // Measured on the real clock, so the limit also ends a wait whose timers follow a clock that
    // stands still.
    TimePoint end = steady_.now() + limit;
    while (!done()) {
        if (steady_.now() >= end) return done();
        // Short passes let done() be asked again about every 20 ms even when no event arrives.
        runOnce(Duration(20));
    }
    return true;
}

}  // namespace qm::ev
