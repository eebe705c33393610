// The history lookup's and the purge's one condition on the HISTORY table:
// a date comparison or a "contains" test, chosen from fixed lists.
//
// The column and the comparison come only from the lists below; a typed text
// that is no entry is refused. The date is read by ParseDate and bound; the
// contains value is bound as a case-blind pattern in which "*" stands for any
// text and every other character (including "%" and "_") is plain. Charge is
// matched on its text as the list shows it ("40", "125.5").
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/value.h"

namespace qm::history {

struct FieldEntry {
    const char* entry;   // the combo box's text
    const char* column;  // the HISTORY column
};

// The combo boxes' entries, in their order.
const std::vector<FieldEntry>& dateFields();      // "Date of Service(From)" DOS1 ...
const std::vector<FieldEntry>& dateSigns();       // "Before" "<" ... (column holds the operator)
const std::vector<FieldEntry>& containsFields();  // "CHART" CHARTNO ...

enum class FilterKind { Date, Contains };

// What the filter controls hold.
struct HistoryFilter {
    FilterKind kind = FilterKind::Date;
    std::string dateField, dateSign, dateValue;
    std::string containsField, containsValue;
};

// The control a refusal puts the focus on.
enum class FilterControl { DateField, DateSign, DateValue, ContainsField, ContainsValue };

struct FilterRefusal {
    FilterControl focus;
    std::string message;
};

// A WHERE clause over HISTORY (without the word WHERE) and its bound values.
struct HistoryCondition {
    std::string where;
    db::Params params;
};

inline constexpr const char* kRefusalTitle = "Cannot process this request";

// Checks the filter in the order the windows show their refusals and builds
// the condition.
std::variant<HistoryCondition, FilterRefusal> buildCondition(const HistoryFilter& filter);

// The LIKE pattern of a contains value ("*" any text; "%", "_" and "\"
// escaped with "\").
std::string containsPattern(std::string_view value);

}  // namespace qm::history
