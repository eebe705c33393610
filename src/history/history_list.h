// The claim history list (frmHx's lstHx) and its fill: the 17 columns, the
// rows read from HISTORY, and the report table TMPHXRPT kept beside them so
// that the printed report holds what the list shows.
#pragma once

#include <array>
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

// Progress of a fill: the bar's maximum once, then its value per row.
struct FillProgress {
    std::function<void(std::int64_t)> start;
    std::function<void(std::int64_t)> step;
    std::function<void()> finish;
};

enum class FillResult { Filled, NoRows };

// One fill of the list: the rows of HISTORY (all of them without a
// condition) are appended to `list`, and TMPHXRPT is made to hold them too:
// created when missing, emptied first when `replace`, then the same rows
// inserted. A fill that finds no rows changes neither the list nor, in Add
// mode, TMPHXRPT; in Replace mode it empties an existing TMPHXRPT (the list
// has been emptied by the caller), so the report prints what the list shows.
// Database errors are thrown (db::DbError).
FillResult fillHistoryList(const std::filesystem::path& dataFolder, const HistoryCondition* condition, bool replace,
                           std::vector<HistoryRow>& list, const FillProgress& progress = {});

// The list's sort: stable text order of one column (batch::sortRows).
void sortHistoryRows(std::vector<HistoryRow>& rows, const batch::ListSort& sort);

}  // namespace qm::history
