// How the plain error dialog's OK action turns what the user entered into the
// corrected value: a value for an invalid entry is compared with the list of
// valid values, and a value for a date field must be a date, which is then
// written the way X12 writes dates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::errordialogs {

// ---- values from the list of valid values ----

// The code of a list entry: the part before its first "=", blanks trimmed
// ("11 = Office" gives "11"); an entry without "=" is its own code, trimmed.
std::string validValueCode(std::string_view entry);

// The value a text stands for once accepted: the part before its first "=",
// blanks trimmed, when it holds "="; otherwise the text unchanged.
std::string acceptedListValue(std::string_view text);

// Compares the combo box's text with the list, exactly (case and blanks
// count), from the first entry on: a text holding "=" with the whole entries,
// any other text with their codes. True on a match; the value is then
// acceptedListValue(text).
bool matchesValidValue(std::string_view text, const std::vector<std::string>& entries);

inline constexpr const char* kReenterTitle = "Re-enter Valid Value?";
// The question asked when the text matches no entry (Yes: re-enter, No:
// accept the text as it is).
std::string reenterQuestion();

// ---- typed values ----

enum class DateMessage {
    NotADate,            // the value (or the first date of a range) is no date
    SecondDateNotValid,  // a range's second date is no date, or comes before the first
};

inline constexpr const char* kDateMessageTitle = "Please Enter a Date...";
const char* dateMessageText(DateMessage message);

// The result of a typed value: the value to return, or the message to show
// (the dialog then stays open).
struct TypedValue {
    std::optional<std::string> value;
    std::optional<DateMessage> message;
};

// By the field's type (slot 10 of the descriptor):
//   "D8", "D"  a date gives CCYYMMDD; a text longer than 13 characters that
//              holds "-" is a range, both dates given as one 16-digit value
//              (the first part may not be greater than the second, compared
//              as texts);
//   "D6"       a date gives YYMMDD;
//   any other  the text unchanged.
TypedValue acceptTypedValue(std::string_view text, std::string_view fieldType);

// A date as the user may type it: what the date parser accepts in the United
// States forms, with a calendar day (a time alone is not a date, nor are
// eight digits in a row).
bool isTypedDate(std::string_view text);

}  // namespace qm::errordialogs
