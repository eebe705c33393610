/*
 * Prepares the choice between a payer's current and alternate phone number and works out the
 * resulting dial text. LoadAltPhone builds a view from the stored fields, and ChooseAltPhone later
 * takes that view back and has FitPhone write the alternate's digits into its pattern. Nothing is
 * kept between calls, so the caller must hand over the same view and phone field.
 */
#include "carriers/alt_phone.h"

#include "common/routines.h"

namespace qm::carriers {
namespace {

std::string lastDigits(std::string_view text, std::size_t count) {
    std::string digits = common::RemoveNonNumeric(text);
    if (digits.size() > count) digits.erase(0, digits.size() - count);
    return digits;
}

std::string right(const std::string& text, std::size_t count) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace

std::string FormatPhone(std::string_view digits) {
    std::string d(digits);
    // Cutting to ten digits comes first, so a long number never reaches the test for 11:
    // "915551234567" gives "(555) 123-4567".
    if (d.size() >= 12) d = d.substr(d.size() - 10);
    if (d.size() == 11) d = d.substr(1);
    if (d.size() == 10) return "(" + d.substr(0, 3) + ") " + d.substr(3, 3) + "-" + d.substr(6, 4);
    if (d.size() == 7) return d.substr(0, 3) + "-" + d.substr(3, 4);
    return {};
}

// Pattern "9,1-555-123-4567" with "8009876543" becomes "9,1-800-987-6543": "4567" is found first,
// then "123" to its left, then "555".
std::string FitPhone(std::string_view toFit, std::string_view pattern) {
    std::string result = common::UCase(pattern);
    const std::string p = lastDigits(result, 10);
    const std::string n = lastDigits(toFit, 10);
    // Writes over the group at `at`, never changing the length.
    auto write = [&](std::size_t at, const std::string& digits) {
        for (std::size_t i = 0; i < digits.size() && at + i < result.size(); ++i) result[at + i] = digits[i];
    };
    if (p.size() < 4) return result;
    std::size_t at = result.rfind(right(p, 4));
    if (at == std::string::npos) return result;
    write(at, right(n, 4));

    if (p.size() < 7) return result;
    const std::string exchange = p.substr(p.size() - 7, 3);
    // Wholly within the characters up to and including the one at `at`.
    if (at + 1 < 3) return result;
    std::size_t found = result.rfind(exchange, at + 1 - 3);
    if (found == std::string::npos) return result;
    at = found;
    if (n.size() > 4) {
        // Ten digits give start 3 and seven give 0, three digits either way. Five or six digits
        // overwrite only the first one or two of the exchange.
        const std::size_t start = n.size() >= 7 ? n.size() - 7 : 0;
        write(at, n.substr(start, n.size() - 4 - start));
    }

    if (p.size() != 10 || n.size() != 10 || at + 1 < 3) return result;
    found = result.rfind(p.substr(0, 3), at + 1 - 3);
    if (found == std::string::npos) return result;
    write(found, n.substr(0, 3));
    return result;
}

AltPhoneView LoadAltPhone(std::string_view phoneField, std::string_view bbsPhone, std::string_view bbsPhone2) {
    AltPhoneView view;
    const std::string current = common::RemoveNonNumeric(phoneField);
    view.pattern = common::UCase(phoneField);
    const std::string primary = common::RemoveNonNumeric(bbsPhone);
    const std::string alternate = common::RemoveNonNumeric(bbsPhone2);
    if (current.size() < 7) return view;
    view.newPhone = view.pattern;
    // Only the last seven digits count, so prefixes and area codes do not matter. If the field
    // holds some other number, the primary is offered as the alternate; otherwise the second
    // number is.
    if (right(current, 7) != right(primary, 7)) {
        view.current = FormatPhone(current);
        view.alternate = FormatPhone(primary);
    } else {
        view.current = FormatPhone(primary);
        view.alternate = FormatPhone(alternate);
    }
    return view;
}

std::string ChooseAltPhone(const AltPhoneView& view, bool useAlternate, std::string_view phoneField) {
    if (useAlternate) return FitPhone(view.alternate, view.pattern);
    // Returns the field itself, not the view's pattern, which has been upper-cased.
    return std::string(phoneField);
}

}  // namespace qm::carriers
