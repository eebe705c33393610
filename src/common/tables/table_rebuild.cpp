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
    return upgradeTable(folder, fileName, asideName, def, [](const std::vector<dbf::FieldDef>&) { return true; })
        .copy;
}

UpgradeResult upgradeTable(const std::filesystem::path& folder, std::string_view fileName,
                           std::string_view asideName, const TableDef& def, const LayoutTest& needed) {
    const std::filesystem::path current = detail::requireTable(folder, fileName);
    if (ascii::equalsCaseBlind(current.filename().string(), asideName) || hasMemo(def.fields))
        throw TableError(TableErrorKind::BadArgument, current,
                         "cannot rebuild " + current.string() + " as " + std::string(asideName));

    // The old table's write lock is held from before the copy until the new
    // table has taken its name: its writers (and a second rebuild, another
    // workstation's) wait, and then find the new table at the name. A
    // table this user may only read is rebuilt without it.
    dbf::Table source = dbf::Table::open(current, dbf::Table::Mode::ReadWrite);
    struct Held {
        dbf::Table& table;
        bool held = false;
        ~Held() {
            if (!held) return;
            try {
                table.releaseWrites();
            } catch (const std::exception&) {
                // Closing the table lets the lock go as well.
            }
        }
    } held{source};
    if (source.mode() == dbf::Table::Mode::ReadWrite) {
        for (int attempt = 0;; ++attempt) {
            try {
                source.holdWrites();
                held.held = true;
                break;
            } catch (const dbf::DbfError& e) {
                // Rebuilt meanwhile: the handle holds the new table now.
                if (e.kind() != dbf::ErrorKind::LayoutChanged || attempt >= 10) throw;
            }
        }
    }
    if (!needed(source.fields())) return {};

    // 1. The new table, complete, under a name no table lookup sees.
    const std::filesystem::path fresh = current.string() + ".new";
    detail::removeAllNamed(folder, fresh.filename().string());
    detail::PartialFile guard(fresh);
    CopyReport report;
    const bool oldHasMemo = hasMemo(source.fields());
    {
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
    return {true, report};
}

}  // namespace qm::common::tables
