#include "common/tables/report_tables.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateReportsTable(const std::filesystem::path& folder) {
    return createTable(folder, RPTS());
}

std::filesystem::path CreateTerminalReportsTable(const std::filesystem::path& folder) {
    return createTable(folder, RPTS_TERMINAL());
}

std::filesystem::path CreateCategoriesTable(const std::filesystem::path& folder) {
    return createTable(folder, CATEGORY());
}

UpgradeResult UpdateRptStructure(const std::filesystem::path& folder) {
    const TableDef& def = RPTS();
    if (tableHasColumn(folder, def.fileName, "CATEGORY")) return {};
    return {true, rebuildTable(folder, def.fileName, "RptsOld.dbf", def)};
}

}  // namespace qm::common::tables
