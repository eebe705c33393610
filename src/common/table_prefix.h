// The one check for a practice's table prefix before it becomes part of a
// table name or a statement: letters, digits and '_' only, never empty.
#pragma once

#include <string_view>

namespace qm::common {

bool IsUsableTablePrefix(std::string_view prefix);

}  // namespace qm::common
