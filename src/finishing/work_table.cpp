/*
 * Reads a carrier's work table into memory and writes changes back to the same records. The
 * constructor finds the file, checks the columns it needs, then either takes rows handed over by
 * an earlier reader or reads the file in blocks, skipping deleted records. Each row keeps its
 * record number, through which store() and removeWhere() write to the file before they change the
 * row in memory. inLoopOrder() hands out pointers into the same row list, which removeWhere()
 * shifts, so the order must be taken again after a removal.
 */
#include "finishing/work_table.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

#include "common/error_guard.h"
#include "intake/split.h"
#include "platform/db/db_error.h"
#include "platform/db/text_field.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::finishing {
namespace {

constexpr std::uint32_t kRecordsPerRead = 256;

std::filesystem::path findTable(const std::filesystem::path& folder, const std::string& name) {
    auto found = fs::findCaseBlind(folder, name + ".dbf");
    if (!found)
        throw db::DbError(db::ErrorKind::TableMissing,
                          "Cannot find the input table '" + name + "' in " + folder.string() + ".", name);
    return *found;
}

// Turns the negative index of a missing field into an error, so the constructor fails before it
// reads a row or asks for the offset of field -1.
int column(const dbf::Table& table, const std::string& tableName, std::string_view name) {
    const int i = table.fieldIndex(name);
    if (i < 0)
        throw db::DbError(db::ErrorKind::ColumnMissing,
                          "Item not found in this collection: no field '" + std::string(name) + "' in table " +
                              tableName + ".",
                          tableName, table.path());
    return i;
}

std::int64_t integerOf(const dbf::Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return 0;
}

// A whole number field read straight from the record image: blanks, an
// optional sign and digits. Anything else goes through the codec.
std::int64_t parsedNumberAt(const dbf::Table& table, std::string_view record, int field, std::size_t at,
                            std::size_t width) {
    if (const auto plain = PlainWholeNumber(record.substr(at, width))) return *plain;
    return integerOf(table.decodeField(record, field));
}

std::int32_t numberAt(const dbf::Table& table, std::string_view record, int field, std::size_t at,
                      std::size_t width) {
    const std::int64_t value = parsedNumberAt(table, record, field, at, width);
    // Clamped rather than cast outright, since the parsed number can have up to 18 digits:
    // 3000000000 becomes 2147483647 instead of wrapping to a negative key.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string_view trimmedRight(std::string_view bytes) {
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
    return bytes;
}

}  // namespace

std::optional<std::int64_t> PlainWholeNumber(std::string_view bytes) {
    while (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
    while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
    bool negative = false;
    if (!bytes.empty() && bytes.front() == '-') {
        negative = true;
        bytes.remove_prefix(1);
    }
    // Checked once the sign is off. Eighteen digits stay below 10^18, well inside 64 bits, so the
    // loop needs no overflow test; a lone '-' or a blank field ends here too.
    if (bytes.empty() || bytes.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : bytes) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::string_view WorkRow::rawdata() const {
    // The result is a view into text, valid only until text changes or the row goes.
    return trimmedRight(std::string_view(text).substr(0, kRawDataWidth));
}

std::string WorkTableName(std::string_view carrierAbbr) {
    if (!intake::IsUsableCarrierAbbr(carrierAbbr))
        throw NumberedError(common::kGenericErrorNumber,
                            std::string(common::kGenericErrorText) + " (the carrier abbreviation '" +
                                std::string(carrierAbbr) + "' cannot name a work table)");
    return std::string(carrierAbbr) + "ANSI";
}

WorkTable::WorkTable(const std::filesystem::path& carrierFolder, std::string_view carrierAbbr, WorkRowsRead* read)
    : path_(findTable(carrierFolder, WorkTableName(carrierAbbr))),
      table_(dbf::Table::open(path_, dbf::Table::Mode::ReadWrite)) {
    const std::string name = WorkTableName(carrierAbbr);
    const int rcvhl = column(table_, name, "RCVHL");
    const int prvhl = column(table_, name, "PRVHL");
    const int sbrhl = column(table_, name, "SBRHL");
    const int pathl = column(table_, name, "PATHL");
    const int claim = column(table_, name, "CLAIM");
    const int detail = column(table_, name, "DETAIL");
    const int segindex = column(table_, name, "SEGINDEX");
    const int excluded = column(table_, name, "EXCLUDED");
    rawdata_ = column(table_, name, "RAWDATA");
    rawdata2_ = column(table_, name, "RAWDATA2");

    const std::size_t length = static_cast<std::size_t>(table_.recordLength());
    const auto& fields = table_.fields();
    const auto at = [&](int field) { return static_cast<std::size_t>(table_.fieldOffset(field)); };
    const auto width = [&](int field) { return static_cast<std::size_t>(fields[static_cast<std::size_t>(field)].length); };
    const std::size_t rawAt = at(rawdata_), rawWidth = width(rawdata_);
    const std::size_t raw2At = at(rawdata2_), raw2Width = width(rawdata2_);

    // An equal change count means nothing was written since the rows were read, and equivalent()
    // that both paths name one file; an error there counts as a different file, and the table is
    // read. This comes after the column lookups because store() needs rawdata_ and rawdata2_
    // either way.
    if (read && read->changes == dbf::changeCount()) {
        std::error_code ec;
        if (std::filesystem::equivalent(read->file, path_, ec) && !ec) {
            rows_ = std::move(read->rows);
            read->rows.clear();
            read->file.clear();  // taken: a second reading reads the file
            return;
        }
    }

    rows_.reserve(table_.recordCount());
    const std::size_t bufferBytes = length * kRecordsPerRead;
    auto block = std::make_unique_for_overwrite<char[]>(bufferBytes);
    // A block of fewer than 256 records is the last one, so a table of exactly 512 records takes a
    // third read that returns 0.
    for (std::uint32_t first = 0;; first += kRecordsPerRead) {
        const std::size_t got = table_.readRecords(first, kRecordsPerRead, block.get(), bufferBytes);
        for (std::size_t r = 0; r < got; ++r) {
            const std::string_view record(block.get() + r * length, length);
            if (record[0] == '*') continue;
            WorkRow& row = rows_.emplace_back();
            // Counts from 0 over the deleted records too: r = 3 in the third block gives 512 + 3 =
            // 515. Later writes address the file by this number.
            row.recno = first + static_cast<std::uint32_t>(r);
            const auto number = [&](int field) { return numberAt(table_, record, field, at(field), width(field)); };
            row.segindex = number(segindex);
            row.rcvhl = number(rcvhl);
            row.prvhl = number(prvhl);
            row.sbrhl = number(sbrhl);
            row.pathl = number(pathl);
            row.claim = number(claim);
            row.detail = number(detail);
            const char flag = record[at(excluded)];
            row.excluded = flag == 'T' || flag == 't' || flag == 'Y' || flag == 'y';
            // With a second part the first is a whole 250 characters, blanks
            // at its end included.
            const std::string_view second =
                db::detail::storedText(record.data() + raw2At, static_cast<int>(raw2Width));
            // Cutting blanks off a first part that has a second would pull the second to the left:
            // with a blank as character 250, character 251 would land in its place and the stored
            // segment would change.
            const std::string_view firstPart = record.substr(rawAt, rawWidth);
            const std::string_view head =
                second.empty() ? db::detail::storedText(firstPart.data(), static_cast<int>(rawWidth)) : firstPart;
            row.text.reserve(head.size() + second.size());
            row.text.assign(head);
            row.text.append(second);
        }
        if (got < kRecordsPerRead) break;
    }
}

void WorkTable::store(WorkRow& row, std::string text) {
    const std::string_view whole = text;
    const std::string_view first = whole.substr(0, kRawDataWidth);
    const std::string_view rest = whole.size() > kRawDataWidth ? whole.substr(kRawDataWidth) : std::string_view{};
    // When neither the old nor the new text has a second part, RAWDATA2 needs no write. Otherwise
    // it is written even if empty, so that a text cut from 300 to 200 characters leaves no old 50
    // behind.
    const bool hadRest = row.text.size() > kRawDataWidth;
    // The second part first: a value too wide for it leaves the row as it was.
    if (!rest.empty() || hadRest) table_.put(row.recno, rawdata2_, dbf::Value(std::string(rest)));
    table_.put(row.recno, rawdata_, dbf::Value(std::string(first)));
    // Comes last because first and rest are views into text, and because a put that throws must
    // leave the text in memory unchanged.
    row.text = std::move(text);
}

std::size_t WorkTable::removeWhere(const std::function<bool(const WorkRow&)>& doomed) {
    std::size_t removed = 0;
    std::optional<dbf::HeldWrites<dbf::Table>> held;  // from the first row that goes
    try {
        for (WorkRow& row : rows_) {
            if (row.removed || !doomed(row)) continue;
            // The hold starts at the first match, so a pass that finds none holds nothing.
            // Declared outside the try, it lasts until compact() has run on either path.
            if (!held) held.emplace(table_);
            // The file comes before the flag: if this throws, the row is not marked and compact()
            // keeps it, while the rows already deleted are dropped.
            table_.setDeleted(row.recno, true);
            row.removed = true;
            ++removed;
        }
    } catch (...) {
        compact();
        throw;
    }
    if (removed > 0) compact();
    return removed;
}

void WorkTable::compact() {
    std::erase_if(rows_, [](const WorkRow& row) { return row.removed; });
}

std::vector<WorkRow*> WorkTable::inLoopOrder() {
    std::vector<WorkRow*> order;
    order.reserve(rows_.size());
    for (WorkRow& row : rows_) order.push_back(&row);
    const auto before = [](const WorkRow* a, const WorkRow* b) {
        // The record number comes last, so no two rows compare equal and std::sort, which is not
        // stable, still leaves rows with the same keys in stored order.
        return std::tie(a->rcvhl, a->prvhl, a->sbrhl, a->pathl, a->claim, a->detail, a->segindex, a->recno) <
               std::tie(b->rcvhl, b->prvhl, b->sbrhl, b->pathl, b->claim, b->detail, b->segindex, b->recno);
    };
    // The split stores the rows in this order already.
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
    return order;
}

}  // namespace qm::finishing
