/*
 * Turns a table value into a number, flag or text by testing which type it holds, and keeps no
 * state between calls.
 */
#include "validation/value_text.h"

#include <cmath>
#include <variant>

#include "common/vbformat.h"

namespace qm::validation {

std::int64_t wholeNumber(const db::Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::llround(*d));
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* s = std::get_if<std::string>(&v)) return static_cast<std::int64_t>(std::llround(common::Val(*s)));
    return 0;
}

bool truthOf(const db::Value& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    if (auto* d = std::get_if<double>(&v)) return *d != 0;
    // The whole text must match, so "True" or "Y " reads as false.
    if (auto* s = std::get_if<std::string>(&v)) return *s == "T" || *s == "t" || *s == "Y" || *s == "y" || *s == "1";
    return false;
}

std::string textOf(const db::Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return common::CStr(*d);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    return {};
}

std::optional<std::string> optionalText(const db::Value& v) {
    // Null is caught first because textOf would turn it into "", the same as an empty text.
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return textOf(v);
}

std::optional<double> optionalNumber(const db::Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    // True is -1 here, as in Visual Basic, but 1 in wholeNumber, so the two are not
    // interchangeable.
    if (auto* b = std::get_if<bool>(&v)) return *b ? -1.0 : 0.0;
    if (auto* s = std::get_if<std::string>(&v)) return common::Val(*s);
    return std::nullopt;
}

}  // namespace qm::validation
