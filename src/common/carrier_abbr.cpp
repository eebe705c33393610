/*
 * Accepts exactly two ASCII letters or digits: "A1" passes, while "A", "ABC" and "A-" are refused.
 */
#include "common/carrier_abbr.h"

namespace qm::common {

bool IsUsableCarrierAbbr(std::string_view abbr) {
    if (abbr.size() != 2) return false;
    for (char c : abbr) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
    }
    return true;
}

}  // namespace qm::common
