// The table of installed carriers: its creator, the structure upgrade that
// rebuilds an older table through TEMPCAR, and the setup wizard's empty
// TEMPCAR in the older carrier layout.
#pragma once

#include <filesystem>

#include "common/tables/table_rebuild.h"

namespace qm::common::tables {

// Creates the empty CARRIER table (Carrier.dbf) with every column of the
// current layout, BLOCK included, and returns its path. An existing table, in
// any letter case, is an error (dbf::DbfError, Exists).
std::filesystem::path CreateCarrierTable(const std::filesystem::path& folder);

// Creates the setup wizard's empty TEMPCAR table (TEMPCAR.dbf) in the older
// carrier layout of 33 columns. An existing table is an error.
std::filesystem::path CreateTempCarrierTable(const std::filesystem::path& folder);

// Brings CARRIER to the current layout: the old table ends up as TEMPCAR.dbf
// (an earlier TEMPCAR.dbf is deleted first), CARRIER is made anew and refilled
// from it by column name; columns the old table lacks stay empty, texts wider
// than a new field are cut to its width. Always rebuilds: the callers run it
// when a column is missing or the program says so. A missing Carrier.dbf
// throws dbf::DbfError (NotFound). See rebuildTable for failures.
UpgradeResult UpdateCarrierStructure(const std::filesystem::path& folder);

}  // namespace qm::common::tables
