// The check every carrier abbreviation passes before it forms a file name,
// a folder or a table name.
#pragma once

#include <string_view>

namespace qm::common {

// True for an abbreviation that may name a work table: two ASCII letters or digits.
bool IsUsableCarrierAbbr(std::string_view abbr);

}  // namespace qm::common
