#include "history/history_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "platform/ascii.h"
#include "platform/dbf/dbf.h"
#include "common/tables/history_tables.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"

namespace qm::history {

const std::array<HistoryColumn, kHistoryColumns>& historyColumns() {
    static const std::array<HistoryColumn, kHistoryColumns> columns = {{
        {"Chart", "CHARTNO"},
        {"Last Name", "LNAME"},
        {"First Name", "FNAME"},
        {"MI", "MINIT"},
        {"DOS1", "DOS1"},
        {"DOS2", "DOS2"},
        {"CPT", "PROCMOD"},
        {"Charge", "CHARGE"},
        {"Dx1", "DXCODE1"},
        {"Dx2", "DXCODE2"},
        {"Dx3", "DXCODE3"},
        {"Dx4", "DXCODE4"},
        {"Provider", "PROVIDER"},
        {"Carrier", "CARRIER"},
        {"Date Created", "DATE_CREA"},
        {"Date Sent", "DATE_SENT"},
        {"Claim File", "ELEXFXD"},
    }};
    return columns;
}

namespace {

// The list's text of one value: a stored date 'YYYY-MM-DD' as the short
// date (blank for the zero date), a number as the runtime's plain conversion, text as stored.
std::string cellText(const db::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return {};
    if (const auto* d = std::get_if<double>(&v)) return common::CStr(*d);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return common::CStr(*i);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    const std::string& s = std::get<std::string>(v);
    if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
        const auto date = common::DateTime::fromParts(std::atoi(s.substr(0, 4).c_str()),
                                                      std::atoi(s.substr(5, 2).c_str()),
                                                      std::atoi(s.substr(8, 2).c_str()));
        // The zero date stands for a date that could not be read: blank.
        if (date) return date->hasDate() ? common::ShortDate(*date) : std::string();
    }
    return s;
}

std::array<int, kHistoryColumns> columnIndexes(const db::Rows& rows) {
    std::array<int, kHistoryColumns> at{};
    for (int c = 0; c < kHistoryColumns; ++c) at[c] = rows.columnIndex(historyColumns()[c].column);
    return at;
}

constexpr int kChargeColumn = 7;

// The charge is money: two decimals, as every amount the program shows.
std::string chargeText(const db::Value& v) {
    if (const auto* d = std::get_if<double>(&v)) return common::FormatNumber(*d, "0.00");
    if (const auto* i = std::get_if<std::int64_t>(&v)) return common::FormatNumber(double(*i), "0.00");
    return cellText(v);
}

HistoryRow rowAt(const db::Rows& rows, const std::array<int, kHistoryColumns>& at) {
    HistoryRow row;
    for (int c = 0; c < kHistoryColumns; ++c)
        if (at[c] >= 0) row[c] = c == kChargeColumn ? chargeText(rows.get(at[c])) : cellText(rows.get(at[c]));
    return row;
}

std::string selectOf(const HistoryCondition* condition) {
    std::string sql = "SELECT * FROM HISTORY";
    if (condition != nullptr) sql += " WHERE " + condition->where;
    return sql;
}

}  // namespace

// Records read by one statement of a fill.
constexpr std::int64_t kFillPieceRecords = 4096;

HistoryRow historyRowOf(const db::Rows& rows) { return rowAt(rows, columnIndexes(rows)); }

FillResult fillHistoryList(const std::filesystem::path& dataFolder, const HistoryCondition* condition,
                           std::vector<HistoryRow>& list, const FillProgress& progress,
                           const std::atomic<bool>* cancel) {
    const auto cancelled = [&] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    db::Database database(dataFolder);
    const db::Params params = condition != nullptr ? condition->params : db::Params{};
    const std::string select = selectOf(condition);

    if (progress.start) {
        std::string count = "SELECT COUNT(*) FROM HISTORY";
        if (condition != nullptr) count += " WHERE " + condition->where;
        const db::Value total = database.queryAll(count, params).rows.at(0).at(0);
        progress.start(std::holds_alternative<std::int64_t>(total) ? std::get<std::int64_t>(total) : 0);
    }
    if (cancelled()) return FillResult::Cancelled;
    // The table is read in pieces of records, each its own statement: the
    // table is held for one piece at a time, so a stamp or a purge (of this
    // program's window or of another workstation) waits for a piece, not
    // for the whole fill. Should the table be written anew meanwhile (its
    // records numbered anew), the fill starts over, a few times at most.
    const std::optional<std::filesystem::path> table = fs::findCaseBlind(dataFolder, "HISTORY.DBF");
    const auto fileOf = [&]() -> std::pair<std::uint64_t, std::uint64_t> {
        struct stat st {};
        if (!table || ::stat(table->c_str(), &st) != 0) return {0, 0};
        return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    };
    const auto slotsOf = [&]() -> std::int64_t {
        if (!table) return 0;
        return dbf::Table::open(*table, dbf::Table::Mode::ReadOnly).recordCount();
    };
    std::string piece = "SELECT * FROM HISTORY WHERE rowid >= ? AND rowid < ?";
    if (condition != nullptr) piece += " AND (" + condition->where + ")";
    std::vector<HistoryRow> found;
    for (int restarts = 0;; ++restarts) {
        found.clear();
        std::int64_t counter = 0;
        const auto file = fileOf();
        bool renumbered = false;
        for (std::int64_t first = 1, slots = slotsOf(); first <= slots && !renumbered;
             first += kFillPieceRecords, slots = slotsOf()) {
            db::Params pieceParams{first, first + kFillPieceRecords};
            pieceParams.insert(pieceParams.end(), params.begin(), params.end());
            db::Rows rows = database.query(piece, pieceParams);
            const auto at = columnIndexes(rows);
            while (rows.next()) {
                if (cancelled()) return FillResult::Cancelled;
                found.push_back(rowAt(rows, at));
                if (progress.step) progress.step(++counter);
            }
            renumbered = restarts < 3 && fileOf() != file;
        }
        if (!renumbered) break;
    }
    if (progress.finish) progress.finish();
    if (found.empty()) return FillResult::NoRows;

    if (list.empty()) {
        list = std::move(found);
    } else {
        list.reserve(list.size() + found.size());
        std::move(found.begin(), found.end(), std::back_inserter(list));
    }
    return FillResult::Filled;
}

void writeReportTable(const std::filesystem::path& dataFolder, const ReportSources& sources) {
    db::Database database(dataFolder);
    if (fs::findCaseBlind(dataFolder, kReportTableFile)) database.dropTable(kReportTable);
    common::tables::CreateHistoryReportTable(dataFolder);
    for (const auto& source : sources)
        database.appendSelect(kReportTable, selectOf(source ? &*source : nullptr),
                              source ? source->params : db::Params{});
}

namespace {

std::string_view cellOf(const HistoryRow& row, int column) {
    return column >= 0 && column < kHistoryColumns ? std::string_view(row[column]) : std::string_view();
}

std::uint64_t keyOf(std::string_view text) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(ascii::upper(text[i])) : 0;
        key = (key << 8) | c;
    }
    return key;
}

// Strict text order of one column, the keys first.
struct ColumnLess {
    const KeyedHistoryRows& list;
    int column;
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        const HistoryKeys& ka = list.keys[a];
        const HistoryKeys& kb = list.keys[b];
        const std::uint64_t x = ka.key[column], y = kb.key[column];
        if (x != y) return x < y;
        const std::uint32_t bit = 1u << column;
        if ((ka.whole & bit) && (kb.whole & bit)) return false;
        return batch::textLess(cellOf(list.rows[a], column), cellOf(list.rows[b], column));
    }
};

// Puts rows and keys in `order` (order[i]: the position the i-th row comes
// from), cycle by cycle, so no second list of rows is made.
void applyOrder(KeyedHistoryRows& list, std::vector<std::uint32_t>& order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        std::size_t at = start;
        HistoryRow row = std::move(list.rows[start]);
        const HistoryKeys keys = list.keys[start];
        while (order[at] != start) {
            const std::size_t from = order[at];
            list.rows[at] = std::move(list.rows[from]);
            list.keys[at] = list.keys[from];
            order[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        list.rows[at] = std::move(row);
        list.keys[at] = keys;
        order[at] = static_cast<std::uint32_t>(at);
    }
}

}  // namespace

HistoryKeys historyKeysOf(const HistoryRow& row) {
    HistoryKeys keys;
    for (int c = 0; c < kHistoryColumns; ++c) {
        const std::string& text = row[c];
        keys.key[c] = keyOf(text);
        if (text.size() <= 8 && text.find('\0') == std::string::npos) keys.whole |= 1u << c;
    }
    return keys;
}

void KeyedHistoryRows::prepareKeys() {
    keys.reserve(rows.size());
    for (std::size_t i = keys.size(); i < rows.size(); ++i) keys.push_back(historyKeysOf(rows[i]));
}

void sortHistoryRows(KeyedHistoryRows& list, const batch::ListSort& sort) {
    list.prepareKeys();
    if (!sort.sorted || list.rows.size() < 2 || sort.column < 0 || sort.column >= kHistoryColumns) return;
    // Names and carriers repeat and share long beginnings ("WILLIAMS",
    // "MEDICARE PART B"), so comparing rows would compare the same long
    // texts over and over: each distinct text of the column is ranked once
    // instead, and the rows are then laid out by rank, equal texts keeping
    // their order.
    const int column = sort.column;
    const std::size_t count = list.rows.size();
    std::vector<std::uint32_t> textOf(count);  // the row's distinct text
    std::vector<std::uint32_t> firstRow;       // per distinct text: a row that holds it
    {
        std::unordered_map<std::string_view, std::uint32_t> seen;
        seen.reserve(std::min<std::size_t>(count, 1u << 16));
        for (std::size_t i = 0; i < count; ++i) {
            const auto [at, added] =
                seen.try_emplace(std::string_view(list.rows[i][static_cast<std::size_t>(column)]),
                                 static_cast<std::uint32_t>(firstRow.size()));
            if (added) firstRow.push_back(static_cast<std::uint32_t>(i));
            textOf[i] = at->second;
        }
    }
    std::vector<std::uint32_t> distinct(firstRow.size());
    std::iota(distinct.begin(), distinct.end(), 0u);
    const ColumnLess less{list, column};
    std::sort(distinct.begin(), distinct.end(),
              [&](std::uint32_t a, std::uint32_t b) { return less(firstRow[a], firstRow[b]); });
    // Texts that differ only in letter case share a rank.
    std::vector<std::uint32_t> rank(distinct.size());
    std::uint32_t ranks = 0;
    for (std::size_t k = 0; k < distinct.size(); ++k) {
        if (k > 0 && less(firstRow[distinct[k - 1]], firstRow[distinct[k]])) ++ranks;
        rank[distinct[k]] = ranks;
    }
    ++ranks;
    // A stable counting sort of the rows by rank.
    std::vector<std::uint32_t> start(ranks + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t r = sort.descending ? ranks - 1 - rank[textOf[i]] : rank[textOf[i]];
        textOf[i] = r;
        ++start[r + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[start[textOf[i]]++] = static_cast<std::uint32_t>(i);
    applyOrder(list, order);
}

void sortHistoryRows(std::vector<HistoryRow>& rows, const batch::ListSort& sort) {
    KeyedHistoryRows list{std::move(rows), {}};
    sortHistoryRows(list, sort);
    rows = std::move(list.rows);
}

void mergeHistoryRows(KeyedHistoryRows& list, KeyedHistoryRows&& sortedRows, const batch::ListSort& sort) {
    list.prepareKeys();
    sortedRows.prepareKeys();
    if (list.rows.empty()) {
        list = std::move(sortedRows);
        return;
    }
    const std::size_t middle = list.rows.size();
    list.rows.reserve(middle + sortedRows.rows.size());
    list.keys.reserve(middle + sortedRows.rows.size());
    std::move(sortedRows.rows.begin(), sortedRows.rows.end(), std::back_inserter(list.rows));
    list.keys.insert(list.keys.end(), sortedRows.keys.begin(), sortedRows.keys.end());
    if (!sort.sorted || sort.column < 0 || sort.column >= kHistoryColumns) return;
    std::vector<std::uint32_t> order(list.rows.size());
    std::iota(order.begin(), order.end(), 0u);
    const ColumnLess less{list, sort.column};
    const auto mid = order.begin() + static_cast<std::ptrdiff_t>(middle);
    if (sort.descending)
        std::inplace_merge(order.begin(), mid, order.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::inplace_merge(order.begin(), mid, order.end(), less);
    applyOrder(list, order);
}

void mergeHistoryRows(std::vector<HistoryRow>& list, std::vector<HistoryRow>&& sortedRows,
                      const batch::ListSort& sort) {
    KeyedHistoryRows keyed{std::move(list), {}};
    mergeHistoryRows(keyed, KeyedHistoryRows{std::move(sortedRows), {}}, sort);
    list = std::move(keyed.rows);
}

}  // namespace qm::history
