// Bringing a table of an older structure to the current one: the old file is
// moved aside under another name, the table is made anew and refilled from it
// by column name.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/tables/row_copy.h"
#include "common/tables/table_def.h"

namespace qm::common::tables {

struct UpgradeResult {
    bool rebuilt = false;  // false: the table already had the current structure
    CopyReport copy;       // what the refill did (empty when not rebuilt)
};

// True when the folder's table file `fileName` (any letter case) has a column
// of that name (any letter case). A missing or damaged file throws
// dbf::DbfError.
bool tableHasColumn(const std::filesystem::path& folder, std::string_view fileName,
                    std::string_view column);

// Rebuilds the folder's table `fileName` to def's layout. Afterwards the file
// (under the spelling it had on disk) holds def's layout with every live row of
// the old table, matched by column name (copyRowsByName), and the old table
// lies beside it as `asideName`; an earlier file of that name is deleted first.
//
// Never loses the old rows: the new table is built and filled under a
// temporary name first, and only a complete copy replaces the old file, in one
// rename, after the old file has been given its second name. When any step
// fails the old table is still there under its own name, the temporary copy is
// removed, and the error is thrown (dbf::DbfError or TableError).
CopyReport rebuildTable(const std::filesystem::path& folder, std::string_view fileName,
                        std::string_view asideName, const TableDef& def);

}  // namespace qm::common::tables
