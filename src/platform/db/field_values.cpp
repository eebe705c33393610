/*
 * Converts values between the forms SQL and callers use and the forms a .dbf field holds, and
 * turns codec errors into DbError. On the way in, toField picks the conversion by field type,
 * leaning on parseNumber, storedDate and valueText, and throws when a value does not fit the type.
 * On the way out, fromField rewrites stored dates and logicals. The asText, asInteger, asReal and
 * asBool readers take a value of whatever type and read text as a number through jetVal, not
 * through the strict parser toField uses. No state is shared, so the functions may be called in
 * any order.
 */
#include "platform/db/field_values.h"

#include "platform/db/jet_format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm::db {

namespace {

// Compares the range directly, so a byte above 127 held as a negative char is simply no digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The result points into the caller's buffer and must not outlive it. Only blanks and tabs go; a
// line break stays and makes the later parse fail.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives -1 when any of the n places is past the end or not a digit. A sign is refused too, so -1
// cannot be mistaken for a parsed value.
int digitsAt(std::string_view s, std::size_t pos, std::size_t n) {
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (i >= s.size() || !isDigit(s[i])) return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// A whole text that is a number: optional sign, digits, optional fraction and
// exponent. Integers that fit come back as int64.
std::optional<Value> parseNumber(std::string_view text) {
    // The copy gives strtoll and strtod the terminating zero that a view does not promise.
    std::string s(trimSpaces(text));
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    bool digits = false, integral = true;
    while (i < s.size() && isDigit(s[i])) ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        integral = false;
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, digits = true;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "-" do
    // not.
    if (!digits) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        integral = false;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    // The whole text has to match before the C functions see it, so forms strtod would take, such
    // as "0x10" or "inf", are turned away here.
    if (i != s.size()) return std::nullopt;
    if (integral) {
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        // An integer beyond the int64 range sets errno and falls through to strtod:
        // "9223372036854775808" comes back as a double.
        if (errno == 0) return Value(std::int64_t(v));
    }
    return Value(std::strtod(s.c_str(), nullptr));
}

}  // namespace

std::string numberText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // Whole numbers below 1e15 print without exponent or point; others get up to 15 significant
    // digits, so 0.1 + 0.2 gives "0.3".
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        // A negative zero passes the whole-number test and would print its sign.
        if (std::string_view(buf) == "-0") return "0";
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Null gives an empty text, and a bool gives "1" or "0".
std::string valueText(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return numberText(*d);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
    return {};
}

// Takes YYYYMMDD or YYYY-MM-DD, the latter optionally followed by a blank or T and a time, which
// is dropped unchecked. "2024-03-05T10:00" gives "20240305"; "2024-02-30" gives nothing, as
// validDate must agree.
std::optional<std::string> storedDate(std::string_view text) {
    const std::string_view s = trimSpaces(text);
    int y = -1, m = -1, d = -1;
    if (s.size() == 8) {
        y = digitsAt(s, 0, 4), m = digitsAt(s, 4, 2), d = digitsAt(s, 6, 2);
    } else if (s.size() >= 10 && s[4] == '-' && s[7] == '-' &&
               (s.size() == 10 || s[10] == ' ' || s[10] == 'T')) {
        y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    }
    if (y < 0 || m < 0 || d < 0 || !dbf::validDate(y, m, d)) return std::nullopt;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return std::string(buf);
}

dbf::Value toField(const dbf::FieldDef& f, const Value& v, std::string_view table) {
    if (dbf::isNull(v)) return std::monostate{};
    // An empty text is stored as null in every field type, Character and Memo included. A text of
    // blanks alone becomes null only in the other types' cases below.
    if (const auto* s = std::get_if<std::string>(&v); s && s->empty()) return std::monostate{};
    // Builds the error without throwing it; each caller throws.
    auto bad = [&](const std::string& what) {
        return DbError(ErrorKind::BadValue,
                       "Cannot store " + what + " in field " + f.name + " of table " +
                           std::string(table) + ".",
                       std::string(table));
    };
    switch (f.type) {
        case dbf::FieldType::Character:
        case dbf::FieldType::Memo:
            return valueText(v);
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float: {
            if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v)) return v;
            if (const auto* b = std::get_if<bool>(&v)) return std::int64_t(*b ? 1 : 0);
            // Integers, doubles and bools have returned by now, so the value is taken as text.
            const auto& s = std::get<std::string>(v);
            if (trimSpaces(s).empty()) return std::monostate{};
            if (auto n = parseNumber(s)) return *n;
            throw bad("the text '" + s + "'");
        }
        case dbf::FieldType::Date: {
            if (const auto* i = std::get_if<std::int64_t>(&v)) {
                // A number is read by its decimal digits: 20240305 is 5 March 2024, while 240305
                // has six digits and is refused.
                if (auto d = storedDate(std::to_string(*i))) return *d;
                throw bad("the number " + std::to_string(*i));
            }
            if (const auto* s = std::get_if<std::string>(&v)) {
                if (trimSpaces(*s).empty()) return std::monostate{};
                if (auto d = storedDate(*s)) return *d;
                throw bad("the text '" + *s + "' (not a date)");
            }
            throw bad("a value that is not a date");
        }
        case dbf::FieldType::Logical: {
            if (const auto* b = std::get_if<bool>(&v)) return *b;
            if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
            if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
            const std::string s = upperAscii(trimSpaces(std::get<std::string>(v)));
            if (s.empty()) return std::monostate{};
            // Text must match one of these words, in any case; "2" is refused although the integer
            // 2 counts as true.
            if (s == "T" || s == "Y" || s == "1" || s == "-1" || s == "TRUE" || s == "YES") return true;
            if (s == "F" || s == "N" || s == "0" || s == "FALSE" || s == "NO") return false;
            throw bad("the text '" + std::get<std::string>(v) + "' (not a logical value)");
        }
    }
    return v;
}

Value fromField(const dbf::FieldDef& f, dbf::Value v, bool logicalAsBool) {
    if (f.type == dbf::FieldType::Date) {
        // Only the length is checked before the dashes go in: "20240305" becomes "2024-03-05", and
        // a null or a text of another length passes unchanged.
        if (auto* s = std::get_if<std::string>(&v); s && s->size() == 8) {
            std::string iso = s->substr(0, 4) + "-" + s->substr(4, 2) + "-" + s->substr(6, 2);
            return iso;
        }
        return v;
    }
    if (auto* b = std::get_if<bool>(&v); b && !logicalAsBool) return std::int64_t(*b ? 1 : 0);
    return v;
}

DbError fromDbfError(const dbf::DbfError& e, std::string_view table) {
    ErrorKind kind = ErrorKind::Io;
    switch (e.kind()) {
        case dbf::ErrorKind::NotFound: kind = ErrorKind::TableMissing; break;
        case dbf::ErrorKind::Exists: kind = ErrorKind::Exists; break;
        case dbf::ErrorKind::NotDbf:
        case dbf::ErrorKind::Corrupt:
        case dbf::ErrorKind::Truncated: kind = ErrorKind::Corrupt; break;
        case dbf::ErrorKind::NoSuchField: kind = ErrorKind::ColumnMissing; break;
        case dbf::ErrorKind::ValueTooWide: kind = ErrorKind::TooWide; break;
        case dbf::ErrorKind::BadValue: kind = ErrorKind::BadValue; break;
        case dbf::ErrorKind::BadDefinition: kind = ErrorKind::BadDefinition; break;
        case dbf::ErrorKind::RecordRange: kind = ErrorKind::NoCurrentRecord; break;
        case dbf::ErrorKind::Locked: kind = ErrorKind::Locked; break;
        case dbf::ErrorKind::Io:
        case dbf::ErrorKind::LayoutChanged: kind = ErrorKind::Io; break;
    }
    // Kinds with a number of our own keep it; the others keep the codec's.
    const int number = (kind == ErrorKind::TableMissing || kind == ErrorKind::Exists ||
                        kind == ErrorKind::ColumnMissing || kind == ErrorKind::NoCurrentRecord)
                           ? errorNumberFor(kind)
                           : e.number();
    std::string message = e.what();
    // The table is named in front only when the codec's message does not contain it already, in
    // the same case.
    if (!table.empty() && message.find(table) == std::string::npos)
        message = "Table " + std::string(table) + ": " + message;
    return DbError(kind, number, message, std::string(table), e.file());
}

std::string asText(const Value& v) { return valueText(v); }

std::int64_t asInteger(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (const auto* d = std::get_if<double>(&v)) return std::int64_t(std::llround(*d));
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        const Value n = jetVal(*s);
        if (const auto* i = std::get_if<std::int64_t>(&n)) return *i;
        // The result of jetVal is expected to be an int64 or a double; std::get throws on anything
        // else.
        return std::int64_t(std::llround(std::get<double>(n)));
    }
    return 0;
}

double asReal(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return double(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        const Value n = jetVal(*s);
        if (const auto* i = std::get_if<std::int64_t>(&n)) return double(*i);
        return std::get<double>(n);
    }
    return 0.0;
}

bool asBool(const Value& v) {
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
    if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string u = upperAscii(trimSpaces(*s));
        if (u == "T" || u == "Y" || u == "TRUE" || u == "YES") return true;
        // Other text counts by its numeric value, so unlike toField no word list decides what is
        // false.
        return asReal(v) != 0.0;
    }
    return false;
}

// Fields are compared by position, so the same fields in another order are a different layout.
// Names match in any case; type, length and decimals must be equal.
bool sameLayout(const std::vector<dbf::FieldDef>& a, const std::vector<dbf::FieldDef>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!equalsCaseBlind(a[i].name, b[i].name) || a[i].type != b[i].type || a[i].length != b[i].length ||
            a[i].decimals != b[i].decimals)
            return false;
    }
    return true;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii::upper(c);
    return out;
}

}  // namespace qm::db
