// The sweeps' program's own clock (support/shifted_clock.h), shifted by
// what "clock+<seconds>" set. The monotonic clocks, and with them every wait
// and timeout, are left alone; the machine's clock is never touched.
#include <time.h>

#include <cstdio>

#include "common/date_time.h"
#include "support/shifted_clock.h"
#include "support/sweep/sweep_program.h"

namespace qm::sweep_program {

void shiftClock(long seconds) {
    testsupport::shiftClock(seconds);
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
