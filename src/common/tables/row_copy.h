// Copying the rows of one table into another whose layout differs, column by
// column name, as "INSERT INTO new SELECT old.* FROM old" does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::common::tables {

struct CopyReport {
    std::size_t rows = 0;           // rows appended to the target
    std::size_t valuesCut = 0;      // texts cut to a narrower target field
    std::size_t valuesDropped = 0;  // values the target field cannot hold, left empty
    std::vector<std::string> columnsLeftBehind;  // source columns the target lacks
};

// Appends every live (not deleted) row of `source` to `target`, in stored
// order. Each target column takes the source column of the same name (letter
// case ignored); target columns the source lacks stay empty. A value is
// converted to the target field's type; a text longer than a text field is cut
// to the field's width; a value that still does not fit (a number too large,
// text that is no number or date) is left empty. A row is never refused for
// its values; only a failure of the files themselves throws.
CopyReport copyRowsByName(const dbf::Table& source, dbf::Table& target);

}  // namespace qm::common::tables
