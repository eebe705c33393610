// The claim tables: the current run's HIST_TMP, the claim HISTORY with its
// structure upgrade, and the history window's report table.
#pragma once

#include <filesystem>

#include "common/tables/table_rebuild.h"

namespace qm::common::tables {

// Each creator makes its empty table in `folder` (the data folder) and returns
// the file's path; an existing table is an error (dbf::DbfError, Exists).
std::filesystem::path CreateTempHXTable(const std::filesystem::path& folder);   // HIST_TMP.dbf
std::filesystem::path CreateHistoryTable(const std::filesystem::path& folder);  // History.dbf
std::filesystem::path CreateHistoryReportTable(const std::filesystem::path& folder);  // TMPHXRPT.dbf

// When HISTORY has every column of the current layout, does nothing.
// Otherwise rebuilds it to the current layout, keeping every row (columns
// matched by name), and leaves the old table beside it as HistOld.dbf (an older HistOld.dbf is deleted).
// A missing History.dbf throws dbf::DbfError (NotFound). See rebuildTable for
// what a failure leaves behind.
UpgradeResult UpdateHxStructure(const std::filesystem::path& folder);

}  // namespace qm::common::tables
