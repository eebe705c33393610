// The alternate phone number: showing a payer's numbers the way they are
// dialled, and fitting another number into the dialling pattern the user
// built around the current one (prefixes, blanks, brackets and hyphens stay).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::carriers {

// Display form of a text of digits: 10 "(abc) def-ghij"; 11 the same from
// the last 10 (the first digit dropped); 7 "def-ghij"; 12 or more as 10 from
// the last 10; any other length "".
std::string FormatPhone(std::string_view digits);

// The dialling pattern (upper-cased) with the digits of `toFit` written over
// its own, group by group from the right: the line number (last 4), the
// exchange (3 before it, searched left of the line number) and, when both
// have 10 digits, the area code (searched left of the exchange). A group the
// pattern does not hold as one run of characters ends the fitting there.
std::string FitPhone(std::string_view toFit, std::string_view pattern);

// What the alternate phone window shows when it opens.
struct AltPhoneView {
    std::string pattern;     // the phone field, upper-cased
    std::string current;     // lblCurrentPhone
    std::string alternate;   // lblAltPhone
    std::string newPhone;    // lblNewPhone
};

// From the phone field and the master row's BBSPHONE and BBSPHONE2. With
// fewer than 7 digits in the phone field the boxes stay empty.
AltPhoneView LoadAltPhone(std::string_view phoneField, std::string_view bbsPhone, std::string_view bbsPhone2);

// The new number for a choice: the alternate fitted into the pattern, or the
// phone field as it is.
std::string ChooseAltPhone(const AltPhoneView& view, bool useAlternate, std::string_view phoneField);

}  // namespace qm::carriers
