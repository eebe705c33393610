/*
 * Renders a value through a number or date pattern, and reads a leading number out of text.
 * jetFormat tries the pattern as a number pattern first and as a date pattern second, then parses
 * the value to match: numbers become a Decimal, whose digits are rounded and padded as text, and
 * dates become a DateTime printed token by token. A value that does not parse comes back as its
 * plain text, while a pattern of neither kind gives nullopt. jetVal stands apart and shares only
 * small character helpers. Nothing is kept between calls.
 */
#include "platform/db/jet_format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/db/field_values.h"
#include "platform/ascii.h"

namespace qm::db {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
using ascii::lower;

// --- numbers -------------------------------------------------------------------

// A number as decimal digits: at most 15 significant digits, as the old
// runtime kept them.
struct Decimal {
    // Kept apart from the digits, so a value that rounds to zero can be shown without it.
    bool negative = false;
    std::string whole = "0";  // no leading zeros (except "0")
    std::string fraction;     // no trailing zeros
};

// The exponent form has one digit before the point, so digits and exponent give the split
// directly: 125.5 prints as 1.25500000000000e+02, point is 3, and the result is whole 125,
// fraction 5. Infinities and NaN become 0.
Decimal toDecimal(double x) {
    Decimal d;
    if (x == 0 || !std::isfinite(x)) return d;
    d.negative = x < 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (isDigit(*p)) digits += *p;
    const int exponent = std::atoi(p + 1);
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        d.whole = "0";
        // Below 0.1 the fraction needs zeros in front: 0.05 has exponent -2, so point is -1 and
        // one zero goes before the 5.
        d.fraction = std::string(std::size_t(-point), '0') + digits;
    } else if (point >= int(digits.size())) {
        // The number reaches past its 15 digits, so zeros fill the rest: 1e20 gets six.
        d.whole = digits + std::string(std::size_t(point) - digits.size(), '0');
    } else {
        d.whole = digits.substr(0, std::size_t(point));
        d.fraction = digits.substr(std::size_t(point));
    }
    while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
    return d;
}

// Integers do not pass through a double, so all 19 digits of a large one survive. The sign is cut
// from the text because negating the smallest int64 would overflow.
Decimal toDecimal(std::int64_t n) {
    Decimal d;
    d.negative = n < 0;
    std::string s = std::to_string(n);
    if (d.negative) s.erase(0, 1);
    d.whole = s;
    return d;
}

// Rounds half away from zero to `places` decimals.
void roundTo(Decimal& d, std::size_t places) {
    if (d.fraction.size() <= places) return;
    const bool up = d.fraction[places] >= '5';
    d.fraction.resize(places);
    if (up) {
        // Whole and fraction are joined so a carry can cross the point. 9.995 to two places gives
        // 999 to round up, which turns to 000, gains a leading 1 and splits back into whole 10 and
        // fraction 00.
        std::string all = d.whole + d.fraction;
        int i = int(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[std::size_t(i)] == '9') {
                all[std::size_t(i)] = '0';
            } else {
                ++all[std::size_t(i)];
                break;
            }
        }
        if (i < 0) all.insert(all.begin(), '1');
        d.whole = all.substr(0, all.size() - places);
        d.fraction = all.substr(all.size() - places);
    }
    while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
    while (d.whole.size() > 1 && d.whole.front() == '0') d.whole.erase(0, 1);
}

// Commas may stand only before the point; a second point or an empty pattern is refused.
bool isNumberPattern(std::string_view p) {
    bool point = false;
    for (char c : p) {
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (c == ',') {
            if (point) return false;
        } else if (c != '0' && c != '#') {
            return false;
        }
    }
    return !p.empty();
}

// In the whole part only '0' forces digits. After the point, '0' and '#' both count towards the
// places kept by rounding, but only '0' pads: 0.5 gives .5 through "#.##" and 0.50 through "0.00".
std::string formatNumber(Decimal d, std::string_view pattern) {
    const auto dot = pattern.find('.');
    const std::string_view intPart = pattern.substr(0, dot);
    const std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
    std::size_t intRequired = 0, fracRequired = 0, fracAll = fracPart.size();
    bool grouping = false;
    for (char c : intPart) {
        if (c == '0') ++intRequired;
        if (c == ',') grouping = true;
    }
    for (char c : fracPart)
        if (c == '0') ++fracRequired;
    roundTo(d, fracAll);

    std::string fraction = d.fraction;
    if (fraction.size() < fracRequired) fraction.append(fracRequired - fraction.size(), '0');
    // A zero whole part is dropped and returns only if the pattern has a '0' there, so 0 through
    // "#,###" is empty text.
    std::string whole = d.whole == "0" ? std::string() : d.whole;
    if (whole.size() < intRequired) whole.insert(0, intRequired - whole.size(), '0');
    if (grouping && whole.size() > 3) {
        std::string grouped;
        const std::size_t lead = whole.size() % 3;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // lead is the length of a short first group: 12345 has lead 2 and its comma before
            // index 2. At index 1 the unsigned i - lead wraps to a multiple of three, so the i >=
            // lead test is what keeps a comma out.
            if (i && (i - lead) % 3 == 0 && i >= lead) grouped += ',';
            grouped += whole[i];
        }
        whole = grouped;
    }
    std::string out = whole;
    if (!fraction.empty()) out += "." + fraction;
    // Tested after rounding, so -0.004 through "0.00" gives 0.00 with no sign.
    const bool zero = d.whole == "0" && d.fraction.empty();
    if (d.negative && !zero) out.insert(0, "-");
    return out;
}

// Text counts as a number only if strtod consumes it to the end once outer blanks are trimmed, so
// "12 kg" gives nullopt, as Null does.
std::optional<Decimal> numberOf(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return toDecimal(*i);
    if (const auto* d = std::get_if<double>(&v)) return toDecimal(*d);
    if (const auto* b = std::get_if<bool>(&v)) return toDecimal(std::int64_t(*b ? 1 : 0));
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::string t = *s;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        std::size_t i = 0;
        while (i < t.size() && t[i] == ' ') ++i;
        t = t.substr(i);
        if (t.empty()) return std::nullopt;
        char* end = nullptr;
        const double x = std::strtod(t.c_str(), &end);
        if (end != t.c_str() + t.size() || !std::isfinite(x)) return std::nullopt;
        return toDecimal(x);
    }
    return std::nullopt;
}

// --- dates ---------------------------------------------------------------------

struct DateTime {
    // -1 marks a date part that was not read. The time starts at midnight, so a bare date can
    // still go through a time pattern.
    int year = -1, month = -1, day = -1;
    int hour = 0, minute = 0, second = 0;
    bool hasDate = false;
};

// Reads exactly n digits at pos. Gives -1 if the text is too short or holds another character,
// which the callers' range checks then reject.
int digits(std::string_view s, std::size_t pos, std::size_t n) {
    if (pos + n > s.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (!isDigit(s[i])) return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// May leave dt partly filled when it returns false, so the caller must drop dt then.
bool readTime(std::string_view s, DateTime& dt) {
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
    dt.hour = digits(s, 0, 2), dt.minute = digits(s, 3, 2), dt.second = digits(s, 6, 2);
    return dt.hour >= 0 && dt.hour < 24 && dt.minute >= 0 && dt.minute < 60 && dt.second >= 0 &&
           dt.second < 60;
}

// Works on the value's text, so the integer 20240131 is read as a date too.
std::optional<DateTime> dateOf(const Value& v) {
    std::string s = valueText(v);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    DateTime dt;
    std::string_view t(s);
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        dt.year = digits(t, 0, 4), dt.month = digits(t, 5, 2), dt.day = digits(t, 8, 2);
        if (t.size() > 10 && !((t[10] == ' ' || t[10] == 'T') && readTime(t.substr(11), dt))) return std::nullopt;
    } else if (t.size() == 10 && t[2] == '/' && t[5] == '/') {
        dt.month = digits(t, 0, 2), dt.day = digits(t, 3, 2), dt.year = digits(t, 6, 4);
    } else if (t.size() == 8 && t.find(':') == std::string_view::npos) {
        // The colon test leaves eight-character times such as 10:30:00 to readTime.
        dt.year = digits(t, 0, 4), dt.month = digits(t, 4, 2), dt.day = digits(t, 6, 2);
    } else if (readTime(t, dt)) {
        // A time alone skips the date range check and leaves hasDate false, which jetFormat tests.
        return dt;
    } else {
        return std::nullopt;
    }
    if (dt.year < 0 || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31) return std::nullopt;
    dt.hasDate = true;
    return dt;
}

enum class Token { Year4, Year2, Century, Month, Day, Hour, Minute, Second, Literal };

struct Part {
    Token token;
    char literal = 0;
};

std::optional<std::vector<Part>> datePattern(std::string_view p) {
    std::vector<Part> parts;
    bool afterHour = false;
    std::size_t i = 0;
    // Matches the pattern at i case-blind; word itself must be lower case.
    auto at = [&](std::string_view word) {
        if (i + word.size() > p.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (lower(p[i + k]) != word[k]) return false;
        return true;
    };
    while (i < p.size()) {
        // yyyy has to be tried before yy, or it would be read as two Year2 parts.
        if (at("yyyy")) parts.push_back({Token::Year4}), i += 4;
        else if (at("yy")) parts.push_back({Token::Year2}), i += 2;
        else if (at("cc")) parts.push_back({Token::Century}), i += 2;
        else if (at("mm")) parts.push_back({afterHour ? Token::Minute : Token::Month}), i += 2;
        else if (at("dd")) parts.push_back({Token::Day}), i += 2;
        else if (at("hh")) {
            parts.push_back({Token::Hour});
            i += 2;
            // Makes a following mm mean minutes. The continue skips the reset below, and literals
            // do not reset either, so hh:mm gives Minute, while the mm in "hh:nn mm" is Month
            // again.
            afterHour = true;
            continue;
        } else if (at("nn")) parts.push_back({Token::Minute}), i += 2;
        else if (at("ss")) parts.push_back({Token::Second}), i += 2;
        else if (p[i] == '/' || p[i] == ':' || p[i] == '-' || p[i] == ' ' || p[i] == '.')
            parts.push_back({Token::Literal, p[i]}), ++i;
        else
            return std::nullopt;
        if (parts.back().token != Token::Literal) afterHour = false;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// Keeps the last two digits: 2024 gives 24, and Century passes 2024 / 100 to get 20.
std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

std::string formatDate(const DateTime& dt, const std::vector<Part>& parts) {
    std::string out;
    for (const Part& part : parts) {
        switch (part.token) {
            case Token::Year4: {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04d", dt.year);
                out += buf;
                break;
            }
            case Token::Year2: out += two(dt.year); break;
            case Token::Century: out += two(dt.year / 100); break;
            case Token::Month: out += two(dt.month); break;
            case Token::Day: out += two(dt.day); break;
            case Token::Hour: out += two(dt.hour); break;
            case Token::Minute: out += two(dt.minute); break;
            case Token::Second: out += two(dt.second); break;
            case Token::Literal: out += part.literal; break;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> jetFormat(const Value& v, std::string_view pattern) {
    if (isNumberPattern(pattern)) {
        auto n = numberOf(v);
        if (!n) return valueText(v);
        return formatNumber(*n, pattern);
    }
    auto parts = datePattern(pattern);
    if (!parts) return std::nullopt;
    auto dt = dateOf(v);
    if (!dt) return valueText(v);
    bool needsDate = false;
    for (const Part& p : *parts)
        needsDate |= p.token == Token::Year4 || p.token == Token::Year2 || p.token == Token::Century ||
                     p.token == Token::Month || p.token == Token::Day;
    // A time alone still has -1 in its date parts, so it is returned as text instead of being
    // printed through them.
    if (needsDate && !dt->hasDate) return valueText(v);
    return formatDate(*dt, *parts);
}

Value jetVal(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '&' && (lower(s[1]) == 'h' || lower(s[1]) == 'o')) {
        const int base = lower(s[1]) == 'h' ? 16 : 8;
        std::int64_t v = 0;
        // The first character that is not a digit of the base ends the number: &HFFG gives 255,
        // &O18 gives 1 and a bare &H gives 0.
        for (i = 2; i < s.size(); ++i) {
            const char c = lower(s[i]);
            int d = -1;
            if (isDigit(c)) d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (d < 0 || d >= base) break;
            v = v * base + d;
        }
        return v;
    }
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
    bool any = false, integral = true;
    while (i < s.size() && isDigit(s[i])) num += s[i++], any = true;
    if (i < s.size() && s[i] == '.') {
        num += s[i++];
        integral = false;
        while (i < s.size() && isDigit(s[i])) num += s[i++], any = true;
    }
    // A lone sign or point has no digits and gives 0, while ".5" and "5." go on.
    if (!any) return std::int64_t(0);
    if (i < s.size() && (lower(s[i]) == 'e' || lower(s[i]) == 'd')) {
        std::size_t j = i + 1;
        // The exponent joins num only when a digit follows, so 12E reads as 12. A D is written as
        // e, the form strtod knows: 1D3 gives 1000.
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) exp += s[j++];
            num += exp;
            integral = false;
        }
    }
    if (integral) {
        // strtoll reports overflow through errno, which it does not clear itself. A number too
        // large for int64 goes on to strtod.
        errno = 0;
        const long long v = std::strtoll(num.c_str(), nullptr, 10);
        if (errno == 0) return std::int64_t(v);
    }
    const double x = std::strtod(num.c_str(), nullptr);
    // Below 9.0e15 a double holds whole numbers exactly, so 5.0 becomes int64 5 while 2.5 stays a
    // double. The bound also keeps infinity away from llround.
    if (x == std::floor(x) && std::fabs(x) < 9.0e15) return std::int64_t(std::llround(x));
    return x;
}

}  // namespace qm::db
