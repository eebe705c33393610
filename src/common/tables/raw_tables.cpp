#include "common/tables/raw_tables.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateRawANSITable(const std::filesystem::path& folder) {
    // A work table of the run, made anew whenever a claim file is loaded.
    return createTable(folder, RAW_ANSI(), dbf::Keeping::Work);
}

std::filesystem::path CreateRawNSFTable(const std::filesystem::path& folder) {
    return createTable(folder, RAW_NSF(), dbf::Keeping::Work);
}

}  // namespace qm::common::tables
