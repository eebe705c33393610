// Tables the validation run writes beside its claims: the error and action
// log (ERRORS), the paperwork attachment rows (PWK) and the remembered
// rendering providers (RENDPROV).
#pragma once

#include <filesystem>

namespace qm::common::tables {

// Create the empty table in `folder` (the data folder) and return its path.
// An existing table is an error (dbf::DbfError, Exists): callers test first.
std::filesystem::path CreateErrorTable(const std::filesystem::path& folder);     // Errors.dbf
std::filesystem::path CreatePWKTable(const std::filesystem::path& folder);       // PWK.dbf
std::filesystem::path CreateRENDPROVTable(const std::filesystem::path& folder);  // RENDPROV.dbf

}  // namespace qm::common::tables
