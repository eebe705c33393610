#include "common/tables/run_tables.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateErrorTable(const std::filesystem::path& folder) {
    return createTable(folder, ERRORS());
}

std::filesystem::path CreatePWKTable(const std::filesystem::path& folder) {
    return createTable(folder, PWK());
}

std::filesystem::path CreateRENDPROVTable(const std::filesystem::path& folder) {
    return createTable(folder, RENDPROV());
}

}  // namespace qm::common::tables
