/*
 * Copies a table's live rows in blocks into a second file in the same folder, then renames that
 * file over the original. Both dbf::Table objects live in an inner scope, so they are destroyed
 * before the copy is synced and renamed. The guards delete a half-made copy when an exception
 * leaves the function early.
 */
#include "common/tables/pack_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/tables/table_error.h"
#include "common/tables/table_files.h"
#include "platform/ascii.h"
#include "platform/dbf/dbf.h"

namespace qm::common::tables {
namespace {

constexpr std::string_view kPacked = "PACKED.dbf";
constexpr std::string_view kPackedMemo = "PACKED.dbt";
constexpr std::uint32_t kBlockRecords = 1024;

}  // namespace

std::size_t PackDBF(const std::filesystem::path& folder, std::string_view fileName) {
    const std::filesystem::path table = detail::requireTable(folder, fileName);
    // Checked before the removals below, which would otherwise delete the very table to be packed.
    if (ascii::equalsCaseBlind(table.filename().string(), kPacked))
        throw TableError(TableErrorKind::BadArgument, table, "cannot pack " + table.string() + " into itself");

    detail::removeAllNamed(folder, kPacked);
    detail::removeAllNamed(folder, kPackedMemo);
    const std::filesystem::path packed = folder / std::string(kPacked);
    detail::PartialFile guard(packed);
    // This guard is never released: a PACKED.dbt goes on success too, since the table keeps its
    // own memo file.
    detail::PartialFile memoGuard(folder / std::string(kPackedMemo));

    std::size_t kept = 0;
    {
        dbf::Table source = dbf::Table::open(table, dbf::Table::Mode::ReadOnly);
        dbf::Table target = dbf::Table::create(packed, source.fields());
        detail::copyPermissions(table, packed);
        const auto length = static_cast<std::size_t>(source.recordLength());
        if (static_cast<std::size_t>(target.recordLength()) != length)
            throw TableError(TableErrorKind::FileAccess, table, "cannot pack " + table.string());

        dbf::Table::Appender out(target);
        std::vector<char> block(length * kBlockRecords);
        const std::uint32_t count = source.recordCount();
        // Moves on by the rows really read; with full reads, 2500 records come as 1024, 1024 and
        // 452.
        for (std::uint32_t first = 0; first < count;) {
            const std::size_t n =
                source.readRecords(first, std::min(kBlockRecords, count - first), block.data(), block.size());
            if (static_cast<std::size_t>(source.recordLength()) != length)
                throw TableError(TableErrorKind::FileAccess, table, "cannot pack " + table.string());
            if (n == 0) break;
            for (std::size_t i = 0; i < n; ++i) {
                const char* record = block.data() + i * length;
                if (record[0] == '*') continue;  // marked deleted
                out.appendRaw(std::string_view(record, length));
                ++kept;
            }
            first += static_cast<std::uint32_t>(n);
        }
        out.flush();
    }
    // The data must be on disk before the rename, or a power cut could leave the table's name on
    // an incomplete file.
    detail::syncFile(packed);
    detail::replaceFile(packed, table);
    guard.release();
    detail::syncFolder(folder);
    return kept;
}

}  // namespace qm::common::tables
