/*
 * Makes the report and mailbox folder tables from their layouts and brings an older RPTS up to the
 * current one. The plain creators let the error for an existing file through, while
 * EnsureCategoriesTable takes it as success.
 */
#include "common/tables/report_tables.h"

#include <algorithm>

#include "common/tables/create_table.h"
#include "common/tables/layouts.h"
#include "platform/ascii.h"
#include "platform/dbf/dbf.h"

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

std::filesystem::path EnsureCategoriesTable(const std::filesystem::path& folder) {
    const TableDef& def = CATEGORY();
    try {
        return createTable(folder, def);
    } catch (const dbf::DbfError& error) {
        if (error.kind() != dbf::ErrorKind::Exists) throw;
        // The path carried by the error comes first; the layout's file name serves only when the
        // error has none.
        return error.file().empty() ? folder / def.fileName : error.file();
    }
}

UpgradeResult UpdateRptStructure(const std::filesystem::path& folder) {
    const TableDef& def = RPTS();
    if (tableHasColumn(folder, def.fileName, "CATEGORY")) return {};
    // The same test goes along as a predicate on a field list, true as long as no field is named
    // CATEGORY.
    return upgradeTable(folder, def.fileName, "RptsOld.dbf", def, [](const std::vector<dbf::FieldDef>& fields) {
        return std::none_of(fields.begin(), fields.end(),
                            [](const dbf::FieldDef& f) { return ascii::equalsCaseBlind(f.name, "CATEGORY"); });
    });
}

}  // namespace qm::common::tables
