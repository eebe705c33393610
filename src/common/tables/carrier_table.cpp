/*
 * Pairs each carrier-table operation with its layout and leaves the file work to createTable and
 * rebuildTable.
 */
#include "common/tables/carrier_table.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateCarrierTable(const std::filesystem::path& folder) {
    return createTable(folder, CARRIER());
}

std::filesystem::path CreateTempCarrierTable(const std::filesystem::path& folder) {
    return createTable(folder, TEMPCAR());
}

UpgradeResult UpdateCarrierStructure(const std::filesystem::path& folder) {
    const TableDef& def = CARRIER();
    // The first field is true on each return, since this path rebuilds without testing the columns
    // first, unlike UpdateHxStructure.
    return {true, rebuildTable(folder, def.fileName, TEMPCAR().fileName, def)};
}

}  // namespace qm::common::tables
