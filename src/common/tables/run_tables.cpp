#include "common/tables/run_tables.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateErrorTable(const std::filesystem::path& folder) {
    // The run's errors, for its reports: made anew by every run.
    return createTable(folder, ERRORS(), dbf::Keeping::Work);
}

std::filesystem::path CreatePWKTable(const std::filesystem::path& folder) {
    return createTable(folder, PWK());
}

std::filesystem::path CreateRENDPROVTable(const std::filesystem::path& folder) {
    return createTable(folder, RENDPROV());
}

}  // namespace qm::common::tables
