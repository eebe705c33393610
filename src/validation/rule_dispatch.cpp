#include "validation/rule_dispatch.h"

#include "common/x12_codec.h"
#include "validation/element_checks.h"

namespace qm::validation {

void readRuleValue(EngineContext& ctx) {
    std::string value = intake::GetFieldValue(ctx.shared, static_cast<int>(ctx.rule.ELEMENT),
                                              static_cast<int>(ctx.rule.SUBELEMENT), ctx.workingText, false);
    ctx.row.valueAsRead = value;
    std::size_t first = value.find_first_not_of(' ');
    std::size_t last = value.find_last_not_of(' ');
    ctx.row.valueUnderTest = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

StepResult applyRuleRow(EngineContext& ctx) {
    // The element checks run every other rule of the row from their steps.
    return checkElement(ctx);
}

}  // namespace qm::validation
