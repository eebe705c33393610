/*
 * Turns the filter controls' texts into a WHERE clause with one bound value, or into a refusal
 * naming the control to correct. `buildCondition` maps the chosen entries to SQL through the fixed
 * lists, so typed text reaches the statement only as a parameter. Dates are bound through
 * `boundDate`, contains values through `containsPattern`.
 */
#include "history/history_filter.h"

#include <cstdio>

#include "common/vbformat.h"

namespace qm::history {

// Built on the first call and kept until the program ends, so the references and the column
// pointers taken from it stay valid.
const std::vector<FieldEntry>& dateFields() {
    static const std::vector<FieldEntry> entries = {
        {"Date of Service(From)", "DOS1"},
        {"Date of Service(To)", "DOS2"},
        {"Created Date", "DATE_CREA"},
        {"Date Sent", "DATE_SENT"},
    };
    return entries;
}

const std::vector<FieldEntry>& dateSigns() {
    static const std::vector<FieldEntry> entries = {
        {"Before", "<"}, {"Equal to or Before", "<="}, {"After", ">"}, {"Equal to or After", ">="}, {"Equal", "="},
    };
    return entries;
}

const std::vector<FieldEntry>& containsFields() {
    static const std::vector<FieldEntry> entries = {
        {"CHART", "CHARTNO"},          {"Last Name", "LNAME"}, {"First Name", "FNAME"},
        {"Procedure Code", "PROCMOD"}, {"Charge", "CHARGE"},   {"Diagnosis", "DXCODE1"},
        {"Carrier", "CARRIER"},
    };
    return entries;
}

namespace {

// Exact match, letter case included: "before" doesn't find "Before". Null means the text is no
// entry, and callers must test for it before building SQL.
const char* lookUp(const std::vector<FieldEntry>& entries, const std::string& text) {
    for (const FieldEntry& e : entries)
        if (text == e.entry) return e.column;
    return nullptr;
}

// The date as the table layer compares it: 'YYYY-MM-DD', with the time when
// one was typed.
std::string boundDate(const common::DateTime& d) {
    // The longer form, such as "2024-03-05 14:07:09", takes 19 characters and the terminator. Zero
    // padding makes text order agree with date order.
    char buf[32];
    if (d.hasTime())
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), d.hour(),
                      d.minute(), d.second());
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

const char* const kNoDateField = "Please select which kind of date you are searching for.";
const char* const kNoDateSign =
    "Please select whether you are searching for a date equal to, greater than, or less than the date specified.";
const char* const kNoDate = "Please specify a date to search for.";
const char* const kNoContainsField = "Please select which field to search for the specified value.";
const char* const kNoContainsValue = "Please specify which value to search for.";

}  // namespace

std::string containsPattern(std::string_view value) {
    std::string out = "%";
    for (char c : value) {
        if (c == '*') {
            out += '%';
        } else {
            // Escapes the two LIKE wildcards and the escape character itself, so they match
            // literally. For example, 50%*A becomes %50\%%A%: the typed percent sign is escaped,
            // the star turns into a wildcard.
            if (c == '%' || c == '_' || c == '\\') out += '\\';
            out += c;
        }
    }
    out += '%';
    return out;
}

std::variant<HistoryCondition, FilterRefusal> buildCondition(const HistoryFilter& filter) {
    if (filter.kind == FilterKind::Date) {
        // Blank controls and the date are checked before any lookup, so an unknown field together
        // with an empty date is refused for the date first.
        if (filter.dateField.empty()) return FilterRefusal{FilterControl::DateField, kNoDateField};
        if (filter.dateSign.empty()) return FilterRefusal{FilterControl::DateSign, kNoDateSign};
        // An empty text and one that ParseDate can't read both end in the same refusal.
        const auto date = filter.dateValue.empty() ? std::nullopt : common::ParseDate(filter.dateValue);
        if (!date) return FilterRefusal{FilterControl::DateValue, kNoDate};
        // A typed text that is none of the entries names no column or operator.
        const char* column = lookUp(dateFields(), filter.dateField);
        if (column == nullptr) return FilterRefusal{FilterControl::DateField, kNoDateField};
        const char* sign = lookUp(dateSigns(), filter.dateSign);
        if (sign == nullptr) return FilterRefusal{FilterControl::DateSign, kNoDateSign};
        // "Date Sent" with "Equal to or After" gives "DATE_SENT >= ?", the date being the single
        // parameter.
        return HistoryCondition{std::string(column) + " " + sign + " ?", {boundDate(*date)}};
    }
    if (filter.containsField.empty()) return FilterRefusal{FilterControl::ContainsField, kNoContainsField};
    if (filter.containsValue.empty()) return FilterRefusal{FilterControl::ContainsValue, kNoContainsValue};
    const char* column = lookUp(containsFields(), filter.containsField);
    if (column == nullptr) return FilterRefusal{FilterControl::ContainsField, kNoContainsField};
    // Text columns compare case-blind; the charge is matched on its text as
    // the list shows it, with two decimals.
    const std::string subject = std::string(column) == "CHARGE" ? "Format(CHARGE, '0.00')" : std::string(column);
    // The ESCAPE character must stay the backslash that `containsPattern` writes. A charge of
    // 125.5 is compared as "125.50", so typing 125.5 finds it; typing 40 finds 40.00 and also
    // 140.00.
    return HistoryCondition{subject + " LIKE ? ESCAPE '\\'", {containsPattern(filter.containsValue)}};
}

}  // namespace qm::history
