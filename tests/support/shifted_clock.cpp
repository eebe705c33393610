/*
 * Defines the C library's time functions over again and adds one process-wide offset to what the
 * real clock answers. gettimeofday and time both go through the clock_gettime here, so the shift
 * is applied in one place and once per call.
 */
#include "shifted_clock.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace {

std::atomic<long> shiftSeconds{0};

using ClockGettime = int (*)(clockid_t, struct timespec*);

ClockGettime realClockGettime() {
    // RTLD_NEXT finds the definition after this one in the search order; calling clock_gettime by
    // name would come back here without end. The lookup is done once and kept.
    static const auto real = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

bool realTime(clockid_t id) { return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE || id == CLOCK_TAI; }

}  // namespace

namespace qm::testsupport {

void shiftClock(long seconds) { shiftSeconds += seconds; }

long untilNextMorning() {
    // This is the time defined below, so the count starts from the shifted clock.
    const time_t t = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&t, &local);
    // At 22:30:00 this is 86400 - 81000 = 5400, and the seven hours make it 30600.
    const long untilMidnight = 86400L - (local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec);
    return untilMidnight + 7 * 3600L;
}

}  // namespace qm::testsupport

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
