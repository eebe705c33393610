/*
 * Copies live rows between tables of different layout by turning each value into the kind its
 * target field takes. copyRowsByName first pairs the columns, then for each row reads it, converts
 * it, encodes it and appends the encoded bytes. Trouble with a single value is counted in the
 * report and costs only that value, whether it arises in reading, converting or encoding. Other
 * errors are rethrown and end the copy.
 */
#include "common/tables/row_copy.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/ascii.h"

namespace qm::common::tables {
namespace {

using dbf::FieldDef;
using dbf::FieldType;
using dbf::Value;

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Fifteen significant digits hide the binary rounding of a double: 0.1 gives "0.1", where
// seventeen would give "0.10000000000000001".
std::string numberText(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// A text that is wholly a number, as an Integer or a Real value.
std::optional<Value> parseNumber(std::string_view s) {
    s = trimmed(s);
    if (s.empty()) return std::nullopt;
    // from_chars takes a leading minus but no plus, so "+12" is read as "12".
    std::string_view digits = s.front() == '+' ? s.substr(1) : s;
    std::int64_t i = 0;
    auto [ip, iec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
    if (iec == std::errc() && ip == digits.data() + digits.size()) return Value{i};
    // Reached by text such as "12.50", where the integer parse stops at the point, and by whole
    // numbers too large for 64 bits. Infinity and NaN are refused.
    double d = 0;
    auto [dp, dec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (dec == std::errc() && dp == digits.data() + digits.size() && std::isfinite(d)) return Value{d};
    return std::nullopt;
}

// Letter case and outer blanks do not matter, so " yes " is true. Other text, including empty
// text, gives no value.
std::optional<bool> parseLogical(std::string_view s) {
    s = trimmed(s);
    std::string up;
    for (char c : s) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (up == "T" || up == "Y" || up == "TRUE" || up == "YES" || up == "-1" || up == "1") return true;
    if (up == "F" || up == "N" || up == "FALSE" || up == "NO" || up == "0") return false;
    return std::nullopt;
}

// The value to store, with flags that tell copyRowsByName which counter of the report to raise.
struct Converted {
    Value value;
    bool cut = false;
    bool dropped = false;
};

Converted dropped() { return {Value{}, false, true}; }

Converted toText(const Value& v, const FieldDef& f) {
    std::string s;
    if (auto p = std::get_if<std::string>(&v)) s = *p;
    else if (auto i = std::get_if<std::int64_t>(&v)) s = std::to_string(*i);
    else if (auto d = std::get_if<double>(&v)) s = numberText(*d);
    else if (auto b = std::get_if<bool>(&v)) s = *b ? "-1" : "0";  // the engine's True and False
    // Only Character fields have a width to cut to: "ABCDEFG" for a field of length 5 becomes
    // "ABCDE" and is marked cut. Memo text passes whole.
    if (f.type == FieldType::Character && static_cast<int>(s.size()) > f.length) {
        s.resize(static_cast<std::size_t>(f.length));
        return {Value{std::move(s)}, true, false};
    }
    return {Value{std::move(s)}};
}

Converted toNumber(const Value& v, const FieldDef& f) {
    Value n;
    if (auto p = std::get_if<std::string>(&v)) {
        auto parsed = parseNumber(*p);
        if (!parsed) return dropped();
        n = *parsed;
    } else if (auto b = std::get_if<bool>(&v)) {
        // True becomes -1, the same form toText writes and parseLogical reads back as true.
        n = std::int64_t{*b ? -1 : 0};
    } else {
        n = v;
    }
    if (f.decimals == 0) {
        if (auto d = std::get_if<double>(&n)) {
            // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
            const double r = std::nearbyint(*d);  // halves to the even neighbour
            // The limit lies just below the largest 64-bit integer, about 9.223e18, so the cast
            // below is always defined. Writing the test as a negation also catches NaN, for which
            // every comparison is false.
            if (!(std::fabs(r) < 9.2e18)) return dropped();
            n = static_cast<std::int64_t>(r);
        }
    }
    return {std::move(n)};
}

// Any number but zero counts as true, so both 1 and -1 do; text must be one of the words
// parseLogical knows.
Converted toLogical(const Value& v) {
    if (auto b = std::get_if<bool>(&v)) return {Value{*b}};
    if (auto i = std::get_if<std::int64_t>(&v)) return {Value{*i != 0}};
    if (auto d = std::get_if<double>(&v)) return {Value{*d != 0}};
    if (auto p = std::get_if<std::string>(&v)) {
        if (auto b = parseLogical(*p)) return {Value{*b}};
    }
    return dropped();
}

// Text that is no date still passes here; if encoding refuses it, copyRowsByName empties it and
// counts it as dropped.
Converted toDate(const Value& v) {
    // Dates travel as "YYYYMMDD" text; the field checks the rest.
    if (auto p = std::get_if<std::string>(&v)) return {Value{std::string(trimmed(*p))}};
    return dropped();
}

Converted convert(const Value& v, const FieldDef& f) {
    // An empty source value stays empty and is not counted as dropped, since nothing is lost.
    if (dbf::isNull(v)) return {Value{}};
    switch (f.type) {
        case FieldType::Character:
        case FieldType::Memo:
            return toText(v, f);
        case FieldType::Numeric:
        case FieldType::Float:
            return toNumber(v, f);
        case FieldType::Logical:
            return toLogical(v);
        case FieldType::Date:
            return toDate(v);
    }
    return dropped();
}

// Separates a refusal that concerns one value, which the copy can recover from, from failures that
// must stop it.
bool isValueError(const dbf::DbfError& e) {
    return e.kind() == dbf::ErrorKind::ValueTooWide || e.kind() == dbf::ErrorKind::BadValue;
}

// One source row; a field whose stored bytes cannot be read comes back empty.
std::vector<Value> readRow(const dbf::Table& source, std::uint32_t recno, std::size_t& unreadable) {
    try {
        return source.getRecord(recno);
    } catch (const dbf::DbfError& e) {
        if (e.kind() != dbf::ErrorKind::BadValue && e.kind() != dbf::ErrorKind::Corrupt) throw;
    }
    // The read of the whole row failed, so each field is read by itself and one bad field does not
    // cost the others.
    std::vector<Value> row(source.fields().size());
    for (std::size_t f = 0; f < row.size(); ++f) {
        try {
            row[f] = source.get(recno, static_cast<int>(f));
        } catch (const dbf::DbfError& e) {
            if (e.kind() != dbf::ErrorKind::BadValue && e.kind() != dbf::ErrorKind::Corrupt) throw;
            ++unreadable;
        }
    }
    return row;
}

}  // namespace

CopyReport copyRowsByName(const dbf::Table& source, dbf::Table& target) {
    CopyReport report;
    const auto& from = source.fields();
    const auto& to = target.fields();

    // For each target column, the source column that feeds it (-1: none).
    std::vector<int> feed(to.size(), -1);
    // The first source column of a matching name wins.
    for (std::size_t t = 0; t < to.size(); ++t)
        for (std::size_t s = 0; s < from.size(); ++s)
            if (ascii::equalsCaseBlind(to[t].name, from[s].name)) {
                feed[t] = static_cast<int>(s);
                break;
            }
    for (const auto& f : from) {
        bool used = false;
        for (const auto& g : to) used = used || ascii::equalsCaseBlind(f.name, g.name);
        if (!used) report.columnsLeftBehind.push_back(f.name);
    }

    dbf::Table::Appender out(target);
    const std::uint32_t count = source.recordCount();
    for (std::uint32_t r = 0; r < count; ++r) {
        // Deleted rows are not carried over and do not count in report.rows.
        if (source.isDeleted(r)) continue;
        const std::vector<Value> row = readRow(source, r, report.valuesDropped);

        std::vector<Value> values(to.size());
        for (std::size_t t = 0; t < to.size(); ++t) {
            if (feed[t] < 0) continue;
            Converted c = convert(row[static_cast<std::size_t>(feed[t])], to[t]);
            values[t] = std::move(c.value);
            report.valuesCut += c.cut ? 1 : 0;
            report.valuesDropped += c.dropped ? 1 : 0;
        }

        std::string image;
        try {
            // The whole row is tried first; the search field by field runs only when a value is
            // refused.
            image = target.encodeRecord(values);
        } catch (const dbf::DbfError& e) {
            if (!isValueError(e)) throw;
            // Find the values the fields refuse and leave them empty.
            for (std::size_t t = 0; t < to.size(); ++t) {
                if (dbf::isNull(values[t])) continue;
                // The probe row holds this one value and nothing else, so a refusal can only be
                // due to it.
                std::vector<Value> probe(to.size());
                probe[t] = values[t];
                try {
                    target.encodeRecord(probe);
                } catch (const dbf::DbfError& pe) {
                    if (!isValueError(pe)) throw;
                    values[t] = Value{};
                    ++report.valuesDropped;
                }
            }
            // Encoded again without the refused values; an error now goes to the caller.
            image = target.encodeRecord(values);
        }
        out.appendRaw(image);
        ++report.rows;
    }
    // Rows the appender still holds are written before the counts are returned, so a failed write
    // reaches the caller as an exception.
    out.flush();
    return report;
}

}  // namespace qm::common::tables
