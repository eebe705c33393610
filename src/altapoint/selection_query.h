// The query of the service lines to bill: the choices of the claim selection
// window turned into one statement over the practice's tables. The statement
// is the select list, the WHERE clause and the ORDER BY joined with nothing
// between them; every typed value is bound, never pasted into the text.
#pragma once

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/apdb/connection.h"

namespace qm::altapoint {

// The window's print options.
inline constexpr const char* kPrintPendingOnly = "Print Pending Only";
inline constexpr const char* kReprintAllUnpaid = "Reprint All Unpaid";
inline constexpr const char* kReprintAllClaims = "Reprint All Claims!";

// The seven code ranges, by From index; the To field of row i is i + 7.
enum RangeRow { Insurances = 0, Guarantors, Patients, Providers, PatientType1, PatientType2, InsuranceType };

struct SelectionCriteria {
    std::string practiceEntry;  // "ABC  -  Smith Clinic"
    std::string printOption = kPrintPendingOnly;
    bool electronicOnly = false;
    std::string lastPrintedFrom, lastPrintedTo;  // dates as typed
    std::array<std::string, 14> ranges;          // From 0..6, To 7..13
    std::string billsFrom, billsTo;              // invoice numbers as typed
    std::string billDateFrom, billDateTo;        // dates as typed
    bool institutional = false;
};

// How the range of one row becomes terms.
enum class RangeRule {
    A,  // From: "=" when From equals To, else ">="; To: "<=" whenever filled
    B,  // as A, but no "<=" when To equals From
    C,  // both: "=" when equal, else ">=" and "<="; one side alone: its own term
};
enum class ValueKind { Text, Date, WholeNumber };

struct RangeTerm {
    std::string_view column;  // as the statement names it, e.g. "ABC11.INS1_CODE"
    RangeRule rule;
    ValueKind kind;
};

// A typed value that cannot be used: an invoice that is no whole number, a
// date that is no date, a practice entry with an unusable prefix.
class SelectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SelectionQuery {
    std::string prefix;     // APPracticePrefix
    std::string select;     // APLineSelect: select list and FROM, ends with a blank
    std::string where;      // APLineWhere: begins "WHERE"
    std::string orderBy;    // APOrderBy
    db::Params params;      // bound to the '?' marks of `where`
    std::string claimType;  // "UB92" or "PROF"

    apdb::Command command() const { return {select + where + orderBy, params}; }
};

// The practice entry cut after its first blank and trimmed: "ABC  -  Smith
// Clinic" gives "ABC"; no blank gives "".
std::string PracticePrefix(std::string_view practiceEntry);

// The single comparison terms that one range adds, as (operator, value)
// pairs in order; empty values add nothing.
std::vector<std::pair<std::string, std::string>> RangeTerms(RangeRule rule, const std::string& from,
                                                           const std::string& to);

// How a statement names a column of a practice table, the table told by
// its AltaPoint 5 number ("11" bills, "12" bill lines, "16" insurers, "04"
// patients, ...) and the column by its AltaPoint 5 name ("INS1_CODE").
using ColumnNamer = std::function<std::string(std::string_view table, std::string_view column)>;

// Sets q.where to the print option's condition and the terms of the options
// and ranges, in their order, their values bound to q.params. Throws
// SelectionError naming the field for an invoice that is no whole number or
// a date that is no date.
void AppendSelectionTerms(SelectionQuery& q, const SelectionCriteria& criteria, apdb::Dialect dialect,
                          const ColumnNamer& name);

// Builds the statement. Throws SelectionError naming the field for a prefix
// that is not letters, digits and '_', an invoice that is no whole number or
// a date that is no date.
SelectionQuery BuildSelectionQuery(const SelectionCriteria& criteria, apdb::Dialect dialect);

}  // namespace qm::altapoint
