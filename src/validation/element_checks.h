// The element checks: one row of the carrier's rule matrix applied to the
// segment the walk is on. They read the element the row describes, trim and
// cut it, clear an element that is never sent, remember the claim values the
// fills need, fill it or test its date or amount (by the row's Type), apply
// the element's conditional rules, test it for presence and against the
// carrier's valid values, apply the row's format rule, and end with the ICD9
// and CPT checks. Every violation is raised through RaiseValidationError with
// its two-letter code; fills and clean-ups change the value silently.
//
// The functions at the top are plain; checkElement is the entry the walk
// calls for every matrix row of the record's segment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/x12_text.h"
#include "validation/engine_context.h"

namespace qm::validation {

// The two-letter codes the rule checks put in front of the rule key.
namespace check_codes {
inline constexpr std::string_view kMissing = "M-";      // missing entry
inline constexpr std::string_view kInvalid = "V-";      // invalid entry
inline constexpr std::string_view kFormat = "F-";       // improper format
inline constexpr std::string_view kDate = "D-";         // not a valid date
inline constexpr std::string_view kFuture = "N-";       // future date
inline constexpr std::string_view kICD9 = "I-";         // ICD9 code not in the list
inline constexpr std::string_view kConditional = "C-";  // conditional rule
inline constexpr std::string_view kCrossCheck = "X-";   // diagnosis not accepted with the procedure
}  // namespace check_codes

// An element is blank when it is the empty text or "{BLANK}" (what an empty
// or absent element reads as).
bool IsBlankValue(std::string_view value);

// The number a text begins with: blanks are passed over; digits, one sign in
// front and one decimal point are read; reading stops at the first other
// character; 0 when the text begins with no number ("1,250.00" gives 1).
double LeadingNumber(std::string_view text);

// The value a valid-value or conditional row accepts: its whole text when it
// holds no "=", else the text before the first "=" without surrounding
// blanks ("11 = Office" accepts "11").
std::string AcceptedText(std::string_view valid);

// The length cut: a value that is not blank, of an element other than 0, in
// a row whose Min is neither blank nor 0, is cut to its first Size letters
// (a blank Size switches the cut off). Letters are counted as the claim
// file's encoding reads them: a UTF-8 letter counts once, and a cut never
// falls inside one.
std::string CutToSize(std::string value, long element, std::optional<double> min, std::optional<double> size,
                      common::TextEncoding encoding = common::TextEncoding::Undecided);

// Whether `value` is among the accepted texts of the valid-value rows
// (exact, case included).
bool IsAcceptedValue(const std::vector<std::string>& validValues, std::string_view value);

// ---- the steps ----

// Applies the current matrix row (ctx.rule) to the current record
// (ctx.workingText): reads the element into ctx.row (value under test and
// value as read) and runs every check of the row. A corrected value that is
// to be checked again starts the checks over from the length cut. Returns
// Continue when the walk goes on with the write-back of the row's value;
// any other result is the walk's to act on. Run-time errors (a missing
// table, a blank REQ) show the common error box for the step that failed:
// Retry runs that step again, Ignore goes on with the next, Abort ends the
// run (EndRun).
StepResult checkElement(EngineContext& ctx);

// The presence and valid-value test of a value that is not blank or whose
// usage is "R": raises "M-" for a blank value of an element without valid
// values, "V-" for a value no valid-value row accepts (a blank one
// included). The rows are read from <abbr>VALID (<abbr>UBVALD for UB92
// claims) in SEQ order.
StepResult checkValidValues(EngineContext& ctx);

}  // namespace qm::validation
