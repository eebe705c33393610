/*
 * Turns the typed choices of a claim selection into one SQL statement with bound values.
 * BuildSelectionQuery checks the table prefix, has AppendSelectionTerms write the WHERE clause,
 * then adds the select list, joins and order. Each range passes through RangeTerms, which picks
 * the operators, and boundValue, which converts the typed text or throws SelectionError. Column
 * names come from a ColumnNamer, so the same terms can serve tables that are named another way.
 */
#include "altapoint/selection_query.h"

#include <charconv>
#include <cstdint>

#include "common/date_time.h"
#include "common/table_prefix.h"
#include "common/vbformat.h"

namespace qm::altapoint {

namespace {

// How the dialect spells what the practice's own SQL wrote in Jet's words.
struct Spelling {
    const char* flagTrue;   // Jet's -1
    const char* flagFalse;  // 0
    const char* concat;     // Jet's '+' on text (null when a side is null)
};

// The flags are pasted into the text as literals, so they must suit the dialect: true is TRUE for
// PostgreSQL and 1 otherwise.
Spelling spellingOf(apdb::Dialect dialect) {
    if (dialect == apdb::Dialect::PostgreSql)
        return {"TRUE", "FALSE", " || "};
    return {"1", "0", " || "};
}

// The filter rows in the order they join the WHERE clause (the electronic
// payer ID term stands second, between the first two).
struct FieldRange {
    RangeTerm term;
    const char* label;  // names the field in a message
};

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

db::Value boundValue(ValueKind kind, const std::string& text, const char* label) {
    switch (kind) {
    case ValueKind::Text:
        return text;
    case ValueKind::Date: {
        const auto date = common::ParseDate(text);
        if (!date || !date->hasDate())
            throw SelectionError("\"" + text + "\" in " + label + " is not a date.");
        return common::FormatDate(*date, "yyyy-mm-dd");
    }
    case ValueKind::WholeNumber: {
        const std::string number = trimmed(text);
        std::int64_t value = 0;
        const char* begin = number.data();
        const char* end = begin + number.size();
        // from_chars accepts a leading '-' but not a '+', so the plus is stepped over: "+120"
        // gives 120.
        if (!number.empty() && *begin == '+')
            ++begin;
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        // The ptr test refuses trailing characters, as in "12a", where parsing stops after 12; ec
        // covers text without digits and numbers too large for 64 bits.
        if (number.empty() || ec != std::errc() || ptr != end)
            throw SelectionError("\"" + text + "\" in " + label + " is not a whole number.");
        return value;
    }
    }
    return text;
}

void addRange(SelectionQuery& q, const RangeTerm& term, const char* label, const std::string& from,
              const std::string& to) {
    for (const auto& [op, value] : RangeTerms(term.rule, from, to)) {
        // Each '?' is written together with its value, since the two are matched by position. From
        // 10 to 20 under rule A adds " AND col>=?" with 10, then " AND col<=?" with 20.
        q.where += " AND " + std::string(term.column) + op + "?";
        q.params.push_back(boundValue(term.kind, value, label));
    }
}

}  // namespace

std::string PracticePrefix(std::string_view practiceEntry) {
    // An entry that starts with a blank is cut to that one blank and gives an empty prefix.
    const auto blank = practiceEntry.find(' ');
    if (blank == std::string_view::npos)
        return {};
    return trimmed(practiceEntry.substr(0, blank + 1));
}

// With From and To both 100, rule A gives "=" and "<=", while B and C give "=" alone. With one
// side empty the three rules agree: ">=" for From, "<=" for To. Equality is tested on the text as
// typed, so "7" and "07" count as different and give ">=" and "<=".
std::vector<std::pair<std::string, std::string>> RangeTerms(RangeRule rule, const std::string& from,
                                                           const std::string& to) {
    std::vector<std::pair<std::string, std::string>> terms;
    switch (rule) {
    case RangeRule::A:
        if (!from.empty())
            terms.emplace_back(from == to ? "=" : ">=", from);
        if (!to.empty())
            terms.emplace_back("<=", to);
        break;
    case RangeRule::B:
        if (!from.empty())
            terms.emplace_back(from == to ? "=" : ">=", from);
        if (!to.empty() && to != from)
            terms.emplace_back("<=", to);
        break;
    case RangeRule::C:
        if (!from.empty() && !to.empty()) {
            if (from == to) {
                terms.emplace_back("=", from);
            } else {
                terms.emplace_back(">=", from);
                terms.emplace_back("<=", to);
            }
        } else if (!from.empty()) {
            terms.emplace_back(">=", from);
        } else if (!to.empty()) {
            terms.emplace_back("<=", to);
        }
        break;
    }
    return terms;
}

// Assigns q.where, so it has to run before anything else is added to the clause; q.params is only
// appended to and should start empty.
void AppendSelectionTerms(SelectionQuery& q, const SelectionCriteria& c, apdb::Dialect dialect,
                          const ColumnNamer& N) {
    const Spelling s = spellingOf(dialect);
    const std::string T = s.flagTrue, F = s.flagFalse;

    // The parentheses around the OR make the later AND terms apply to both ways of being pending.
    // The Is Null tests admit lines whose flag was never filled, because comparing null with a
    // value is not true in SQL.
    if (c.printOption == kPrintPendingOnly)
        q.where = "WHERE (" + N("11", "INS1_STAT") + "='P' OR " + N("11", "INS1_RESUB") + "=" + T + ") AND " +
                  N("12", "CODE_TYPE") + "='CH' AND (" + N("12", "BILL_PAT") + "=" + F + " OR " +
                  N("12", "BILL_PAT") + " Is Null) AND (" + N("12", "BILL_NEVER") + "=" + F + " OR " +
                  N("12", "BILL_NEVER") + " IS Null)";
    else if (c.printOption == kReprintAllUnpaid)
        q.where = "WHERE " + N("11", "INS1_PAID") + "=" + F + " AND " + N("12", "CODE_TYPE") + "='CH' AND " +
                  N("12", "BILL_PAT") + "<>" + T + " AND (" + N("12", "BILL_NEVER") + "=" + F + " OR " +
                  N("12", "BILL_NEVER") + " is Null)";
    else
        q.where = "WHERE " + N("12", "CODE_TYPE") + "='CH' AND " + N("12", "BILL_PAT") + "<>" + T + " AND (" +
                  N("12", "BILL_NEVER") + " IS NULL OR " + N("12", "BILL_NEVER") + "=" + F + ")";

    using R = RangeRule;
    using K = ValueKind;
    const auto& r = c.ranges;
    const auto add = [&](std::string_view table, std::string_view column, R rule, K kind, const char* label,
                         const std::string& from, const std::string& to) {
        // RangeTerm holds only a view of the column name, so this string must live until addRange
        // returns.
        const std::string name = N(table, column);
        addRange(q, {name, rule, kind}, label, from, to);
    };
    add("11", "INS1_DATE", R::A, K::Date, "\"Dates Last Printed\"", c.lastPrintedFrom, c.lastPrintedTo);
    // With an outer-joined insurer table, an absent row gives null here, and null<>'' is not true,
    // so bills without an insurer row drop out too.
    if (c.electronicOnly)
        q.where += " AND " + N("16", "ZUZ_ID1") + "<>''";
    // From and To of a row lie seven apart: Insurances reads ranges 0 and 7, InsuranceType reads 6
    // and 13.
    add("11", "INS1_CODE", R::A, K::Text, "\"Insurances From:\"", r[Insurances], r[Insurances + 7]);
    add("11", "INS1_GUAR", R::A, K::Text, "\"Guarantors From:\"", r[Guarantors], r[Guarantors + 7]);
    add("11", "PATIENT", R::A, K::Text, "\"Patients From:\"", r[Patients], r[Patients + 7]);
    add("11", "INVOICE", R::C, K::WholeNumber, "\"Bills From:\"", c.billsFrom, c.billsTo);
    add("11", "DATE", R::B, K::Date, "\"Bill Dates From:\"", c.billDateFrom, c.billDateTo);
    add("11", "EMPLOYEE", R::A, K::Text, "\"Providers From:\"", r[Providers], r[Providers + 7]);
    add("04", "TYPE1", R::A, K::Text, "\"Patient Type 1 From:\"", r[PatientType1], r[PatientType1 + 7]);
    add("04", "TYPE2", R::A, K::Text, "\"Patient Type 2 From:\"", r[PatientType2], r[PatientType2 + 7]);
    add("16", "INS_TYPE", R::A, K::Text, "\"Insurance Type From:\"", r[InsuranceType], r[InsuranceType + 7]);
}

SelectionQuery BuildSelectionQuery(const SelectionCriteria& c, apdb::Dialect dialect) {
    SelectionQuery q;
    q.prefix = PracticePrefix(c.practiceEntry);
    // The prefix is pasted into table names, which cannot be bound as values, so it is checked
    // before any of them is built.
    if (!common::IsUsableTablePrefix(q.prefix))
        throw SelectionError("The practice's table prefix \"" + q.prefix +
                             "\" may hold only letters, digits and '_'.");
    const std::string& P = q.prefix;
    const Spelling s = spellingOf(dialect);
    // For prefix "ABC" the namer turns "11" and "INS1_CODE" into ABC11.INS1_CODE.
    AppendSelectionTerms(q, c, dialect, [&](std::string_view table, std::string_view column) {
        return P + std::string(table) + "." + std::string(column);
    });

    q.select = "SELECT RCVIDS.CARRIER_NA, " + P + "12.PATIENT AS CHART, " + P + "04.FULLNAME, " + P +
               "04.FIRSTNAME, " + P + "04.MIDDLE, " + P + "04.LASTNAME, " + P + "12.INVOICE, " + P + "12.CODE, " +
               P + "12.MOD1, " + P + "12.EXTENDED AS LINE_CHG, " + P + "12.DATE, " + P + "12.END_DATE, " + P +
               "11.CHARGES, " + P + "11.INS1_TYPE, RCVIDS.CARABBR, " + P + "03.PROV_ID, " + P +
               "12.CLIENT AS SBR_CODE, " + P + "16.ZUZ_ID1, " + P + "11.EMPLOYEE AS PRV_CODE, " + P +
               "02.LICENSE" + s.concat + P + "03.PROV_ID AS PRVUNQID";
    // A line needs its bill row. The other tables are outer-joined, so a line that lacks an
    // insurer, provider or patient row still comes through, with nulls. The text must end with a
    // blank because WHERE follows directly.
    q.select += " FROM " + P + "12 INNER JOIN " + P + "11 ON " + P + "12.INVOICE = " + P + "11.INVOICE LEFT JOIN " +
                P + "16 ON " + P + "11.INS1_CODE = " + P + "16.CODE LEFT JOIN RCVIDS ON " + P +
                "16.ZUZ_ID1 = RCVIDS.DESTID LEFT JOIN " + P + "03 ON " + P + "11.EMPLOYEE = " + P +
                "03.PROV_CODE AND " + P + "11.INS1_CODE = " + P + "03.INS_CODE LEFT JOIN " + P + "04 ON " + P +
                "11.PATIENT = " + P + "04.CODE  LEFT JOIN " + P + "02 ON " + P + "12.EMPLOYEE = " + P +
                "02.EMPLOYEE ";
    // The leading blank parts this from the WHERE clause, which ends without one.
    q.orderBy = " ORDER BY RCVIDS.CARABBR, " + P + "11.PATIENT, " + P + "11.INVOICE;";
    q.claimType = c.institutional ? "UB92" : "PROF";
    return q;
}

}  // namespace qm::altapoint
