/*
 * Copies or references what the dialogs need from the engine's context, one function per need.
 */
#include "errordialogs/dialog_request.h"

namespace qm::errordialogs {

// The result refers to the context's own members, so ctx must outlive it.
DialogEnvironment environmentOf(validation::EngineContext& ctx) {
    return DialogEnvironment{ctx.shared, ctx.settings, ctx.prompter, ctx.dataDB()};
}

RuleInFocus ruleOf(const validation::EngineContext& ctx) {
    RuleInFocus rule{ctx.rule.SEGINDEX, ctx.rule.ELEMENT_ID, {}};
    // For Type "C" the rule's format text holds the column name.
    if (ctx.rule.typeText() == "C")
        rule.carrierColumn = std::string(ctx.rule.formatText());
    return rule;
}

std::vector<ConditionalRuleLine> conditionalLinesOf(const validation::EngineContext& ctx) {
    std::vector<ConditionalRuleLine> lines;
    for (const validation::ConditionalRule& rule : ctx.row.condit.rows) {
        ConditionalRuleLine line;
        // A blank msg reads as empty: it is the Null of the table.
        if (!rule.msg.empty())
            line.msg = rule.msg;
        // Valid is passed on as it is; leadingValues stops at Null and empty alike.
        line.valid = rule.Valid;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace qm::errordialogs
