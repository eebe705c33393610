/*
 * Checks and normalizes what the user entered, along two separate paths. For a list value,
 * matchesValidValue compares the text with the entries and acceptedListValue reduces it to its
 * code. For a typed value, acceptTypedValue goes by the field type and returns either a value or a
 * message, never both. Nothing is stored and no box is shown here; the caller does both.
 */
#include "errordialogs/correction_acceptance.h"

#include "common/routines.h"
#include "common/vbformat.h"
#include "errordialogs/trim_blanks.h"
#include "validation/element_checks.h"

namespace qm::errordialogs {

namespace {

// A date as the texts ask for it (CCYYMMDD, e.g. 20261204), or any form
// the runtime reads as a date (1/5/2026, Jan 5, 2026).
std::optional<common::DateTime> typedDate(std::string_view text) {
    // Eight digits are read only as CCYYMMDD; if that fails, ParseDate is not tried.
    if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos) {
        const common::DateTime date = common::DateFromString(text);
        if (!date.hasDate()) return std::nullopt;
        return date;
    }
    // A result without a calendar day, such as a time alone, is refused.
    std::optional<common::DateTime> date = common::ParseDate(text);
    if (!date || !date->hasDate())
        return std::nullopt;
    return date;
}

}  // namespace

std::string validValueCode(std::string_view entry) {
    // Without "=" find gives npos and substr keeps the whole entry; "A=B=C" gives "A".
    return std::string(trimBlanks(entry.substr(0, entry.find('='))));
}

std::string acceptedListValue(std::string_view text) {
    // The same reading the engine gives a valid-value entry.
    return validation::AcceptedText(text);
}

bool matchesValidValue(std::string_view text, const std::vector<std::string>& entries) {
    // For the entry "11 = Office", both "11" and "11 = Office" match, but "11=Office" does not,
    // since a text holding "=" must equal the whole entry.
    const bool whole = text.find('=') != std::string_view::npos;
    for (const std::string& entry : entries) {
        if (whole ? text == entry : text == validValueCode(entry))
            return true;
    }
    return false;
}

std::string reenterQuestion() {
    return "The value you selected is still not one of the Valid Values on the list. Would you like to "
           "re-enter this value?\r\nYes: Re-enter this value\r\nNo: Accept the Value I just entered";
}

const char* dateMessageText(DateMessage message) {
    switch (message) {
    case DateMessage::NotADate:
        return "The missing information we are seeking is a date field. We have detected that the value you "
               "entered is not a valid date. Please Enter a valid date.";
    case DateMessage::SecondDateNotValid:
        return "The missing information we are seeking is a date field. We have detected that the value you "
               "entered for the SECOND DATE is not a valid date. Please Enter a valid date.";
    }
    return "";
}

bool isTypedDate(std::string_view text) { return typedDate(text).has_value(); }

TypedValue acceptTypedValue(std::string_view text, std::string_view fieldType) {
    if (fieldType == "D8" || fieldType == "D") {
        const std::size_t dash = text.find('-');
        // The length keeps a single dashed date out: "2026-01-05" has 10 characters, while
        // "20260105-20260110" has 17 and becomes "2026010520260110".
        if (text.size() > 13 && dash != std::string_view::npos) {
            const std::string_view first = text.substr(0, dash);
            const std::string_view second = text.substr(dash + 1);
            const auto from = typedDate(first);
            if (!from)
                return {std::nullopt, DateMessage::NotADate};
            const auto to = typedDate(second);
            // For CCYYMMDD texts, character order is date order; equal dates pass.
            if (!to || first > second)
                return {std::nullopt, DateMessage::SecondDateNotValid};
            return {common::FormatDate(*from, "yyyymmdd") + common::FormatDate(*to, "yyyymmdd"), std::nullopt};
        }
        const auto date = typedDate(text);
        if (!date)
            return {std::nullopt, DateMessage::NotADate};
        return {common::FormatDate(*date, "yyyymmdd"), std::nullopt};
    }
    // No ranges here: "20261204" becomes "261204".
    if (fieldType == "D6") {
        const auto date = typedDate(text);
        if (!date)
            return {std::nullopt, DateMessage::NotADate};
        return {common::FormatDate(*date, "yymmdd"), std::nullopt};
    }
    return {std::string(text), std::nullopt};
}

}  // namespace qm::errordialogs
