// The text of a C field inside a record image, as the table layer reads it:
// the stored bytes without the trailing blanks that pad them. Empty means the
// field is blank (read as NULL).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qm::db::detail {

inline std::string_view storedText(const char* p, int length) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
    std::size_t n = static_cast<std::size_t>(length);
    // A short text in a wide field: the blanks after it go 32 at a time first.
    while (n >= 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + n - 32, sizeof w);
        if (((w[0] ^ kEightBlanks) | (w[1] ^ kEightBlanks) | (w[2] ^ kEightBlanks) | (w[3] ^ kEightBlanks)) != 0) break;
        n -= 32;
    }
    for (;;) {
        // Padding runs eight bytes at a time; NULs and short runs one by one.
        if (n >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + n - 8, 8);
            if (word == kEightBlanks) {
                n -= 8;
                continue;
            }
        }
        if (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) {
            --n;
            continue;
        }
        return std::string_view(p, n);
    }
}

}  // namespace qm::db::detail
