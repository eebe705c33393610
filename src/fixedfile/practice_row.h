// One row of AltaPoint practice data as the Tovrel generator reads it: the
// column names of its query (found without regard to case), which of them
// are date columns, and the row's values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace qm::fixedfile {

struct PracticeColumns {
    std::vector<std::string> names;
    std::vector<bool> isDate;  // dates are held as text "YYYYMMDD"

    // -1 when absent (case-blind).
    int index(std::string_view name) const;
};

struct PracticeRow {
    std::shared_ptr<const PracticeColumns> columns;
    std::vector<db::Value> values;

    // Throws NumberedError 3265 ("Item cannot be found ...") for an unknown column.
    const db::Value& at(std::string_view column) const;
    bool isDate(std::string_view column) const;
};

}  // namespace qm::fixedfile
