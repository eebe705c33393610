#include "common/tables/raw_tables.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateRawANSITable(const std::filesystem::path& folder) {
    return createTable(folder, RAW_ANSI());
}

std::filesystem::path CreateRawNSFTable(const std::filesystem::path& folder) {
    return createTable(folder, RAW_NSF());
}

}  // namespace qm::common::tables
