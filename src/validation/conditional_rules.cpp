#include "validation/conditional_rules.h"

#include <string>

#include "common/routines.h"
#include "common/x12_codec.h"
#include "platform/numbered_error.h"
#include "validation/carrier_rule_tables.h"
#include "validation/element_checks.h"

namespace qm::validation {

namespace {

constexpr std::string_view kNotBlank1 = "{NotBlank}";
constexpr std::string_view kNotBlank2 = "{Not Blank}";

// "Invalid use of Null": an address column of the rule that brings the rule
// into force is blank.
constexpr int kInvalidUseOfNull = 94;
// "Overflow": an element number beyond the 16-bit range.
constexpr int kOverflow = 6;

}  // namespace

ConditionalForm FormOf(const std::vector<ConditionalRule>& rows) {
    if (!rows.empty() && rows.front().Valid &&
        (*rows.front().Valid == kNotBlank1 || *rows.front().Valid == kNotBlank2))
        return ConditionalForm::FilledElement;
    return ConditionalForm::ValueList;
}

std::optional<std::size_t> FindTriggerRow(const std::vector<ConditionalRule>& rows, std::string_view valueUnderTest) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].REQ_BY && *rows[i].REQ_BY == valueUnderTest) return i;
    return std::nullopt;
}

ConditionalVerdict JudgeSecondValue(const std::vector<ConditionalRule>& rows, std::string_view secondValue) {
    if (rows.empty()) return {};
    if (FormOf(rows) == ConditionalForm::FilledElement) return {IsBlankValue(secondValue), 0};
    for (const auto& row : rows) {
        if (!row.Valid || row.Valid->empty()) continue;
        if (AcceptedText(*row.Valid) == secondValue) return {false, rows.size() - 1};
    }
    return {true, rows.size() - 1};
}

StepResult checkConditionalRules(EngineContext& ctx) {
    const MatrixRow& rule = ctx.rule;
    ConditionalRuleSet& set = ctx.row.condit;
    set = ConditionalRuleSet{};
    if (rule.addressNull) throw NumberedError(3075, "Syntax error (missing operator) in query expression.");

    // The element's rule set, in SEQ order; which address columns were blank.
    const ConditionalRows& read = ctx.ruleConditionalRules();
    if (read.rows.empty()) return StepResult::Continue;
    set.rows = read.rows;
    const std::vector<bool>& blankAddress = read.blankAddress;

    const auto trigger = FindTriggerRow(set.rows, ctx.row.valueUnderTest);
    if (!trigger) return StepResult::Continue;
    set.current = *trigger;
    const ConditionalRule& by = set.rows[*trigger];
    if (blankAddress[*trigger]) throw NumberedError(kInvalidUseOfNull, "Invalid use of Null");
    if (by.ELEMENT2 < -32768 || by.ELEMENT2 > 32767 || by.SUBEL2 < -32768 || by.SUBEL2 > 32767)
        throw NumberedError(kOverflow, "Overflow");

    // The second element: in the claim's first segment of its number.
    const auto segment = ctx.findClaimSegment(by.SEGINDEX2, ctx.record().CLAIM);
    if (!segment) return StepResult::Continue;
    std::string second = intake::GetFieldValue(ctx.shared, static_cast<int>(by.ELEMENT2),
                                               static_cast<int>(by.SUBEL2), segment->rawData, false);
    // A correction of this very element given earlier in this rule row
    // (entry two of the dialog) is put only when the row's checks end; judge
    // it, as the put will write it, rather than the text it replaces.
    if (const auto* put = ctx.row.pendingFor(by.SEGINDEX2, by.ELEMENT2, by.SUBEL2)) {
        std::string_view pending = put->value;
        while (!pending.empty() && pending.front() == ' ') pending.remove_prefix(1);
        while (!pending.empty() && pending.back() == ' ') pending.remove_suffix(1);
        second = common::UCase(pending);
    }
    ctx.row.secondValue = second;

    const ConditionalVerdict verdict = JudgeSecondValue(set.rows, second);
    if (!verdict.broken) return StepResult::Continue;
    set.current = verdict.currentRow;
    return RaiseValidationError(ctx, check_codes::kConditional);
}

}  // namespace qm::validation
