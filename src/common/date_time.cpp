/*
 * Converts between calendar parts, system clock moments and the runtime's day numbers. The
 * conversions into a DateTime all end in fromParts, the one place where ranges are checked, so a
 * value holds a real date from year 100 to 9999. The way back goes through days(), which serial,
 * dayOfWeek and dayOfYear share.
 */
#include "common/date_time.h"

#include <cmath>
#include <ctime>

namespace qm::common {

namespace {

namespace chr = std::chrono;

constexpr chr::sys_days kZeroDay = chr::sys_days{chr::year{1899} / chr::December / 30};

}  // namespace

std::optional<DateTime> DateTime::fromParts(int y, int m, int d, int hh, int mm, int ss) {
    if (y < 100 || y > 9999 || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59)
        return std::nullopt;
    // Checked while still signed, because the casts to unsigned below would turn a negative month
    // or day into a large number.
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    const chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(m)}, chr::day{static_cast<unsigned>(d)}};
    // Catches days that the month lacks, such as February 30 or February 29 outside a leap year.
    if (!ymd.ok())
        return std::nullopt;
    DateTime value;
    value.year_ = y;
    value.month_ = m;
    value.day_ = d;
    value.hour_ = hh;
    value.minute_ = mm;
    value.second_ = ss;
    return value;
}

DateTime DateTime::fromTimePoint(chr::system_clock::time_point moment) {
    const std::time_t seconds = chr::system_clock::to_time_t(moment);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return DateTime{};
    // A leap second (60) becomes 59, since fromParts would refuse it; a year out of range gives
    // the zero date.
    return fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec > 59 ? 59 : local.tm_sec)
        .value_or(DateTime{});
}

DateTime DateTime::now() { return fromTimePoint(chr::system_clock::now()); }

std::optional<DateTime> DateTime::fromSerial(double serial) {
    // A coarse bound that keeps the casts and calendar arithmetic in range; fromParts then applies
    // the exact year limits.
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6)
        return std::nullopt;
    double whole = std::trunc(serial);
    // The fraction counts forward whatever the sign: -1.25 gives day -1 and 0.25 * 86400 = 21600
    // seconds, so 06:00 on 12/29/1899.
    long long secondsOfDay = std::llround(std::fabs(serial - whole) * 86400.0);
    // For 1.999999 the fraction gives 86399.91, rounded to 86400, which would be hour 24; it
    // becomes day 2 at 00:00.
    if (secondsOfDay >= 86400) {  // rounds up to the next midnight
        secondsOfDay -= 86400;
        whole += serial < 0 ? -1.0 : 1.0;
    }
    const chr::year_month_day ymd{kZeroDay + chr::days{static_cast<long long>(whole)}};
    return fromParts(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(secondsOfDay / 3600),
                     static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60));
}

double DateTime::serial() const {
    const double whole = static_cast<double>((days() - kZeroDay).count());
    const double fraction = (hour_ * 3600 + minute_ * 60 + second_) / 86400.0;
    // Mirrors fromSerial: 12/29/1899 06:00 is day -1 with fraction 0.25, and subtracting gives
    // -1.25, where adding would give -0.75.
    return whole < 0 ? whole - fraction : whole + fraction;
}

chr::sys_days DateTime::days() const {
    return chr::sys_days{chr::year{year_} / chr::month{static_cast<unsigned>(month_)} /
                         chr::day{static_cast<unsigned>(day_)}};
}

// c_encoding counts Sunday as 0, hence the 1 added; the zero day, a Saturday, gives 7.
int DateTime::dayOfWeek() const { return static_cast<int>(chr::weekday{days()}.c_encoding()) + 1; }

int DateTime::dayOfYear() const {
    return static_cast<int>((days() - chr::sys_days{chr::year{year_} / chr::January / 1}).count()) + 1;
}

DateTime DateTime::dateOnly() const {
    DateTime value = *this;
    value.hour_ = value.minute_ = value.second_ = 0;
    return value;
}

}  // namespace qm::common
