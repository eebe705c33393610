#include "common/tables/history_tables.h"

#include <algorithm>

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"
#include "common/tables/table_files.h"
#include "platform/ascii.h"
#include "platform/dbf/dbf.h"

namespace qm::common::tables {

std::filesystem::path CreateTempHXTable(const std::filesystem::path& folder) {
    // The run's own state: flushed at the run's durable points (its header
    // too), not when it is made nor at each claim it excludes or stamps.
    return createTable(folder, HIST_TMP(), dbf::Keeping::Run);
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
    // of the later ones but not all) brings the table to the layout; asked
    // again under the table's lock, where another program may have done it.
    const auto lacksAColumn = [&def](const std::vector<dbf::FieldDef>& fields) {
        for (const auto& wanted : def.fields)
            if (std::none_of(fields.begin(), fields.end(), [&](const dbf::FieldDef& f) {
                    return ascii::equalsCaseBlind(f.name, wanted.name);
                }))
                return true;
        return false;
    };
    if (!lacksAColumn(dbf::Table::readDefinitions(detail::requireTable(folder, def.fileName)))) return {};
    return upgradeTable(folder, def.fileName, "HistOld.dbf", def, lacksAColumn);
}

}  // namespace qm::common::tables
