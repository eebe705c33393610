// Compacting a table in place: rows marked deleted are dropped for good.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace qm::common::tables {

// Compacts the table file `fileName` (e.g. "Carrier.dbf", any letter case) of
// `folder` and returns the number of rows kept. A left-over PACKED.dbf is
// deleted, the live rows are copied, byte for byte and in their order, into a
// new PACKED.dbf with the same fields and access rights, and that file then
// replaces the table in one rename. The original stays untouched until the
// packed copy is complete on disk: a failure at any step leaves it as it was
// (and no PACKED.dbf) and throws dbf::DbfError or TableError. A memo file
// beside the table is kept as it is (the copied rows point into it).
std::size_t PackDBF(const std::filesystem::path& folder, std::string_view fileName);

}  // namespace qm::common::tables
