// The rules that test or reshape the written form of an element value: the
// date rule of matrix rows with Type "D8" (X12 dates and date ranges, and a
// slashed date rewritten as CCYYMMDD), the amount rule of rows with Type
// "AM" (no zero amount), and the format rule of rows with an empty Type,
// whose Format either names a clean-up or gives a character pattern.
//
// The functions at the top are plain: they take the value and the rule's
// columns and say what became of the value and which error code, if any,
// the check raises. The steps at the bottom apply them to the row being
// checked and raise the error through the engine.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "validation/engine_context.h"

namespace qm::validation {

// Whether the carrier's effective dates DATE1, DATE2, Date3, Date4, Date5
// have been reached; index 1 is date 1, index 5 date 5 (index 0 unused), as
// EngineContext::DateReached holds them.
using DatesReached = std::array<bool, 6>;

// The error code a rule leaves for the raise step, or "" for none.
struct RuleVerdict {
    std::string value;  // the value after the rule (clean-ups and date rewriting change it)
    std::string code;   // "D-", "N-", "F-" or ""
    bool raised() const { return !code.empty(); }
};

// A date written CCYYMMDD as an eight-character text. `today` is in the same
// form; the check tests it against the calendar first, then against today.
bool IsValidX12Date(std::string_view eight);
// Today (the computer's date) written CCYYMMDD.
std::string TodayCCYYMMDD();
std::string CCYYMMDD(const common::DateTime& day);

// The date rule, by the value's length:
//   8  one date: not a calendar date "D-", after today "N-";
//   16 two dates with nothing between, 17 two dates with one separator
//      character between (not examined): first not a date "D-", first after
//      today "N-", second not a date "D-", second after today "N-", second
//      before first "D-";
//   10 a date text (MM/DD/CCYY): rewritten CCYYMMDD, no further test; a text
//      that is no date "F-";
//   any other length, the blank values "" and "{BLANK}" included: "F-".
// At most one code per value.
RuleVerdict CheckX12DateRule(std::string_view value, std::string_view today);

// The amount rule: "F-" for exactly "0", "0.00" or ".00"; "" otherwise.
std::string CheckAmountRule(std::string_view value);

// The format rule by Format code (exact, case included; the first that
// applies):
//   "RNNC"  only the digits remain;
//   "RNANC" upper-cased, only A-Z and 0-9 remain;
//   first character "A", "N" or "X": a pattern the value must match in
//           length and character by character ("A" letter, "N" digit, "X"
//           letter or digit, anything else accepts any character), "F-"
//           at the first failure;
//   "UN"    trailing zeros after a decimal point dropped, then a trailing
//           decimal point;
//   "RJ"    only the last `size` characters remain (a missing size is an
//           error of the rule row: std::invalid_argument);
//   anything else: the value unchanged.
RuleVerdict ApplyFormatRule(std::string_view value, std::string_view format, std::optional<long long> size);

// True when `value` matches the character pattern (same length, each
// position accepted).
bool MatchesPattern(std::string_view value, std::string_view pattern);

// Dated format codes: Type "F1".."F5" whose effective date has not been
// reached gives the Type itself; every other case the empty text.
std::string ResolveDatedFormat(std::string_view type, const DatesReached& reached);

// ---- the steps of the element checks ----

// Type "D8": the date rule on the value under test against today's date; a
// slashed date becomes CCYYMMDD. Raises "D-", "N-" or "F-".
StepResult checkDateRule(EngineContext& ctx);
// Type "AM": raises "F-" for a zero amount.
StepResult checkAmountRule(EngineContext& ctx);
// The format rule of a row whose Type is empty: the rule's Format applied to
// the value under test (clean-ups change it, a pattern raises "F-"). The
// caller decides whether the rule applies (a value that is not blank, a
// Format, no Type).
StepResult checkFormatRule(EngineContext& ctx);

}  // namespace qm::validation
