#include "common/tables/create_table.h"

#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::common::tables {

std::filesystem::path createTable(const std::filesystem::path& folder, const TableDef& def) {
    if (auto existing = fs::findCaseBlind(folder, def.fileName))
        throw dbf::DbfError(dbf::ErrorKind::Exists, *existing,
                            "table " + def.table + " already exists: " + existing->string());
    const std::filesystem::path file = folder / def.fileName;
    dbf::Table::create(file, def.fields);
    return file;
}

}  // namespace qm::common::tables
