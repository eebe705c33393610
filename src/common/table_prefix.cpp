/*
 * Tests the prefix byte by byte against ASCII ranges, whatever the locale, so accented letters,
 * blanks and quotes are refused.
 */
#include "common/table_prefix.h"

namespace qm::common {

bool IsUsableTablePrefix(std::string_view prefix) {
    if (prefix.empty())
        return false;
    for (char c : prefix)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

}  // namespace qm::common
