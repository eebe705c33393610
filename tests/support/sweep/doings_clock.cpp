// The sweeps' program's own clock: the real-time functions the program and
// its libraries read dates through (clock_gettime of the real-time clocks,
// gettimeofday, time), defined in the program so that they take the place
// of the C library's, shifted by what "clock+<seconds>" set. The monotonic
// clocks, and with them every wait and timeout, are left alone; the machine's
// clock is never touched.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdio>

#include "common/date_time.h"
#include "support/sweep/sweep_program.h"

namespace {

std::atomic<long> shiftSeconds{0};

using ClockGettime = int (*)(clockid_t, struct timespec*);

ClockGettime realClockGettime() {
    static const auto real = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

bool realTime(clockid_t id) {
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE || id == CLOCK_TAI;
}

}  // namespace

namespace qm::sweep_program {

void shiftClock(long seconds) {
    shiftSeconds += seconds;
    char now[64] = "";
    const time_t t = ::time(nullptr);
    struct tm local {};
    if (::localtime_r(&t, &local)) ::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
    tell("clock", now);
}

namespace {

// "date": the day the program's own clock gives (as every date it writes
// is read), told as "date YYYY-MM-DD".
const AddDoing date{"date", [](Context&) {
    const common::DateTime now = common::DateTime::now();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.year(), now.month(), now.day());
    tell("date", text);
}};

}  // namespace

}  // namespace qm::sweep_program

extern "C" {

// The C library declares these pointers never null, but a caller may still
// pass none (gettimeofday's time is optional in practice): checked all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnonnull-compare"

int clock_gettime(clockid_t id, struct timespec* ts) noexcept {
    const ClockGettime real = realClockGettime();
    if (!real) return -1;
    const int r = real(id, ts);
    if (r == 0 && ts && realTime(id)) ts->tv_sec += shiftSeconds.load();
    return r;
}

int gettimeofday(struct timeval* tv, void* tz) noexcept {
    struct timespec ts {};
    const int r = clock_gettime(CLOCK_REALTIME, &ts);
    if (r == 0 && tv) {
        tv->tv_sec = ts.tv_sec;
        tv->tv_usec = ts.tv_nsec / 1000;
    }
    if (tz) {
        auto* zone = static_cast<struct timezone*>(tz);
        zone->tz_minuteswest = 0;
        zone->tz_dsttime = 0;
    }
    return r;
}

time_t time(time_t* out) noexcept {
    struct timespec ts {};
    const time_t now = clock_gettime(CLOCK_REALTIME, &ts) == 0 ? ts.tv_sec : static_cast<time_t>(-1);
    if (out) *out = now;
    return now;
}

#pragma GCC diagnostic pop

}  // extern "C"
