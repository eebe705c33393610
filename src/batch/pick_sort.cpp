/*
 * Updates a list's sort state on a header click and compares two column texts for the shared sort.
 */
#include "batch/pick_sort.h"

#include <algorithm>
#include <cstddef>

#include "platform/ascii.h"

namespace qm::batch {

void headerClickSort(ListSort& sort, SortMemory& memory, int column) {
    // Compares with the old column, so it must come before the assignment below.
    sort.descending = sort.sorted && sort.column == column ? !sort.descending : false;
    sort.column = column;
    memory.prevSortKey = static_cast<std::int16_t>(column);
    sort.sorted = true;
}

bool textLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes from 0x80 up sort after ASCII.
        const unsigned char x = static_cast<unsigned char>(ascii::upper(a[i]));
        const unsigned char y = static_cast<unsigned char>(ascii::upper(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace qm::batch
