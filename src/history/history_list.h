// The claim history list (frmHx's lstHx) and its fill: the 17 columns, the
// rows read from HISTORY, and the report table TMPHXRPT that the printed
// report reads, written from the lookups that made the list when a print
// asks for it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/pick_sort.h"
#include "history/history_filter.h"
#include "platform/db/database.h"

namespace qm::history {

inline constexpr int kHistoryColumns = 17;

struct HistoryColumn {
    const char* caption;
    const char* column;  // HISTORY column
};
// "Chart" CHARTNO, "Last Name" LNAME, ... "Claim File" ELEXFXD.
const std::array<HistoryColumn, kHistoryColumns>& historyColumns();

// One list row: the texts the list shows (dates as short dates, the charge
// as a plain number, a null column as "").
using HistoryRow = std::array<std::string, kHistoryColumns>;

inline constexpr const char* kEmptyHistoryText =
    "The History Feature allows you to look up claims that you have already sent to carriers, and locate which "
    "file they were sent in, and when they were submitted. As of this moment, you do not have any claims in the "
    "History table, and thus would find little use for this feature until after you have processed some claims.";
inline constexpr const char* kNoMatchText = "There was no History that matched the criteria you were looking for";

inline constexpr const char* kReportTable = "TMPHXRPT";
inline constexpr const char* kReportTableFile = "TMPHXRPT.dbf";

// The cell texts of HISTORY rows, from a query returning its columns.
HistoryRow historyRowOf(const db::Rows& rows);

// Progress of a fill: the bar's maximum once (the number of rows the fill
// will list), then its value per row.
struct FillProgress {
    std::function<void(std::int64_t)> start;
    std::function<void(std::int64_t)> step;
    std::function<void()> finish;
};

enum class FillResult { Filled, NoRows, Cancelled };

// One fill of the list: the rows of HISTORY (all of them without a
// condition) are appended to `list`. A fill that finds no rows, or is
// cancelled through `cancel` before its end, leaves `list` as it was.
// Database errors are thrown (db::DbError).
FillResult fillHistoryList(const std::filesystem::path& dataFolder, const HistoryCondition* condition,
                           std::vector<HistoryRow>& list, const FillProgress& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

// The lookups whose rows the list holds, in order: nothing for the whole
// table. A Replace lookup starts it afresh, an Add lookup appends to it.
using ReportSources = std::vector<std::optional<HistoryCondition>>;

// TMPHXRPT made anew (created when missing) to hold the HISTORY rows of each
// source in turn, so the printed report holds what the list shows (a row
// that two Add lookups matched is there twice, as in the list).
void writeReportTable(const std::filesystem::path& dataFolder, const ReportSources& sources);

// Sort keys of a row: per column, the first eight bytes of its text in upper
// case, packed so that integer order is the list's text order wherever those
// bytes differ (equal keys of longer texts fall back to the texts). Prepared
// once per row as the rows are read, so a header click compares numbers.
struct HistoryKeys {
    std::array<std::uint64_t, kHistoryColumns> key{};
    // Bit c: the text of column c is all in its key (at most eight bytes, no
    // NUL), so equal keys there mean equal texts.
    std::uint32_t whole = 0;
};
HistoryKeys historyKeysOf(const HistoryRow& row);

// The list's rows and their keys, side by side (keys[i] is that of rows[i]).
struct KeyedHistoryRows {
    std::vector<HistoryRow> rows;
    std::vector<HistoryKeys> keys;
    // Prepares the keys of rows that have none yet.
    void prepareKeys();
    void clear() {
        rows.clear();
        keys.clear();
    }
};

// The list's sort: stable text order of one column (the order of
// batch::sortRows).
void sortHistoryRows(KeyedHistoryRows& list, const batch::ListSort& sort);
void sortHistoryRows(std::vector<HistoryRow>& rows, const batch::ListSort& sort);

// Appends `sortedRows` (already in `sort`'s order) to `list` (in that order
// too) and keeps the whole in order; equal rows of `list` stay first.
void mergeHistoryRows(KeyedHistoryRows& list, KeyedHistoryRows&& sortedRows, const batch::ListSort& sort);
void mergeHistoryRows(std::vector<HistoryRow>& list, std::vector<HistoryRow>&& sortedRows,
                      const batch::ListSort& sort);

}  // namespace qm::history
