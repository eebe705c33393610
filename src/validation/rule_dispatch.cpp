#include "validation/rule_dispatch.h"

#include "common/x12_codec.h"
#include "common/x12_text.h"
#include "validation/element_checks.h"

namespace qm::validation {

void readRuleValue(EngineContext& ctx) {
    std::string value = intake::GetFieldValue(ctx.shared, static_cast<int>(ctx.rule.ELEMENT),
                                              static_cast<int>(ctx.rule.SUBELEMENT), ctx.workingText, false);
    // Blanks at either end go, and so do the characters that fold to blanks
    // (tabs, no-break spaces): a value of them only is blank to every check.
    ctx.row.valueUnderTest.assign(
        common::trimX12Blanks(value, common::textEncodingFromName(ctx.shared.ClaimFileEncoding)));
    ctx.row.valueAsRead = std::move(value);
}

StepResult applyRuleRow(EngineContext& ctx) {
    // The element checks run every other rule of the row from their steps.
    return checkElement(ctx);
}

}  // namespace qm::validation
