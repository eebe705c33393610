// The received-report tables: RPTS (one row per report file), its structure
// upgrade through RptsOld, and the mailbox folders of CATEGORY.
#pragma once

#include <filesystem>

#include "common/tables/table_rebuild.h"

namespace qm::common::tables {

// Creates the empty RPTS table (RPTS.dbf) with its ten columns.
std::filesystem::path CreateReportsTable(const std::filesystem::path& folder);
// Creates RPTS as the terminal does: the first seven columns only.
std::filesystem::path CreateTerminalReportsTable(const std::filesystem::path& folder);
// Creates the empty mailbox folder table CATEGORY (Category.dbf).
std::filesystem::path CreateCategoriesTable(const std::filesystem::path& folder);
// (Each returns the file's path; an existing table is an error, dbf::DbfError
// Exists.)
// Creates CATEGORY when the folder has none; one another workstation made
// meanwhile is taken as it is (it is given its name only once it is whole).
std::filesystem::path EnsureCategoriesTable(const std::filesystem::path& folder);

// When RPTS has a CATEGORY column, does nothing. Otherwise rebuilds it to the
// ten columns, keeping every row (the new columns stay empty), and leaves the
// old table beside it as RptsOld.dbf (an older RptsOld.dbf is deleted).
// A missing RPTS.dbf throws dbf::DbfError (NotFound). See rebuildTable.
UpgradeResult UpdateRptStructure(const std::filesystem::path& folder);

}  // namespace qm::common::tables
