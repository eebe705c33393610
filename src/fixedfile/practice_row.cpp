/*
 * Finds the values of a row by column name, with one index check shared by both accessors.
 */
#include "fixedfile/practice_row.h"

#include "platform/ascii.h"

#include "platform/numbered_error.h"

namespace qm::fixedfile {

int PracticeColumns::index(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (ascii::equalsCaseBlind(names[i], name))
            return static_cast<int>(i);
    return -1;
}

namespace {
// A row without a column table, an unknown name and a row with fewer values than columns all end
// in the same error, so the index returned is valid for values.
int checkedIndex(const PracticeRow& row, std::string_view column) {
    const int i = row.columns ? row.columns->index(column) : -1;
    if (i < 0 || static_cast<std::size_t>(i) >= row.values.size())
        throw NumberedError(3265, "Item cannot be found in the collection corresponding to the requested name or "
                                  "ordinal: '" + std::string(column) + "'.");
    return i;
}
}  // namespace

const db::Value& PracticeRow::at(std::string_view column) const { return values[checkedIndex(*this, column)]; }

bool PracticeRow::isDate(std::string_view column) const {
    const int i = checkedIndex(*this, column);
    // A flag list shorter than the names counts as no date.
    return static_cast<std::size_t>(i) < columns->isDate.size() && columns->isDate[i];
}

}  // namespace qm::fixedfile
