/*
 * Looks up the carrier through the out-box join first, then in CARRIER alone. The result is
 * already on its first row, so read that before calling next().
 */
#include "transmission/terminal/session_rows.h"

#include "platform/fs/fs.h"

namespace qm::transmission {

std::optional<db::Rows> sessionRows(db::Database& data, const std::filesystem::path& dataFolder,
                                    const std::string& abbr, bool& fromOutBox, const std::string& firstFile) {
    const db::Params params{abbr};
    const char* carrierQuery = "SELECT CARRIER.* FROM CARRIER WHERE CAR_ABBR = ?";
    fromOutBox = fs::findCaseBlind(dataFolder, "STATUS.dbf").has_value();
    if (fromOutBox) {
        // A carrier without STATUS rows passes the WHERE because its joined SENT is NULL; one
        // whose rows are all sent gives nothing and falls through to the plain query.
        auto rows = data.query("SELECT STATUS.*, CARRIER.* FROM CARRIER LEFT JOIN STATUS ON CARRIER.CAR_ABBR = "
                               "STATUS.ABBR WHERE CARRIER.CAR_ABBR = ? AND (STATUS.SENT = '' OR STATUS.SENT IS NULL) "
                               "ORDER BY CASE WHEN STATUS.FILE = ? THEN 0 ELSE 1 END, STATUS.rowid",
                               {abbr, firstFile});
        if (rows.next()) return rows;
        fromOutBox = false;
    }
    auto rows = data.query(carrierQuery, params);
    if (!rows.next()) return std::nullopt;
    return rows;
}

}  // namespace qm::transmission
