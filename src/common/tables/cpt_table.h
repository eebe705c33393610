// A carrier's CPT/ICD9 cross-check table <abbr>CPT in its carrier folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace qm::common::tables {

// Creates the empty table <abbr>CPT (<abbr>CPT.dbf) in `carrierFolder` and
// returns its path. The abbreviation must be letters and digits (TableError,
// BadArgument, otherwise); an existing table is an error (dbf::DbfError,
// Exists): the caller deletes the old file first.
std::filesystem::path CreateCPTTable(const std::filesystem::path& carrierFolder,
                                     std::string_view carrierAbbr);

}  // namespace qm::common::tables
