// A date and time as the old runtime held them: a calendar day and a time of
// day to the second, years 100 to 9999. The default value is the runtime's
// zero date, 12/30/1899 at midnight, which the program uses as "no date"
// (its day number is 0). Texts for dates come from vbformat.h.
#pragma once

#include <chrono>
#include <compare>
#include <optional>

namespace qm::common {

class DateTime {
public:
    constexpr DateTime() = default;

    // nullopt when the parts make no real date or time (month 13, February
    // 30, hour 24, year 99...).
    static std::optional<DateTime> fromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                             int second = 0);
    // The local wall-clock time of a moment (file dates, "now").
    static DateTime fromTimePoint(std::chrono::system_clock::time_point moment);
    static DateTime now();

    // The runtime's day number: whole days since 12/30/1899, the fraction the
    // time of day (for days before that date the fraction still counts
    // forward: -1.25 is 12/29/1899 06:00). nullopt outside years 100-9999.
    static std::optional<DateTime> fromSerial(double serial);
    double serial() const;

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }

    int dayOfWeek() const;  // 1 Sunday .. 7 Saturday
    int dayOfYear() const;  // 1 .. 366
    std::chrono::sys_days days() const;

    bool isZero() const { return !hasDate() && !hasTime(); }  // the "no date" value
    bool hasDate() const { return !(year_ == 1899 && month_ == 12 && day_ == 30); }
    bool hasTime() const { return hour_ != 0 || minute_ != 0 || second_ != 0; }
    DateTime dateOnly() const;

    // Members are declared from year down to second, so this is time order.
    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;

private:
    int year_ = 1899;
    int month_ = 12;
    int day_ = 30;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
};

}  // namespace qm::common
