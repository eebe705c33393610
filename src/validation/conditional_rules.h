// Conditional rules between two elements of a claim. A carrier's <abbr>CONDIT
// table says, for one element, which of its values (REQ_BY) obliges a second
// element of the same claim to be filled ("{NotBlank}" / "{Not Blank}" in
// the first rule row) or to carry one of the values listed in the rows'
// Valid column. A broken rule raises "C-", shown by the conditional error
// dialog, which offers to correct either element.
//
// The functions at the top decide on rows already read; the step at the
// bottom reads the element's rule set, finds the second element in the
// claim and raises the error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "validation/engine_context.h"

namespace qm::validation {

// The two forms a rule set takes, decided by its first row alone.
enum class ConditionalForm {
    FilledElement,  // the first row's Valid is "{NotBlank}" or "{Not Blank}"
    ValueList,      // anything else: the second element must carry an accepted value
};

ConditionalForm FormOf(const std::vector<ConditionalRule>& rows);

// The first row (in the given order, which is SEQ order) whose REQ_BY
// equals the value under test, exactly; nullopt when none does (a blank
// REQ_BY never equals).
std::optional<std::size_t> FindTriggerRow(const std::vector<ConditionalRule>& rows, std::string_view valueUnderTest);

// What the rule set says about the second element's value, once a row has
// brought it into force:
//   filled-element form: broken when the second value is "" or "{BLANK}";
//       the current row is then the first;
//   value-list form: kept when the second value equals the accepted text of
//       any row whose Valid holds a value (exact, the second value not
//       trimmed; a "{NotBlank}" in a later row is an ordinary text); broken
//       otherwise, with the last row current.
struct ConditionalVerdict {
    bool broken = false;
    std::size_t currentRow = 0;
};
ConditionalVerdict JudgeSecondValue(const std::vector<ConditionalRule>& rows, std::string_view secondValue);

// ---- the step of the element checks ----

// Applies the element's rule set (rows of <abbr>CONDIT whose SEGINDEX1,
// ELEMENT1, SUBEL1 are the rule's SEGINDEX, ELEMENT, SUBELEMENT, in SEQ
// order; left in ctx.row.condit) to the value under test. The second element
// is read from RAWDATA of the claim's first segment with SEGINDEX2 (excluded
// segments included); a claim without that segment raises nothing. When the
// user has already given a correction for that very element in this rule
// row (a pending second value), the correction is what is judged, so a
// re-check does not raise the corrected error again. Raises "C-" with
// ctx.row.secondValue and the current rule row set.
StepResult checkConditionalRules(EngineContext& ctx);

}  // namespace qm::validation
