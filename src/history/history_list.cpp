#include "history/history_list.h"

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
// date, a number as the runtime's plain conversion, text as stored.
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
        if (date) return common::ShortDate(*date);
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

FillResult fillHistoryList(const std::filesystem::path& dataFolder, const HistoryCondition* condition, bool replace,
                           std::vector<HistoryRow>& list, const FillProgress& progress) {
    db::Database database(dataFolder);
    const db::Params params = condition != nullptr ? condition->params : db::Params{};
    const std::string select = selectOf(condition);

    std::vector<HistoryRow> found;
    {
        db::Rows rows = database.query(select, params);
        const auto at = columnIndexes(rows);
        while (rows.next()) found.push_back(rowAt(rows, at));
    }

    const bool tableThere = fs::findCaseBlind(dataFolder, kReportTableFile).has_value();
    // Emptying the report table: made anew, which is quicker than deleting
    // and packing its rows.
    const auto emptyReportTable = [&] {
        database.dropTable(kReportTable);
        common::tables::CreateHistoryReportTable(dataFolder);
    };
    if (found.empty()) {
        if (replace && tableThere) emptyReportTable();
        return FillResult::NoRows;
    }

    if (!tableThere) {
        common::tables::CreateHistoryReportTable(dataFolder);
    } else if (replace) {
        emptyReportTable();
    }
    database.appendSelect(kReportTable, select, params);

    if (progress.start) progress.start(static_cast<std::int64_t>(found.size()));
    list.reserve(list.size() + found.size());
    std::int64_t counter = 0;
    for (HistoryRow& row : found) {
        list.push_back(std::move(row));
        if (progress.step) progress.step(++counter);
    }
    if (progress.finish) progress.finish();
    return FillResult::Filled;
}

void sortHistoryRows(std::vector<HistoryRow>& rows, const batch::ListSort& sort) {
    batch::sortRows(rows, sort, [](const HistoryRow& row, int column) -> std::string_view {
        return column >= 0 && column < kHistoryColumns ? std::string_view(row[column]) : std::string_view();
    });
}

}  // namespace qm::history
