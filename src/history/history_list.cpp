#include "history/history_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>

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

HistoryRow rowAt(const db::Rows& rows, const std::array<int, kHistoryColumns>& at) {
    HistoryRow row;
    for (int c = 0; c < kHistoryColumns; ++c)
        if (at[c] >= 0) row[c] = cellText(rows.get(at[c]));
    return row;
}

std::string selectOf(const HistoryCondition* condition) {
    std::string sql = "SELECT * FROM HISTORY";
    if (condition != nullptr) sql += " WHERE " + condition->where;
    return sql;
}

}  // namespace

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

    std::vector<HistoryRow> found;
    {
        db::Rows rows = database.query(select, params);
        const auto at = columnIndexes(rows);
        std::int64_t counter = 0;
        while (rows.next()) {
            if (cancelled()) return FillResult::Cancelled;
            found.push_back(rowAt(rows, at));
            if (progress.step) progress.step(++counter);
        }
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

}  // namespace

// The rows are sorted through their positions and then moved once each, so a
// large list is not shuffled row by row.
void sortHistoryRows(std::vector<HistoryRow>& rows, const batch::ListSort& sort) {
    if (!sort.sorted || rows.size() < 2) return;
    std::vector<std::uint32_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return sort.descending ? batch::textLess(cellOf(rows[b], sort.column), cellOf(rows[a], sort.column))
                               : batch::textLess(cellOf(rows[a], sort.column), cellOf(rows[b], sort.column));
    });
    std::vector<HistoryRow> sorted;
    sorted.reserve(rows.size());
    for (std::uint32_t i : order) sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

void mergeHistoryRows(std::vector<HistoryRow>& list, std::vector<HistoryRow>&& sortedRows,
                      const batch::ListSort& sort) {
    if (list.empty()) {
        list = std::move(sortedRows);
        return;
    }
    const auto middle = static_cast<std::ptrdiff_t>(list.size());
    list.reserve(list.size() + sortedRows.size());
    std::move(sortedRows.begin(), sortedRows.end(), std::back_inserter(list));
    if (!sort.sorted) return;
    std::inplace_merge(list.begin(), list.begin() + middle, list.end(), [&](const HistoryRow& a, const HistoryRow& b) {
        return sort.descending ? batch::textLess(cellOf(b, sort.column), cellOf(a, sort.column))
                               : batch::textLess(cellOf(a, sort.column), cellOf(b, sort.column));
    });
}

}  // namespace qm::history
