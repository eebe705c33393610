// Creating an empty table of a given layout in a folder.
#pragma once

#include <filesystem>

#include "common/tables/table_def.h"
#include "platform/dbf/dbf.h"

namespace qm::common::tables {

// Creates def.fileName in `folder` with def's fields, empty, and returns its
// path. A table that is already there, under any letter case of the name, is
// an error (dbf::DbfError, kind Exists): callers test or delete first. The
// new file is owner-only (0600), as every table the codec creates. `keeping`
// says how it is kept on the disk (a run's own tables are not flushed when
// they are made).
std::filesystem::path createTable(const std::filesystem::path& folder, const TableDef& def,
                                  dbf::Keeping keeping = dbf::Keeping::Durable);

}  // namespace qm::common::tables
