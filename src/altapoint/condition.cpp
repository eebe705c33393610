/*
 * Evaluates a template condition in two stages: operands become texts, with references read
 * through the FieldResolver, then compareBy applies each operator. Truth keeps "undetermined"
 * apart from false until the end, where only True lets a condition hold.
 */
#include "altapoint/condition.h"

#include "common/routines.h"

namespace qm::altapoint {

namespace {

// Record values come back in capitals, so a literal compare value is raised to match them. A
// literal "a" on the left therefore never equals "a" on the right, which has become "A".
std::string resolved(const std::string& operand, bool upperLiteral, FieldResolver& fields) {
    if (operand.find(':') != std::string::npos)
        return fields.value(operand, "");
    return upperLiteral ? common::UCase(operand) : operand;
}

// The comparison by one operator; nullopt for an operator that is not known.
// An absent value gives an undetermined result (nullopt inside the optional).
enum class Truth { False, True, Unknown };

Truth compareBy(const std::string& op, const std::optional<std::string>& value, const std::string& compare,
                bool onlyFour) {
    const bool known = op == "=" || op == "<>" || op == "<" || op == ">" ||
                       (!onlyFour && (op == "<=" || op == ">="));
    if (!known)
        return Truth::False;
    if (!value)
        return op == "<>" ? Truth::True : Truth::Unknown;
    // The order is that of texts, not numbers: "10" is less than "9".
    const int c = value->compare(compare);
    bool holds = false;
    if (op == "=")
        holds = c == 0;
    else if (op == "<>")
        holds = c != 0;
    else if (op == "<")
        holds = c < 0;
    else if (op == ">")
        holds = c > 0;
    else if (op == "<=")
        holds = c <= 0;
    else
        holds = c >= 0;
    return holds ? Truth::True : Truth::False;
}

}  // namespace

bool EvaluateStatement(const Condition& k, FieldResolver& fields) {
    std::optional<std::string> value;
    if (k.value)
        value = resolved(*k.value, false, fields);
    else if (fields.policy().absentOperandIsEmpty)
        value = std::string();
    const std::string compare = resolved(k.compare, true, fields);
    const std::string value2 = resolved(k.value2, false, fields);
    const std::string compare2 = resolved(k.compare2, true, fields);
    const std::string op = k.op.value_or("");

    if (k.andOr == "AND" || k.andOr == "OR") {
        // Joined comparisons take four operators only. One "<=" on either side fails the whole
        // condition, even under OR with the other side true.
        auto known = [](const std::string& o) { return o == "=" || o == "<" || o == ">" || o == "<>"; };
        if (!known(op) || !known(k.op2))
            return false;
        // An absent value: "<>" is the negation of an undetermined equality
        // (true), any other operator undetermined.
        const Truth c1 = compareBy(op, value, compare, true);
        const bool c2 = compareBy(k.op2, value2, compare2, true) == Truth::True;
        // The test of value matters for "<>", which compareBy calls True on an absent value; in a
        // join that must not count.
        if (k.andOr == "AND")
            return value && c1 == Truth::True && c2;
        return (value && c1 == Truth::True) || c2;
    }
    return compareBy(op, value, compare, false) == Truth::True;
}

}  // namespace qm::altapoint
