#include "validation/rule_dispatch.h"

#include "common/x12_codec.h"
#include "validation/element_checks.h"

namespace qm::validation {

void readRuleValue(EngineContext& ctx) {
    std::string value = intake::GetFieldValue(ctx.shared, static_cast<int>(ctx.rule.ELEMENT),
                                              static_cast<int>(ctx.rule.SUBELEMENT), ctx.workingText, false);
    const std::size_t first = value.find_first_not_of(' ');
    const std::size_t last = value.find_last_not_of(' ');
    if (first == std::string::npos)
        ctx.row.valueUnderTest.clear();
    else
        ctx.row.valueUnderTest.assign(value, first, last - first + 1);
    ctx.row.valueAsRead = std::move(value);
}

StepResult applyRuleRow(EngineContext& ctx) {
    // The element checks run every other rule of the row from their steps.
    return checkElement(ctx);
}

}  // namespace qm::validation
