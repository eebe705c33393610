#include "fixedfile/bill_selection.h"

#include <cmath>
#include <optional>

#include "common/vbformat.h"

namespace qm::fixedfile {

namespace {

struct CodeRange {
    int from;
    int to;
    const char* column;  // on the bill table, or a column of a joined table
    const char* table;   // "" for the bill table, "04" patients, "16" insurers
    const char* key;     // the bill column that joins that table
};

// In the order the terms are added.
constexpr CodeRange kInsurances{0, 7, "INS1_CODE", "", ""};
constexpr CodeRange kGuarantors{1, 8, "INS1_GUAR", "", ""};
constexpr CodeRange kPatients{2, 9, "PATIENT", "", ""};
constexpr CodeRange kProviders{3, 10, "EMPLOYEE", "", ""};
constexpr CodeRange kType1{4, 11, "TYPE1", "04", "PATIENT"};
constexpr CodeRange kType2{5, 12, "TYPE2", "04", "PATIENT"};
constexpr CodeRange kInsType{6, 13, "INS_TYPE", "16", "INS1_CODE"};

struct Builder {
    std::string prefix;
    std::string where;
    db::Params params;

    // A term on a column of the bill table, or (for a joined table) a test
    // that the bill's key is among that table's codes meeting the term.
    void term(const CodeRange& r, const char* op, db::Value value) {
        if (*r.table == '\0')
            where += " AND " + prefix + "11." + r.column + op + "?";
        else
            where += " AND " + prefix + "11." + r.key + " IN (SELECT CODE FROM " + prefix + r.table + " WHERE " +
                     r.column + op + "?)";
        params.push_back(std::move(value));
    }
    void plain(const char* column, const char* op, db::Value value) {
        where += " AND " + prefix + "11." + column + op + "?";
        params.push_back(std::move(value));
    }
    void codes(const TovrelRanges& ranges, const CodeRange& r) {
        const std::string& from = ranges.range[static_cast<std::size_t>(r.from)];
        const std::string& to = ranges.range[static_cast<std::size_t>(r.to)];
        if (!from.empty()) term(r, from == to ? "=" : ">=", from);
        if (!to.empty()) term(r, "<=", to);
    }
};

db::Value billNumber(const std::string& text) {
    std::optional<double> number;
    try {
        number = common::NumericValue(text);
    } catch (const std::exception&) {  // beyond any number: no bill number either
    }
    if (!number || !std::isfinite(*number))
        throw RangeTextError("The Bills range holds '" + text + "', which is not a bill number.");
    if (std::floor(*number) == *number && std::fabs(*number) < 9e15) return static_cast<std::int64_t>(*number);
    return *number;
}

db::Value billDate(const std::string& text) {
    const auto date = common::ParseDate(text);
    if (!date || !date->hasDate())
        throw RangeTextError("The Bill Dates range holds '" + text + "', which is not a date.");
    return common::FormatDate(*date, "yyyymmdd");
}

}  // namespace

BillSelection BuildBillSelection(const std::string& prefix, const TovrelRanges& ranges) {
    Builder b{prefix, " WHERE " + prefix + "11.LAST_RX IS NULL", {}};
    b.codes(ranges, kInsurances);
    b.codes(ranges, kGuarantors);
    b.codes(ranges, kPatients);

    const std::string& bf = ranges.billFrom;
    const std::string& bt = ranges.billTo;
    if (!bf.empty() && !bt.empty() && bf == bt) {
        b.plain("INVOICE", "=", billNumber(bf));
    } else {
        if (!bf.empty()) b.plain("INVOICE", ">=", billNumber(bf));
        if (!bt.empty()) b.plain("INVOICE", "<=", billNumber(bt));
    }

    const std::string& df = ranges.billDateFrom;
    const std::string& dt = ranges.billDateTo;
    if (!df.empty()) b.plain("DATE", df == dt ? "=" : ">=", billDate(df));
    if (!dt.empty() && dt != df) b.plain("DATE", "<=", billDate(dt));

    b.codes(ranges, kProviders);
    b.codes(ranges, kType1);
    b.codes(ranges, kType2);
    b.codes(ranges, kInsType);
    return {"SELECT " + prefix + "11.* FROM " + prefix + "11" + b.where, std::move(b.params)};
}

}  // namespace qm::fixedfile
