// A list's rows as its commands see them: the rows in list order and which of
// them are selected.
#pragma once

#include <cstddef>
#include <vector>

namespace qm::responses {

template <class Row>
struct SelectableRows {
    std::vector<Row> rows;
    std::vector<bool> selected;  // one per row

    bool isSelected(std::size_t i) const { return i < selected.size() && selected[i]; }
    // The first selected row, or rows.size() when none is.
    std::size_t firstSelected() const {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (isSelected(i)) return i;
        return rows.size();
    }
    void append(Row row) {
        rows.push_back(std::move(row));
        selected.resize(rows.size(), false);
    }
    void remove(std::size_t i) {
        if (i >= rows.size()) return;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < selected.size()) selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(i));
    }
};

}  // namespace qm::responses
