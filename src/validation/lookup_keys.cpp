/*
 * Turns a stored value into the key an in-memory table files it under, either a whole number or
 * upper-cased text.
 */
#include "validation/lookup_keys.h"

#include <cmath>
#include <variant>

#include "platform/ascii.h"

namespace qm::validation {

// The key is written only on success; after false it keeps what the caller had in it.
bool wholeNumberKey(const db::Value& stored, bool textColumn, std::int64_t& key) {
    if (auto* i = std::get_if<std::int64_t>(&stored)) {
        key = *i;
        return true;
    }
    if (auto* d = std::get_if<double>(&stored)) {
        // Within the range where every whole double is an exact integer.
        if (!std::isfinite(*d) || std::floor(*d) != *d || std::fabs(*d) > 9.0e15) return false;
        key = static_cast<std::int64_t>(*d);
        return true;
    }
    if (auto* b = std::get_if<bool>(&stored)) {
        key = *b ? 1 : 0;
        return true;
    }
    auto* s = std::get_if<std::string>(&stored);
    if (!s || !textColumn) return false;
    // The bound number is compared as its own text.
    std::string_view t = *s;
    const bool negative = !t.empty() && t.front() == '-';
    if (negative) t.remove_prefix(1);
    // Only the spelling a whole number has as text is accepted: "-5" gives -5, while "007", "-0"
    // and "+5" are refused. Eighteen digits fit in 64 bits, so the sum below cannot overflow.
    if (t.empty() || t.size() > 18 || (t.size() > 1 && t.front() == '0') || (negative && t == "0")) return false;
    std::int64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    key = negative ? -n : n;
    return true;
}

std::string caseBlindKey(std::string_view text) {
    std::string key(text);
    for (char& c : key) c = ascii::upper(c);
    return key;
}

}  // namespace qm::validation
