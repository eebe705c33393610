#include "validation/element_checks.h"

#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/error_guard.h"
#include "common/guarded_step.h"
#include "common/routines.h"
#include "common/x12_codec.h"
#include "platform/numbered_error.h"
#include "validation/carrier_rule_tables.h"
#include "validation/conditional_rules.h"
#include "validation/cpt_icd9.h"
#include "validation/fills.h"
#include "validation/format_rules.h"
#include "validation/rule_dispatch.h"

namespace qm::validation {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// Plain parts
// ---------------------------------------------------------------------------

bool IsBlankValue(std::string_view value) { return value.empty() || value == intake::kBlankMarker; }

double LeadingNumber(std::string_view text) {
    std::string number;
    bool digits = false;
    bool point = false;
    bool started = false;  // a sign, a digit or the point has been read
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if ((c == '+' || c == '-') && !started) {
            number += c;
            started = true;
        } else if (c >= '0' && c <= '9') {
            number += c;
            digits = started = true;
        } else if (c == '.' && !point) {
            number += c;
            point = started = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    try {
        return std::stod(number);
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

// AcceptedText without a copy: a view into `valid`.
std::string_view acceptedPart(std::string_view valid) {
    const std::size_t eq = valid.find('=');
    if (eq == std::string_view::npos) return valid;
    std::string_view before = valid.substr(0, eq);
    while (!before.empty() && before.front() == ' ') before.remove_prefix(1);
    while (!before.empty() && before.back() == ' ') before.remove_suffix(1);
    return before;
}

}  // namespace

std::string AcceptedText(std::string_view valid) { return std::string(acceptedPart(valid)); }

std::string CutToSize(std::string value, long element, std::optional<double> min, std::optional<double> size,
                      common::TextEncoding encoding) {
    if (IsBlankValue(value) || element == 0 || !min || *min == 0 || !size) return value;
    const double keep = *size < 0 ? 0 : *size;
    // Bytes are never fewer than letters: a value within the size in bytes is within it in letters.
    if (static_cast<double>(value.size()) <= keep) return value;
    const auto letters = static_cast<std::size_t>(keep);
    if (common::x12LetterCount(value, encoding) > letters) value = common::cutToLetters(value, letters, encoding);
    return value;
}

bool IsAcceptedValue(const std::vector<std::string>& validValues, std::string_view value) {
    for (const auto& v : validValues)
        if (acceptedPart(v) == value) return true;
    return false;
}

// ---------------------------------------------------------------------------
// The steps
// ---------------------------------------------------------------------------

namespace {

// "Invalid use of Null": a rule column the check needs is blank.
constexpr int kInvalidUseOfNull = 94;

// A view into the current rule's texts.
std::string_view usageOf(const EngineContext& ctx) {
    if (!ctx.rule.REQ) throw NumberedError(kInvalidUseOfNull, "Invalid use of Null");
    return DatedUsage(ctx, *ctx.rule.REQ, ctx.rule.typeText());
}

// Remembers the claim values the fills read later.
void rememberClaimValues(EngineContext& ctx) {
    const MatrixRow& rule = ctx.rule;
    const std::string& value = ctx.row.valueUnderTest;
    if (rule.ELEMENT_ID == "CLM02"sv)
        ctx.remembered.claimCharge = LeadingNumber(value);
    else if (rule.ELEMENT_ID == "CLM01"sv)
        ctx.remembered.claimIdentifier = value;
    else if (rule.ELEMENT_ID == "SV102"sv)
        ctx.remembered.lineCharge = LeadingNumber(value);
    else if (rule.ELEMENT_ID == "NM109"sv && rule.SEGINDEX == 1200)
        ctx.remembered.providerIdentifier = value;
    else if (rule.ELEMENT_ID == "NM103"sv && rule.SEGINDEX == 3400)
        ctx.remembered.payerName = value;
}

// The steps of one matrix row, numbered for the error box; a step that
// throws shows it, and the user's choice decides whether the step runs
// again, is passed over, or ends the run. A step that ends normally costs
// no more than its body: the error box's guard is made at the first failure,
// which it is handed as its own first run of the step.
class RowSteps {
public:
    explicit RowSteps(EngineContext& ctx) : prompter_(ctx.prompter) {}

    // Runs a step (a body that returns nothing, or a StepResult). False when
    // the checks must stop here: the step's result is not Continue (result()
    // says what it is) or the user chose Abort.
    template <class Body>
    bool run(int number, Body&& body) {
        StepResult got = StepResult::Continue;
        const auto once = [&] {
            if constexpr (std::is_same_v<decltype(body()), StepResult>)
                got = body();
            else
                body();
        };
        if (guard_ && guard_->aborted()) return aborted();
        common::runStepGuardedOnFailure(
            [&]() -> common::ErrorGuard& {
                if (!guard_) guard_.emplace(prompter_, "dbfCheckforErrors");
                return *guard_;
            },
            number, once);
        if (guard_ && guard_->aborted()) return aborted();
        result_ = got;
        return got == StepResult::Continue;
    }
    StepResult result() const { return result_; }

private:
    bool aborted() {
        result_ = StepResult::EndRun;
        return false;
    }

    dlg::Prompter& prompter_;
    std::optional<common::ErrorGuard> guard_;
    StepResult result_ = StepResult::Continue;
};

// The checks of one element, in order, once.
StepResult runChecks(EngineContext& ctx, RowSteps& steps) {
    MatrixRow& rule = ctx.rule;
    std::string& value = ctx.row.valueUnderTest;

    // The value is cut to the element's size.
    if (!steps.run(1103, [&] {
            value = CutToSize(std::move(value), rule.ELEMENT, rule.Min, rule.Size,
                              common::textEncodingFromName(ctx.shared.ClaimFileEncoding));
        }))
        return steps.result();

    // Usage: a never-sent element is cleared (blanks of its size in the ISA).
    if (!steps.run(1104, [&] {
            if (usageOf(ctx) == "N"sv) {
                if (ctx.isaFlag) {
                    if (!rule.Size) throw NumberedError(kInvalidUseOfNull, "Invalid use of Null");
                    value.assign(static_cast<std::size_t>(*rule.Size < 0 ? 0 : *rule.Size), ' ');
                } else {
                    value.clear();
                }
            }
        }))
        return steps.result();

    // The claim values the later fills need.
    if (!steps.run(1105, [&] { rememberClaimValues(ctx); })) return steps.result();

    // By the rule's type: a value filled in (name part, fixed, carrier or
    // program value) or a date or amount checked.
    const std::string_view type = rule.typeText();
    bool programFilled = false;
    if (!steps.run(1106, [&]() -> StepResult {
            if (type == "LN"sv || type == "FN"sv) {
                fillNamePart(ctx);
            } else if (type == "F"sv) {
                fillFixedValue(ctx);
            } else if (type == "C"sv) {
                fillCarrierValue(ctx);
            } else if (type == "P"sv) {
                fillByProgram(ctx, common::DateTime::now());
                programFilled = true;
            } else if (type == "D8"sv) {
                return checkDateRule(ctx);
            } else if (type == "AM"sv) {
                return checkAmountRule(ctx);
            }
            return StepResult::Continue;
        }))
        return steps.result();

    if (!programFilled) {
        // The element's conditional rules.
        if (!steps.run(1107, [&] { return checkConditionalRules(ctx); })) return steps.result();

        // A blank element that is not required goes no further.
        bool tested = false;
        if (!steps.run(1108, [&] { tested = !IsBlankValue(value) || usageOf(ctx) == "R"sv; }))
            return steps.result();

        if (tested) {
            // Presence and valid values.
            if (!steps.run(1109, [&] { return checkValidValues(ctx); })) return steps.result();

            // The format rule.
            if (!steps.run(1112, [&]() -> StepResult {
                    if (IsBlankValue(value) || rule.formatText().empty() || !type.empty() ||
                        !ResolveDatedFormat(type, ctx.DateReached).empty())
                        return StepResult::Continue;
                    return checkFormatRule(ctx);
                }))
                return steps.result();
        }
    }

    // Diagnosis codes, then the place of service.
    if (!steps.run(1113, [&]() -> StepResult {
            if (rule.SEGINDEX == 10000 && rule.ELEMENT != 0) return checkICD9List(ctx);
            return StepResult::Continue;
        }))
        return steps.result();
    if (!steps.run(1114, [&] { return checkCPTCrossCheck(ctx); })) return steps.result();
    if (!steps.run(1115, [&] {
            if (rule.ELEMENT_ID == "CLM05-1"sv) ctx.remembered.placeOfServiceCode = value;
        }))
        return steps.result();
    return StepResult::Continue;
}

}  // namespace

StepResult checkValidValues(EngineContext& ctx) {
    const MatrixRow& rule = ctx.rule;
    if (rule.addressNull) throw NumberedError(3075, "Syntax error (missing operator) in query expression.");

    const ValidValueRows& rows = ctx.ruleValidValues();
    const std::vector<std::string>& values = rows.values;
    const bool nullValue = rows.anyBlank;

    const std::string& value = ctx.row.valueUnderTest;
    if (values.empty()) {
        // No valid values: only a blank value is missing.
        if (IsBlankValue(value)) {
            ctx.row.validValueRows.clear();
            return RaiseValidationError(ctx, check_codes::kMissing);
        }
        return StepResult::Continue;
    }
    // The value must be one of them, exactly. The rows go with the error
    // (the dialog lists them); an accepted value needs no copy of them.
    if (IsAcceptedValue(values, value)) return StepResult::Continue;
    ctx.row.validValueRows = values;
    if (nullValue) throw NumberedError(kInvalidUseOfNull, "Invalid use of Null");
    return RaiseValidationError(ctx, check_codes::kInvalid);
}

StepResult checkElement(EngineContext& ctx) {
    // One error box for the element's steps (an Abort ends them all).
    RowSteps steps(ctx);
    // 1-2. Read the element ("{BLANK}" when empty or absent) and trim it.
    if (!steps.run(1101, [&] { readRuleValue(ctx); })) return steps.result();
    // 3-13, again from the length cut for every corrected value to be
    // checked anew.
    for (;;) {
        const StepResult r = runChecks(ctx, steps);
        if (r != StepResult::RecheckValue) return r;
    }
}

}  // namespace qm::validation
