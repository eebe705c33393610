// Date texts of vbformat.h.
#include "common/vbformat.h"

#include <cctype>
#include <string>

#include "platform/ascii.h"

namespace qm::common {

namespace {

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Pads to two places but never cuts: 5 gives "05" and 123 stays "123". Callers wanting a short
// year must take the remainder first.
std::string twoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Hours 0 and 12 both show as 12, and 13 shows as 1.
int hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }

// Only `text` is lowered, so `word` must be given in lower case. `at` must not exceed the text's
// size, or the unsigned subtraction would wrap around to a huge length.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (ascii::lower(text[at + i]) != word[i])
            return false;
    return true;
}

// The run of the same letter (any case) starting at `at`, at most `most` long.
std::size_t runLength(std::string_view text, std::size_t at, std::size_t most) {
    // Reads `text[at]` unchecked, so `at` must lie inside the text.
    const char letter = ascii::lower(text[at]);
    std::size_t n = 0;
    while (at + n < text.size() && n < most && ascii::lower(text[at + n]) == letter)
        ++n;
    return n;
}

// The AM/PM marker of a pattern, if any: its length at `at`, 0 when none.
std::size_t amPmLength(std::string_view text, std::size_t at) {
    if (startsWithNoCase(text, at, "am/pm"))
        return 5;
    if (startsWithNoCase(text, at, "ampm"))
        return 4;
    if (startsWithNoCase(text, at, "a/p"))
        return 3;
    return 0;
}

// FormatDate needs this answer before it starts, because an hour token usually stands before the
// marker that makes it a 12-hour one. A marker inside quotes or after a backslash is plain text
// and does not count.
bool hasAmPm(std::string_view pattern) {
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '"')
            quoted = !quoted;
        else if (pattern[i] == '\\')
            ++i;
        else if (!quoted && amPmLength(pattern, i) > 0)
            return true;
    }
    return false;
}

// Week of the year: the week holding January 1 is week 1; weeks start on Sunday.
int weekOfYear(const DateTime& value) {
    const auto first = DateTime::fromParts(value.year(), 1, 1).value_or(DateTime{});
    // The offset of January 1 within its week is added before dividing by 7. With January 1 on a
    // Wednesday (day 4), January 4 gives (3 + 3) / 7 + 1 = 1 and Sunday, January 5 gives (4 + 3) /
    // 7 + 1 = 2.
    return (value.dayOfYear() - 1 + first.dayOfWeek() - 1) / 7 + 1;
}

}  // namespace

std::string ShortDate(const DateTime& value) {
    return std::to_string(value.month()) + "/" + std::to_string(value.day()) + "/" + std::to_string(value.year());
}

std::string LongTime(const DateTime& value) {
    return std::to_string(hour12(value.hour())) + ":" + twoDigits(value.minute()) + ":" +
           twoDigits(value.second()) + (value.hour() < 12 ? " AM" : " PM");
}

std::string LongDate(const DateTime& value) {
    // Weekdays and months count from 1 while the name tables count from 0. The day is padded here,
    // unlike in ShortDate: "Monday, January 05, 2026".
    return std::string(kDayNames[value.dayOfWeek() - 1]) + ", " + kMonthNames[value.month() - 1] + " " +
           twoDigits(value.day()) + ", " + std::to_string(value.year());
}

std::string GeneralDate(const DateTime& value) {
    // Tested first, so a value with neither date nor time prints as a time.
    if (!value.hasDate())
        return LongTime(value);
    if (!value.hasTime())
        return ShortDate(value);
    return ShortDate(value) + " " + LongTime(value);
}

// Walks the pattern once, turning each run of a token letter into text and copying other
// characters. For 14:05, "h:mm am/pm" gives "2:05 pm": the marker turns 14 into 2, and the hour
// before "mm" makes it minutes.
std::string FormatDate(const DateTime& value, std::string_view pattern) {
    const bool twelveHour = hasAmPm(pattern);
    bool afterHour = false;  // the last date or time token was an hour
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char letter = ascii::lower(c);
        if (c == '"') {
            const std::size_t end = pattern.find('"', i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            out += pattern.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
            i = end == std::string_view::npos ? pattern.size() : end + 1;
            continue;
        }
        if (c == '\\') {
            // A backslash at the very end adds nothing; `i` then passes the end, which the loop
            // condition allows.
            if (i + 1 < pattern.size())
                out.push_back(pattern[i + 1]);
            i += 2;
            continue;
        }
        // Must come before the switch, which would copy the marker's "a" and "p" and read its "m"
        // as a month or minute.
        if (const std::size_t n = amPmLength(pattern, i)) {
            // The first letter's case decides for "am/pm" and "a/p"; "ampm" gives capitals
            // whatever its case.
            const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
            const bool morning = value.hour() < 12;
            if (n == 3)
                out += upper ? (morning ? "A" : "P") : (morning ? "a" : "p");
            else if (n == 4)
                out += morning ? "AM" : "PM";
            else
                out += upper ? (morning ? "AM" : "PM") : (morning ? "am" : "pm");
            i += n;
            afterHour = false;
            continue;
        }
        std::size_t n = 1;
        bool isHour = false;
        switch (letter) {
        case 'd':
            // A longer run is split: seven d's give the long date, then the plain day number.
            n = runLength(pattern, i, 6);
            if (n == 1)
                out += std::to_string(value.day());
            else if (n == 2)
                out += twoDigits(value.day());
            else if (n == 3)
                out += std::string(kDayNames[value.dayOfWeek() - 1]).substr(0, 3);
            else if (n == 4)
                out += kDayNames[value.dayOfWeek() - 1];
            else if (n == 5)
                out += ShortDate(value);
            else
                out += LongDate(value);
            break;
        case 'm':
            n = runLength(pattern, i, 4);
            // Only one or two letters can mean minutes; "mmm" and "mmmm" are month names even
            // right after an hour.
            if (n <= 2 && afterHour)
                out += n == 1 ? std::to_string(value.minute()) : twoDigits(value.minute());
            else if (n == 1)
                out += std::to_string(value.month());
            else if (n == 2)
                out += twoDigits(value.month());
            else if (n == 3)
                out += std::string(kMonthNames[value.month() - 1]).substr(0, 3);
            else
                out += kMonthNames[value.month() - 1];
            break;
        case 'y':
            n = runLength(pattern, i, 4);
            if (n == 4) {
                out += std::to_string(value.year());
            } else if (n >= 2) {
                // Three letters use up only two, and the third is read as a token of its own: for
                // January 5, 2026, "yyy" gives "26" and then the day of the year, "5".
                n = 2;
                out += twoDigits(value.year() % 100);
            } else {
                out += std::to_string(value.dayOfYear());
            }
            break;
        case 'h':
            n = runLength(pattern, i, 2);
            {
                const int hour = twelveHour ? hour12(value.hour()) : value.hour();
                out += n == 1 ? std::to_string(hour) : twoDigits(hour);
            }
            isHour = true;
            break;
        case 'n':
            n = runLength(pattern, i, 2);
            out += n == 1 ? std::to_string(value.minute()) : twoDigits(value.minute());
            break;
        case 's':
            n = runLength(pattern, i, 2);
            out += n == 1 ? std::to_string(value.second()) : twoDigits(value.second());
            break;
        case 'w':
            n = runLength(pattern, i, 2);
            // One letter gives the weekday number, 1 for Sunday; two give the week of the year.
            out += std::to_string(n == 1 ? value.dayOfWeek() : weekOfYear(value));
            break;
        case 'q':
            // Whole division groups the months by three: May gives 4 / 3 + 1 = 2.
            out += std::to_string((value.month() - 1) / 3 + 1);
            break;
        case 'c':
            out += GeneralDate(value);
            break;
        case 't':
            // Fewer than five t's are no token: one is copied as it stands and the next is looked
            // at afresh.
            if (runLength(pattern, i, 5) == 5) {
                n = 5;
                out += LongTime(value);
            } else {
                out.push_back(c);
            }
            break;
        default:
            out.push_back(c);  // separators and any other character; they leave afterHour alone
            ++i;
            continue;
        }
        // Any token other than an hour ends the minutes reading, so in "h:m m" the second "m" is
        // the month.
        afterHour = isHour;
        i += n;
    }
    return out;
}

}  // namespace qm::common
