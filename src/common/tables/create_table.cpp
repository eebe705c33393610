/*
 * Makes an empty table file from a layout, refusing a name already present in any letter case, and
 * registers how the file is to be kept before the codec creates it.
 */
#include "common/tables/create_table.h"

#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::common::tables {

std::filesystem::path createTable(const std::filesystem::path& folder, const TableDef& def, dbf::Keeping keeping) {
    if (auto existing = fs::findCaseBlind(folder, def.fileName))
        throw dbf::DbfError(dbf::ErrorKind::Exists, *existing,
                            "table " + def.table + " already exists: " + existing->string());
    const std::filesystem::path file = folder / def.fileName;
    dbf::keepNextTableAs(file, keeping);
    try {
        dbf::Table::create(file, def.fields);
    } catch (...) {
        // Puts the path back to Durable, so that a failed creation does not leave its request to a
        // later table of the same name.
        dbf::keepNextTableAs(file, dbf::Keeping::Durable);
        throw;
    }
    return file;
}

}  // namespace qm::common::tables
