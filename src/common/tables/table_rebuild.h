// Bringing a table of an older structure to the current one: the old file is
// moved aside under another name, the table is made anew and refilled from it
// by column name.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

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
//
// Two rebuilds of one table never run at once: the old table's write lock is
// held from before the copy until the new table has its name, so a second
// rebuild (another workstation's) waits and then rebuilds the new table, and
// the table's writers wait and then write to the new table.
CopyReport rebuildTable(const std::filesystem::path& folder, std::string_view fileName,
                        std::string_view asideName, const TableDef& def);

// Whether a table of these fields needs the rebuild.
using LayoutTest = std::function<bool(const std::vector<dbf::FieldDef>&)>;
// rebuildTable when `needed` says the table's fields, as they are once its
// lock is held, need it; otherwise nothing is done (rebuilt is false): a
// rebuild that waited for another finds the table already made anew.
UpgradeResult upgradeTable(const std::filesystem::path& folder, std::string_view fileName,
                           std::string_view asideName, const TableDef& def, const LayoutTest& needed);

}  // namespace qm::common::tables
