// Which automatic sessions a carrier's built-in dialogue supports, from its
// two-letter script code: one "0"/"1" character per session kind, counted
// from 1: send claims, receive mail, connect by hand, fetch ERA files (the
// fourth only in four-character strings).
#pragma once

#include <string>
#include <string_view>

namespace qm::transmission {

// Exact, case-sensitive lookup of the whole code; "001" for any code in no list.
std::string CarrierCapabilitiesCode(std::string_view scriptCode);

// Whether character `position` (from 1) of the capability string is "1".
bool capable(std::string_view code, std::size_t position);

}  // namespace qm::transmission
