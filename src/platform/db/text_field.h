// The text of a C field inside a record image, as the table layer reads it:
// the stored bytes without the trailing blanks that pad them. Empty means the
// field is blank (read as NULL).
#pragma once

#include <string_view>

namespace qm::db::detail {

inline std::string_view storedText(const char* p, int length) {
    std::size_t n = static_cast<std::size_t>(length);
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    return std::string_view(p, n);
}

}  // namespace qm::db::detail
