#include "common/tables/table_rebuild.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/tables/table_error.h"
#include "common/tables/table_files.h"
#include "platform/ascii.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::common::tables {
namespace {

bool hasMemo(const Layout& fields) {
    return std::any_of(fields.begin(), fields.end(),
                       [](const dbf::FieldDef& f) { return f.type == dbf::FieldType::Memo; });
}

std::string memoName(const std::filesystem::path& table) {
    return table.stem().string() + ".dbt";
}

}  // namespace

bool tableHasColumn(const std::filesystem::path& folder, std::string_view fileName,
                    std::string_view column) {
    const auto fields = dbf::Table::readDefinitions(detail::requireTable(folder, fileName));
    return std::any_of(fields.begin(), fields.end(),
                       [&](const dbf::FieldDef& f) { return ascii::equalsCaseBlind(f.name, column); });
}

CopyReport rebuildTable(const std::filesystem::path& folder, std::string_view fileName,
                        std::string_view asideName, const TableDef& def) {
    const std::filesystem::path current = detail::requireTable(folder, fileName);
    if (ascii::equalsCaseBlind(current.filename().string(), asideName) || hasMemo(def.fields))
        throw TableError(TableErrorKind::BadArgument, current,
                         "cannot rebuild " + current.string() + " as " + std::string(asideName));

    // 1. The new table, complete, under a name no table lookup sees.
    const std::filesystem::path fresh = current.string() + ".new";
    detail::removeAllNamed(folder, fresh.filename().string());
    detail::PartialFile guard(fresh);
    CopyReport report;
    bool oldHasMemo = false;
    {
        dbf::Table source = dbf::Table::open(current, dbf::Table::Mode::ReadOnly);
        oldHasMemo = hasMemo(source.fields());
        dbf::Table target = dbf::Table::create(fresh, def.fields);
        // The new file is owner-only; other tables keep the rights the old file had.
        if (!def.ownerOnly) detail::copyPermissions(current, fresh);
        report = copyRowsByName(source, target);
    }
    detail::syncFile(fresh);

    // 2. The old table gets its second name; it keeps its first one until the
    //    new table takes it over.
    const std::filesystem::path aside = folder / std::string(asideName);
    detail::removeAllNamed(folder, asideName);
    std::optional<std::filesystem::path> oldMemo;
    if (oldHasMemo) {
        oldMemo = fs::findCaseBlind(folder, memoName(current));
        detail::removeAllNamed(folder, memoName(aside));
        if (oldMemo) detail::linkOrCopy(*oldMemo, folder / memoName(aside));
    }
    detail::linkOrCopy(current, aside);

    // 3. One rename puts the new table in place of the old one.
    detail::replaceFile(fresh, current);
    guard.release();
    if (oldMemo) detail::removeQuietly(*oldMemo);  // it lives on beside the moved-aside table
    detail::syncFolder(folder);
    return report;
}

}  // namespace qm::common::tables
