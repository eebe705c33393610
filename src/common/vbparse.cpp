// Reading numbers and dates from text: Val, CLng and ParseDate of vbformat.h.
#include "common/vbformat.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/ascii.h"
#include "platform/numbered_error.h"

namespace qm::common {

namespace {

constexpr int kOverflow = 6;

// Builds the error without throwing it, so that the `throw` stays visible at each call.
NumberedError overflow() { return NumberedError(kOverflow, "Overflow"); }

// The blanks that Val passes over, even between the digits of a number.
bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// ---- dates ----

constexpr const char* kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};

// 1-12 for a month's name or its first three letters ("sept" too), else 0.
int monthNumber(const std::string& word) {
    // A word must match in full: "jan" and "january" are found, "janu" gives 0.
    for (int i = 0; i < 12; ++i) {
        const std::string_view name = kMonths[i];
        if (ascii::equalsCaseBlind(word, name) || ascii::equalsCaseBlind(word, name.substr(0, 3)) ||
            (i == 8 && ascii::equalsCaseBlind(word, "sept")))
            return i + 1;
    }
    return 0;
}

// Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999.
int fullYear(const std::string& digits) {
    // The patterns in parseDay let through at most four digits, so the conversion cannot overflow.
    const int year = std::stoi(digits);
    // The number of digits decides, not the value: "26" becomes 2026, but "026" stays year 26.
    if (digits.size() > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// Parts as read, with no check that such a day exists; combine leaves that to DateTime::fromParts.
struct Day {
    int year = 0, month = 0, day = 0;
};

// Tries the all-digit forms, then the month name in front, then the day in front, and answers with
// the first that matches. Nothing comes back when no form fits or the word is no month.
std::optional<Day> parseDay(const std::string& text) {
    // The `\2` demands the same separator twice, so "1/5/2026" matches and "1/5-2026" does not.
    static const std::regex numeric3(R"(^(\d{1,4})([/-])(\d{1,2})\2(\d{1,4})$)");
    static const std::regex numeric2(R"(^(\d{1,2})[/-](\d{1,2})$)");
    // The separators may be missing altogether, so "Jan5" is read like "Jan 5".
    static const std::regex monthFirst(R"(^([a-z]+)\.?[ ,/-]*(\d{1,4})(?:[ ,/-]+(\d{1,4}))?$)", std::regex::icase);
    static const std::regex dayFirst(R"(^(\d{1,2})[ ,/-]*([a-z]+)\.?(?:[ ,/-]+(\d{1,4}))?$)", std::regex::icase);
    std::smatch m;
    if (std::regex_match(text, m, numeric3)) {
        // Three or four leading digits are a year, giving year-month-day as in "2026-1-5"; the
        // last part must then be short enough for a day.
        if (m[1].length() >= 3) {
            if (m[4].length() > 2)
                return std::nullopt;
            return Day{std::stoi(m[1]), std::stoi(m[3]), std::stoi(m[4])};
        }
        if (m[1].length() > 2)
            return std::nullopt;
        // With a short first part the order is month, day, year: "1/5/26" is January 5, 2026.
        return Day{fullYear(m[4]), std::stoi(m[1]), std::stoi(m[3])};
    }
    if (std::regex_match(text, m, numeric2))
        return Day{DateTime::now().year(), std::stoi(m[1]), std::stoi(m[2])};
    if (std::regex_match(text, m, monthFirst)) {
        const int month = monthNumber(m[1]);
        if (month == 0)
            return std::nullopt;
        const std::string first = m[2];
        if (!m[3].matched) {
            // A lone number up to 31 is a day of the current year; a larger or longer one is a
            // year. "Jan 15" is the 15th, while "Jan 45" is January 1, 1945.
            if (first.size() <= 2 && std::stoi(first) <= 31)
                return Day{DateTime::now().year(), month, std::stoi(first)};
            return Day{fullYear(first), month, 1};  // "January 2026"
        }
        // The same test tells which of two numbers is the year, so "Jan 45 5" is January 5, 1945.
        if (first.size() > 2 || std::stoi(first) > 31)
            return Day{fullYear(first), month, std::stoi(m[3])};  // "Jan 2026 5"
        return Day{fullYear(m[3]), month, std::stoi(first)};
    }
    if (std::regex_match(text, m, dayFirst)) {
        const int month = monthNumber(m[2]);
        if (month == 0)
            return std::nullopt;
        return Day{m[3].matched ? fullYear(m[3]) : DateTime::now().year(), month, std::stoi(m[1])};
    }
    return std::nullopt;
}

struct Time {
    int hour = 0, minute = 0, second = 0;
};

std::optional<Time> parseTime(const std::string& text) {
    static const std::regex pattern(R"(^(\d{1,2})(?::(\d{1,2}))?(?::(\d{1,2}))?\s*(am|pm|a|p)?$)", std::regex::icase);
    std::smatch m;
    // A bare number is no time: "5" is refused, while "5:30" and "5 pm" each have the minutes or
    // the marker that is needed.
    if (!std::regex_match(text, m, pattern) || (!m[2].matched && !m[4].matched))
        return std::nullopt;
    Time time{std::stoi(m[1]), m[2].matched ? std::stoi(m[2]) : 0, m[3].matched ? std::stoi(m[3]) : 0};
    if (m[4].matched) {
        // With a marker the hour must fit a 12-hour clock, so "13 pm" is refused.
        if (time.hour > 12)
            return std::nullopt;
        const bool pm = ascii::lower(m[4].str()[0]) == 'p';
        // The remainder turns 12 into 0 before the half-day is added: "12 am" gives 0, "12 pm"
        // gives 12 and "3 pm" gives 15.
        time.hour = time.hour % 12 + (pm ? 12 : 0);
    }
    return time;
}

std::optional<DateTime> combine(const std::optional<Day>& day, const std::optional<Time>& time) {
    // A time alone is put on December 30, 1899, the zero day of Visual Basic dates; a date alone
    // gets midnight.
    const Day d = day.value_or(Day{1899, 12, 30});
    const Time t = time.value_or(Time{});
    return DateTime::fromParts(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

}  // namespace

// Reads as much of the front of the text as forms a number and ignores the rest. The pieces are
// gathered in `number` without their blanks, so " 1 2.5abc" gives 12.5.
double Val(std::string_view text) {
    std::string number;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && isSkipped(text[i]))
            ++i;
    };
    auto digits = [&] {
        bool any = false;
        for (skip(); i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); skip()) {
            number.push_back(text[i++]);
            any = true;
        }
        return any;
    };
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number.push_back(text[i++]);
    bool any = digits();
    skip();
    if (i < text.size() && text[i] == '.') {
        number.push_back(text[i++]);
        // digits() has to stand first: it also moves `i` and collects the fraction, and `any ||
        // digits()` would skip it whenever whole digits were found.
        any = digits() || any;
    }
    // A text without digits, such as "-" or ".", counts as 0 and is no error.
    if (!any)
        return 0.0;
    skip();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        // The marker may be "d" as well, but strtod wants "e", so "e" is always written.
        std::string exponent = "e";
        std::size_t j = i + 1;
        while (j < text.size() && isSkipped(text[j]))
            ++j;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent.push_back(text[j++]);
        bool expDigits = false;
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || isSkipped(text[j]))) {
            if (!isSkipped(text[j])) {
                exponent.push_back(text[j]);
                expDigits = true;
            }
            ++j;
        }
        // The exponent is added only once it has a digit, so "12e+" still gives 12.
        if (expDigits)
            number += exponent;
    }
    // strtod sets errno on failure but does not clear it on success, so an old ERANGE would be
    // mistaken for this call's.
    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr);
    // ERANGE is also reported for numbers too small to hold; the size test lets those through as
    // nearly zero.
    if (std::isinf(value) || (errno == ERANGE && std::fabs(value) > 1.0))
        throw overflow();
    return value;
}

std::int32_t CLng(double value) {
    // NaN must be stopped here: both range comparisons below are false for it, and it would reach
    // the cast.
    if (!std::isfinite(value))
        throw overflow();
    const double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
    // The rounded value is tested, so 2147483647.4 still fits while 2147483647.5 rounds up and
    // overflows.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        throw overflow();
    return static_cast<std::int32_t>(rounded);
}

namespace {

// The number itself, without sign or currency sign: digits with ',' between
// groups before the decimal sign, at most one '.', an optional exponent.
std::optional<double> unsignedNumber(std::string_view text) {
    std::string plain;
    std::size_t i = 0;
    for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ','); ++i) {
        if (text[i] == ',') {
            // A comma needs a digit on both sides, but the size of the groups is free: "1,2,3"
            // reads as 123.
            const bool digitBefore = i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]));
            const bool digitAfter = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
            if (!digitBefore || !digitAfter)
                return std::nullopt;
            continue;
        }
        plain.push_back(text[i]);
    }
    // From the first other character on, commas are no longer accepted, so "1.234,5" is refused.
    const std::string_view rest = text.substr(i);
    if (rest.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
        return std::nullopt;
    plain += rest;
    // from_chars reads no leading '+', no hex, no infinity or NaN once the
    // characters are limited to these.
    if (plain.empty() || plain.front() == '+' || plain.front() == '-')
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec == std::errc::result_out_of_range && end == plain.data() + plain.size()) {
        // Too small to hold is (nearly) zero; too large is the runtime's overflow.
        const double nearest = std::strtod(plain.c_str(), nullptr);
        if (std::isinf(nearest) || std::fabs(nearest) > 1.0)
            throw overflow();
        return nearest;
    }
    // The whole text must be used up: "1.2.3" stops at the second point and is no number.
    if (ec != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    return value;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Peels off parentheses, signs and the currency sign, then hands the bare digits to
// unsignedNumber. Nothing comes back for a text that is no number, whereas one too large throws
// the overflow error.
std::optional<double> NumericValue(std::string_view text) {
    text = trimBlanks(text);
    // A negative number in parentheses: "(5)", "($1,000.00)".
    bool parens = false;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        parens = true;
        text = trimBlanks(text.substr(1, text.size() - 2));
    }
    // One sign, in front or behind; one currency sign, in front (either side
    // of a leading sign) or behind.
    char sign = 0;
    bool currency = false;
    // Two passes allow both "-$5" and "$-5". A second sign or currency sign is left in the text
    // and makes unsignedNumber refuse it.
    for (int pass = 0; pass < 2 && !text.empty(); ++pass) {
        if (!sign && (text.front() == '+' || text.front() == '-')) {
            sign = text.front();
            text.remove_prefix(1);
        } else if (!currency && text.front() == '$') {
            currency = true;
            text.remove_prefix(1);
        }
    }
    // The currency sign is taken off before the trailing sign, so "5-$" reads as -5.
    if (!currency && !text.empty() && text.back() == '$') {
        currency = true;
        text.remove_suffix(1);
    }
    if (!sign && !text.empty() && (text.back() == '+' || text.back() == '-')) {
        sign = text.back();
        text.remove_suffix(1);
    }
    // Parentheses already mean negative, so "(-5)" is refused.
    if (parens && sign) return std::nullopt;
    const std::optional<double> value = unsignedNumber(text);
    if (!value) return std::nullopt;
    return (parens || sign == '-') ? -*value : *value;
}

bool IsNumeric(std::string_view text) {
    try {
        return NumericValue(text).has_value();
    } catch (const NumberedError&) {
        return true;  // a number, only too large
    }
}

// Text that is no number gives error 13, a number out of range error 6. "1,234.5" gives 1234, the
// half going to the even number.
std::int32_t CLng(std::string_view text) {
    const std::optional<double> value = NumericValue(text);
    if (!value)
        throw NumberedError(13, "Type mismatch");
    return CLng(*value);
}

// Tries the whole text as a date, then as a time, and only then as both. Once the whole text has
// the form of a date or a time, combine's answer is final, even when it is empty.
std::optional<DateTime> ParseDate(std::string_view input) {
    std::size_t first = 0, last = input.size();
    while (first < last && std::isspace(static_cast<unsigned char>(input[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(input[last - 1])))
        --last;
    const std::string text(input.substr(first, last - first));
    // The length limit also bounds the work of the regular expressions, which run again for each
    // blank below.
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    if (const auto day = parseDay(text))
        return combine(day, std::nullopt);
    if (const auto time = parseTime(text))
        return combine(std::nullopt, time);
    // A date followed by a time: try each blank as the place where the time begins.
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
        std::size_t timeStart = at;
        // parseTime accepts no leading blanks, so the whole run is passed over.
        while (timeStart < text.size() && text[timeStart] == ' ')
            ++timeStart;
        // In "Jan 5 2026 3:15 pm", "Jan" is no date, "Jan 5" is one but "2026 3:15 pm" is no time,
        // and the third blank gives January 5, 2026 at 15:15.
        const auto day = parseDay(text.substr(0, at));
        if (!day)
            continue;
        if (const auto time = parseTime(text.substr(timeStart)))
            return combine(day, time);
    }
    return std::nullopt;
}

}  // namespace qm::common
