// The out-box's STATUS table: every file put in the out-box.
#pragma once

#include <filesystem>

namespace qm::common::tables {

// Creates the empty STATUS table (STATUS.dbf) in `folder` (the data folder)
// and returns its path. An existing table is an error (dbf::DbfError, Exists).
std::filesystem::path OutBoxCreateStatusTable(const std::filesystem::path& folder);

}  // namespace qm::common::tables
