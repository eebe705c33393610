#include "common/tables/history_tables.h"

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"

namespace qm::common::tables {

std::filesystem::path CreateTempHXTable(const std::filesystem::path& folder) {
    return createTable(folder, HIST_TMP());
}

std::filesystem::path CreateHistoryTable(const std::filesystem::path& folder) {
    return createTable(folder, HISTORY());
}

std::filesystem::path CreateHistoryReportTable(const std::filesystem::path& folder) {
    return createTable(folder, TMPHXRPT());
}

UpgradeResult UpdateHxStructure(const std::filesystem::path& folder) {
    const TableDef& def = HISTORY();
    // Any column of the current layout missing (an older table may have some
    // of the later ones but not all) brings the table to the layout.
    for (const auto& field : def.fields)
        if (!tableHasColumn(folder, def.fileName, field.name))
            return {true, rebuildTable(folder, def.fileName, "HistOld.dbf", def)};
    return {};
}

}  // namespace qm::common::tables
