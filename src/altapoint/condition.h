// Template conditions: one comparison, or two joined by "AND" or "OR". An
// operand holding ':' is a field reference; a literal compare value is
// upper-cased, a literal left value is not. Texts compare by character code.
#pragma once

#include <optional>
#include <string>

#include "altapoint/field_reference.h"

namespace qm::altapoint {

struct Condition {
    std::optional<std::string> value;     // null column: absent
    std::optional<std::string> op;
    std::string compare;
    std::string andOr;
    std::string value2;
    std::string op2;
    std::string compare2;
};

// True when the condition holds. All four operands are resolved first, in
// order, whatever the join word says. An absent first value leaves the first
// comparison undetermined: alone it holds only for "<>"; with AND the
// condition fails; with OR the second comparison decides. Under the policy's
// absentOperandIsEmpty an absent value is the empty text instead.
bool EvaluateStatement(const Condition& condition, FieldResolver& fields);

}  // namespace qm::altapoint
