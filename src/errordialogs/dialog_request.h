// What the error dialogs take from the validation engine's context when it
// shows one error: the shared values and ports, the data folder, the rule
// being applied, and the rule rows a conditional or cross-check error lists.
#pragma once

#include <string>
#include <vector>

#include "errordialogs/conditional_error_dialog.h"
#include "errordialogs/dialog_environment.h"
#include "validation/engine_context.h"

namespace qm::errordialogs {

DialogEnvironment environmentOf(validation::EngineContext& ctx);
RuleInFocus ruleOf(const validation::EngineContext& ctx);
// The msg and Valid columns of the element's conditional rules, in SEQ order.
std::vector<ConditionalRuleLine> conditionalLinesOf(const validation::EngineContext& ctx);

}  // namespace qm::errordialogs
