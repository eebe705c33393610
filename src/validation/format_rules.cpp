/*
 * Tests and reshapes an element value in two layers. The plain functions take the value and the
 * rule's columns and hand back a value with an error code, or with an empty code when nothing is
 * wrong. The steps at the end feed them from the row being checked and pass the result to
 * raiseWhen, which stores the value and raises the code through the engine. Dates are compared as
 * CCYYMMDD text, where text order is calendar order once both sides are eight digits.
 */
#include "validation/format_rules.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

#include "common/routines.h"
#include "common/vbformat.h"
#include "validation/element_checks.h"

namespace qm::validation {

namespace {

constexpr std::string_view kDateCode = check_codes::kDate;
constexpr std::string_view kFutureCode = check_codes::kFuture;
constexpr std::string_view kFormatCode = check_codes::kFormat;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Does no checking of its own: the caller has already made sure of the digits, and passes at most
// four, so the int cannot overflow.
int number(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

// The five tests of a range, in their order.
std::string rangeCode(std::string_view first, std::string_view second, std::string_view today) {
    // Each date is proved valid before it is compared, since text order means nothing for other
    // text. With today 20240601, "20240105" and "20240101" pass the first four tests and fail the
    // last, giving "D-".
    if (!IsValidX12Date(first)) return std::string(kDateCode);
    if (first > today) return std::string(kFutureCode);
    if (!IsValidX12Date(second)) return std::string(kDateCode);
    if (second > today) return std::string(kFutureCode);
    if (second < first) return std::string(kDateCode);
    return {};
}

}  // namespace

bool IsValidX12Date(std::string_view eight) {
    if (eight.size() != 8) return false;
    for (char c : eight)
        if (!isDigit(c)) return false;
    // Month, day and year as the calendar knows them; a month 13 or a 30th
    // of February is no date.
    return common::DateTime::fromParts(number(eight.substr(0, 4)), number(eight.substr(4, 2)),
                                       number(eight.substr(6, 2)))
        .has_value();
}

std::string CCYYMMDD(const common::DateTime& day) { return common::FormatDate(day, "yyyymmdd"); }

std::string TodayCCYYMMDD() {
    // Formatted again only when the clock's second has changed: the local
    // date cannot change within one second.
    thread_local std::time_t formattedAt = -1;
    // One copy per thread, so the cached text needs no lock.
    thread_local std::string today;
    const auto now = std::chrono::system_clock::now();
    const std::time_t second = std::chrono::system_clock::to_time_t(now);
    // The empty test covers a thread's first call. Comparing for a difference, not for a later
    // time, also refreshes the text when the clock is set back.
    if (second != formattedAt || today.empty()) {
        today = CCYYMMDD(common::DateTime::fromTimePoint(now));
        formattedAt = second;
    }
    return today;
}

RuleVerdict CheckX12DateRule(std::string_view value, std::string_view today) {
    RuleVerdict out{std::string(value), {}};
    switch (value.size()) {
    case 8:
        if (!IsValidX12Date(value))
            out.code = kDateCode;
        else if (value > today)
            out.code = kFutureCode;
        break;
    case 16:
        out.code = rangeCode(value.substr(0, 8), value.substr(8, 8), today);
        break;
    case 17:
        // Position 8, the separator, is skipped, so the second date starts at position 9.
        out.code = rangeCode(value.substr(0, 8), value.substr(9, 8), today);
        break;
    case 10: {
        // "01/05/2024" becomes "20240105". The hasDate test turns away a text that parses but
        // carries no date.
        const auto date = common::ParseDate(value);
        if (date && date->hasDate())
            out.value = CCYYMMDD(*date);
        else
            out.code = kFormatCode;
        break;
    }
    default:
        out.code = kFormatCode;
        break;
    }
    return out;
}

std::string CheckAmountRule(std::string_view value) {
    if (value == "0" || value == "0.00" || value == ".00") return std::string(kFormatCode);
    return {};
}

bool MatchesPattern(std::string_view value, std::string_view pattern) {
    // Equal lengths are settled first, so value[i] below stays in range for each pattern position.
    // "ANN" accepts "B12" and refuses "B1".
    if (value.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char f = pattern[i];
        const char c = value[i];
        if (f == 'A' && !isLetter(c)) return false;
        if (f == 'N' && !isDigit(c)) return false;
        if (f == 'X' && !isLetter(c) && !isDigit(c)) return false;
    }
    return true;
}

RuleVerdict ApplyFormatRule(std::string_view value, std::string_view format, std::optional<long long> size) {
    RuleVerdict out{std::string(value), {}};
    if (format == "RNNC") {
        out.value = common::RemoveNonNumeric(value);
    } else if (format == "RNANC") {
        out.value = common::RemoveNANChar(value);
    } else if (!format.empty() && (format[0] == 'A' || format[0] == 'N' || format[0] == 'X')) {
        // The branch is chosen by the first letter alone. None of the named codes starts with A, N
        // or X; a new one that did would have to be tested above this branch.
        if (!MatchesPattern(value, format)) out.code = kFormatCode;
    } else if (format == "UN") {
        // Without a point the zeros are significant, so "100" stays. "12.50" becomes "12.5", and
        // "10.00" shrinks to "10." and then to "10".
        if (out.value.find('.') != std::string::npos) {
            while (!out.value.empty() && out.value.back() == '0') out.value.pop_back();
            if (!out.value.empty() && out.value.back() == '.') out.value.pop_back();
        }
    } else if (format == "RJ") {
        if (!size) throw std::invalid_argument("the rule row has no Size for its RJ format");
        // A negative size counts as 0, because the cast would otherwise turn it into a huge
        // length; 0 leaves an empty value. With size 4, "123456789" becomes "6789".
        const auto keep = *size < 0 ? 0 : static_cast<std::size_t>(*size);
        if (out.value.size() > keep) out.value = out.value.substr(out.value.size() - keep);
    }
    return out;
}

std::string ResolveDatedFormat(std::string_view type, const DatesReached& reached) {
    // The character range is tested before the digit is used as an index, which keeps it within 1
    // to 5 of the six entries.
    if (type.size() == 2 && type[0] == 'F' && type[1] >= '1' && type[1] <= '5' &&
        !reached[static_cast<std::size_t>(type[1] - '0')])
        return std::string(type);
    return {};
}

namespace {

// The value is stored before the error is raised, because RaiseValidationError copies the value
// under test into the error descriptor.
StepResult raiseWhen(EngineContext& ctx, const RuleVerdict& verdict) {
    ctx.row.valueUnderTest = verdict.value;
    if (!verdict.raised()) return StepResult::Continue;
    return RaiseValidationError(ctx, verdict.code);
}

std::optional<long long> wholeSize(const MatrixRow& rule) {
    // A missing Size stays missing, so that the RJ format can tell it from 0 and throw.
    if (!rule.Size) return std::nullopt;
    return static_cast<long long>(*rule.Size);
}

}  // namespace

StepResult checkDateRule(EngineContext& ctx) {
    return raiseWhen(ctx, CheckX12DateRule(ctx.row.valueUnderTest, TodayCCYYMMDD()));
}

StepResult checkAmountRule(EngineContext& ctx) {
    return raiseWhen(ctx, RuleVerdict{ctx.row.valueUnderTest, CheckAmountRule(ctx.row.valueUnderTest)});
}

StepResult checkFormatRule(EngineContext& ctx) {
    return raiseWhen(ctx, ApplyFormatRule(ctx.row.valueUnderTest, ctx.rule.formatText(), wholeSize(ctx.rule)));
}

}  // namespace qm::validation
