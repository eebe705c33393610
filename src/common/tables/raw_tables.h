// The raw work tables the intake loads claim files into: X12 segments
// (RAW_ANSI) and NSF records (RAW_NSF). The split copies them into each
// carrier's <abbr>ANSI / <abbr>NSF table with the same layout.
#pragma once

#include <filesystem>

namespace qm::common::tables {

// Create the empty table in `folder` and return its path. An existing table
// is an error (dbf::DbfError, Exists): the caller deletes the old file first.
std::filesystem::path CreateRawANSITable(const std::filesystem::path& folder);  // RAW_ANSI.dbf
std::filesystem::path CreateRawNSFTable(const std::filesystem::path& folder);   // RAW_NSF.dbf

}  // namespace qm::common::tables
