// How the program's report lists sort: by the text of one column. A header
// click on a new column sorts it ascending; a click on the column the list
// is already sorted by flips the order. The pick lists, the out-box and the
// history list share the rule; each window keeps its own remembered column
// (the last one clicked) for the life of the program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::batch {

// The sort of one list: its column (0 is the row text, 1.. the sub-items),
// its order, and whether sorting is switched on at all.
struct ListSort {
    int column = 0;
    bool descending = false;
    bool sorted = false;
};

// The sort column applied by the window's last header click (PrevSortKey);
// 0 before the first click since the program started.
struct SortMemory {
    std::int16_t prevSortKey = 0;
};

// A header click that sorts by `column`: when the list is sorted by `column`
// already the order flips, otherwise it becomes ascending; then `column` is
// the sort column, is remembered, and sorting is switched on.
void headerClickSort(ListSort& sort, SortMemory& memory, int column);

// Text order of the lists: bytes compared without regard to ASCII letter case.
bool textLess(std::string_view a, std::string_view b);

// Puts the rows in the order `sort` asks for (nothing when sorting is off);
// rows with equal texts keep their order. columnOf(row, column) gives a
// row's text in a column.
template <class Row, class ColumnOf>
void sortRows(std::vector<Row>& rows, const ListSort& sort, ColumnOf columnOf) {
    if (!sort.sorted) return;
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return sort.descending ? textLess(columnOf(b, sort.column), columnOf(a, sort.column))
                               : textLess(columnOf(a, sort.column), columnOf(b, sort.column));
    });
}

}  // namespace qm::batch
