/*
 * Converts between the padded bytes of one table field and a Value, in both directions, and
 * refuses what a field cannot hold by raising an error that names the field. Reading goes through
 * decodeField, which tests for blanks first and then parses by field type; writing goes through
 * encodeField, which builds and checks the text before it touches the output bytes. Memo fields
 * take a separate path: memoText gives the text to store, encodeMemoBlock writes its block number
 * into the record, and memoBlock reads that number back. The functions share no state, so the
 * caller supplies the field definition, the bytes and the file path used in messages.
 */
#include "platform/dbf/field_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/dbf/file_io.h"

namespace qm::dbf::detail {

namespace {

// Counts NUL as padding as well as the space. The result is a view into the caller's bytes, so it
// lives no longer than they do.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Keeps leading spaces, which in a character field belong to the value.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Makes field bytes fit for an error message: at most 40 of them, with everything outside
// printable ASCII turned into '?', since stored text may hold any byte.
std::string shown(std::string_view s) {
    std::string out;
    for (unsigned char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return out;
}

// Being noreturn, it can end a switch case or an else branch without a return after it; several
// callers rely on that to keep control from running on into the next case.
[[noreturn]] void badValue(const FieldDef& f, const std::filesystem::path& file, const std::string& what) {
    fail(ErrorKind::BadValue, file, "field " + f.name + ": " + what);
}

[[noreturn]] void tooWide(const FieldDef& f, const std::filesystem::path& file, std::size_t need) {
    fail(ErrorKind::ValueTooWide, file,
         "field " + f.name + " is too small for the value (" + std::to_string(need) + " characters, width " +
             std::to_string(f.length) + ")");
}

// Parses a whole number; accepts a leading '+'.
bool parseInt(std::string_view s, std::int64_t& out) {
    // from_chars takes a minus sign but not a plus, so the plus is dropped here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be used up, so "12.5" and "12 3" fail. A number beyond 64 bits fails
    // too, and callers then try parseReal.
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseReal(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // from_chars is locale-independent ('.' always), unlike strtod.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::fixed);
    // The fixed format stops at an exponent, so "1e5" is refused. from_chars can also read "inf"
    // and "nan", which isfinite turns away.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Decimals a whole number is written with in place, without a text.
constexpr int kMostDecimalsInPlace = 32;

std::string intText(std::int64_t v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// double, so 0.1 becomes "0.1".
std::string realText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The number's text for an N/F field: digits with exactly f.decimals decimals.
std::string numberText(const FieldDef& f, const Value& v, const std::filesystem::path& file) {
    std::string text;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        text = intText(*i);
        if (f.decimals > 0) text += "." + std::string(static_cast<std::size_t>(f.decimals), '0');
        return text;
    }
    double d = 0;
    if (const auto* r = std::get_if<double>(&v)) {
        d = *r;
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        std::string_view t = trim(*s);
        std::int64_t i = 0;
        // Whole-number text goes through the integer branch to keep its digits exact:
        // "9007199254740993" would lose its last digit as a double.
        if (parseInt(t, i)) return numberText(f, Value(i), file);
        if (!parseReal(t, d)) badValue(f, file, "'" + shown(*s) + "' is not a number");
    } else {
        badValue(f, file, "a number field cannot hold a logical value");
    }
    if (!std::isfinite(d)) badValue(f, file, "not a finite number");
    // Values beyond what any field can show are too wide; this also keeps the
    // fixed-notation text small.
    if (std::fabs(d) >= 1e20) tooWide(f, file, 21);
    char buf[64];
    // Surplus decimals are rounded, not refused: 1.996 with two decimals becomes "2.00". Only the
    // resulting width can make the value fail.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, f.decimals);
    text.assign(buf, r.ptr);
    // "-0.00" is written as "0.00".
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

// True for empty text, so callers check the length first.
bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Expects text that passed digits(). Callers pass at most four characters, so the int cannot
// overflow.
int number(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

// Zero bytes count as blank too, and so does an empty view.
bool isBlank(std::string_view bytes) {
    for (char c : bytes)
        if (c != ' ' && c != '\0') return false;
    return true;
}

Value decodeField(const FieldDef& f, std::string_view bytes, const std::filesystem::path& file) {
    // Past this test there is at least one byte that isn't padding, so the logical case may read
    // bytes[0].
    if (isBlank(bytes)) return std::monostate{};
    switch (f.type) {
    case FieldType::Character:
        return std::string(trimRight(bytes));
    case FieldType::Date: {
        const std::string_view t = trimRight(bytes);
        if (t.size() == 8 && digits(t)) {
            if (validDate(number(t.substr(0, 4)), number(t.substr(4, 2)), number(t.substr(6, 2))))
                return std::string(t);
            if (t == "00000000") return std::monostate{};  // how some writers leave a date empty
        }
        badValue(f, file, "holds '" + shown(bytes) + "', not a date");
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        std::string_view t = trim(bytes);
        std::int64_t i = 0;
        // A field without decimals can still give a Real: stored "12.5", or digits too many for 64
        // bits, fall through to parseReal.
        if (f.decimals == 0 && parseInt(t, i)) return i;
        double d = 0;
        if (parseReal(t, d)) return d;
        if (f.decimals > 0 && parseInt(t, i)) return static_cast<double>(i);
        badValue(f, file, "holds '" + shown(bytes) + "', not a number");
    }
    case FieldType::Logical:
        switch (bytes[0]) {
        case 'T': case 't': case 'Y': case 'y': return true;
        case 'F': case 'f': case 'N': case 'n': return false;
        // A '?' or any other letter reads as Null instead of raising an error, unlike a bad date
        // or number.
        default: return std::monostate{};
        }
    case FieldType::Memo:
        break;
    }
    return std::monostate{};
}

std::optional<std::uint32_t> memoBlock(const FieldDef& f, std::string_view bytes,
                                       const std::filesystem::path& file) {
    std::string_view t = trim(bytes);
    if (t.empty()) return std::nullopt;
    std::uint32_t block = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), block);
    if (ec != std::errc() || p != t.data() + t.size())
        fail(ErrorKind::Corrupt, file, "field " + f.name + ": bad memo block number '" + shown(bytes) + "'");
    // Block 0 means no memo, the same as a blank field.
    if (block == 0) return std::nullopt;
    return block;
}

// Writes exactly f.length bytes at `out`, without a terminator. Each check comes before the first
// write of its case, so a refused value leaves the old bytes as they were.
void encodeField(const FieldDef& f, const Value& v, char* out, const std::filesystem::path& file) {
    const std::size_t width = static_cast<std::size_t>(f.length);
    if (std::holds_alternative<std::monostate>(v)) {
        std::memset(out, ' ', width);
        return;
    }
    switch (f.type) {
    case FieldType::Character: {
        std::string text;
        std::string_view s;
        if (const auto* str = std::get_if<std::string>(&v)) {
            s = *str;
        } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
            text = intText(*i);
            s = text;
        } else if (const auto* d = std::get_if<double>(&v)) {
            text = realText(*d);
            s = text;
        } else {
            badValue(f, file, "a character field cannot hold a logical value");
        }
        if (s.size() > width) tooWide(f, file, s.size());
        std::memcpy(out, s.data(), s.size());
        std::memset(out + s.size(), ' ', width - s.size());
        return;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        if (const auto* s = std::get_if<std::string>(&v); s && trim(*s).empty()) {
            std::memset(out, ' ', width);
            return;
        }
        if (const auto* i = std::get_if<std::int64_t>(&v); i && f.decimals <= kMostDecimalsInPlace) {
            // A whole number is laid out in place: the digits, then the point
            // and zero decimals, as numberText gives them.
            char buf[24 + kMostDecimalsInPlace];
            // A 64-bit number needs at most 20 characters with its sign; with the point and 32
            // zeros that makes 53 of the buffer's 56, so the result needs no check.
            char* end = std::to_chars(buf, buf + 24, *i).ptr;
            if (f.decimals > 0) {
                *end++ = '.';
                std::memset(end, '0', static_cast<std::size_t>(f.decimals));
                end += f.decimals;
            }
            const auto n = static_cast<std::size_t>(end - buf);
            if (n > width) tooWide(f, file, n);
            // Numbers are right-aligned: 42 in a field of width 8 with two decimals becomes three
            // spaces and "42.00".
            std::memset(out, ' ', width - n);
            std::memcpy(out + (width - n), buf, n);
            return;
        }
        const std::string text = numberText(f, v, file);
        if (text.size() > width) tooWide(f, file, text.size());
        std::memset(out, ' ', width - text.size());
        std::memcpy(out + (width - text.size()), text.data(), text.size());
        return;
    }
    case FieldType::Date: {
        const auto* s = std::get_if<std::string>(&v);
        if (!s) badValue(f, file, "a date must be text YYYYMMDD or YYYY-MM-DD");
        std::string_view t = trim(*s);
        if (t.empty()) {
            std::memset(out, ' ', width);
            return;
        }
        char ymd[8];
        if (t.size() == 8 && digits(t)) {
            std::memcpy(ymd, t.data(), 8);
        } else if (t.size() == 10 && t[4] == '-' && t[7] == '-' && digits(t.substr(0, 4)) &&
                   digits(t.substr(5, 2)) && digits(t.substr(8, 2))) {
            // Drops the dashes: "2024-02-29" takes characters 0-3, 5-6 and 8-9 and becomes
            // "20240229".
            std::memcpy(ymd, t.data(), 4);
            std::memcpy(ymd + 4, t.data() + 5, 2);
            std::memcpy(ymd + 6, t.data() + 8, 2);
        } else {
            badValue(f, file, "'" + shown(*s) + "' is not a date (YYYYMMDD or YYYY-MM-DD)");
        }
        std::string_view y(ymd, 8);
        if (!validDate(number(y.substr(0, 4)), number(y.substr(4, 2)), number(y.substr(6, 2))))
            badValue(f, file, "'" + shown(*s) + "' is not a valid date");
        std::memcpy(out, ymd, 8);
        return;
    }
    case FieldType::Logical: {
        // Zero stands for "not recognised" until a branch sets a letter. A blank or "?" sets a
        // space instead, which reads back as Null.
        char c = 0;
        if (const auto* b = std::get_if<bool>(&v)) {
            c = *b ? 'T' : 'F';
        } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
            c = *i != 0 ? 'T' : 'F';
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            std::string_view t = trim(*s);
            if (t.empty() || t == "?") {
                c = ' ';
            } else if (t.size() == 1) {
                switch (t[0]) {
                case 'T': case 't': case 'Y': case 'y': c = 'T'; break;
                case 'F': case 'f': case 'N': case 'n': c = 'F'; break;
                default: break;
                }
            }
            if (c == 0) badValue(f, file, "'" + shown(*s) + "' is not a logical value");
        } else {
            badValue(f, file, "a logical field cannot hold a real number");
        }
        out[0] = c;
        return;
    }
    case FieldType::Memo:
        break;
    }
    // Reached for a memo field with a value, since its text must go through memoText; a Null memo
    // was already blanked above.
    badValue(f, file, "unexpected field type");
}

// Returns nothing for Null and for empty text, so neither needs a memo block. Text made only of
// spaces is kept as it is.
std::optional<std::string> memoText(const FieldDef& f, const Value& v, const std::filesystem::path& file) {
    std::string text;
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&v)) {
        text = *s;
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
        text = intText(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
        text = realText(*d);
    } else {
        badValue(f, file, "a memo field cannot hold a logical value");
    }
    if (text.empty()) return std::nullopt;
    if (text.find('\x1A') != std::string::npos)
        badValue(f, file, "memo text cannot hold the character 0x1A (the memo end mark)");
    return text;
}

// Always fills ten bytes, right-aligned: block 17 becomes eight spaces and "17". The largest
// 32-bit number, 4294967295, has exactly ten digits, so every block number fits. No block leaves
// blanks, which memoBlock reads as none.
void encodeMemoBlock(std::optional<std::uint32_t> block, char* out) {
    std::memset(out, ' ', 10);
    if (!block) return;
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, *block);
    const std::size_t n = static_cast<std::size_t>(r.ptr - buf);
    std::memcpy(out + (10 - n), buf, n);
}

}  // namespace qm::dbf::detail

namespace qm::dbf {

bool validDate(int y, int m, int d) {
    // The month must be checked before it indexes the table below.
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int dim = days[m - 1];
    // Century years are leap years only when divisible by 400: 2000 has a 29 February, 1900 does
    // not.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 29;
    return d <= dim;
}

}  // namespace qm::dbf
