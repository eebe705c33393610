#include "eligibility/wizard_tables.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace qm::eligibility {

std::vector<std::string> ServiceCodeItems(const std::string& dataFolder, std::string_view table) {
    db::Database dataDb(dataFolder);
    if (!dataDb.tableExists(table)) throw db::DbError(db::ErrorKind::TableMissing, "The table " + std::string(table) + " was not found.");
    std::vector<std::string> items;
    // Only the two fixed table names reach this text.
    auto rows = dataDb.query("SELECT CODE, \"Desc\" FROM \"" + std::string(table) + "\"");
    while (rows.next()) items.push_back(rows.text(0) + " = " + rows.text(1));
    return items;
}

std::optional<PayerRoute> FindPayerRoute(const std::string& dataFolder, const std::string& payerId) {
    db::Database dataDb(dataFolder);
    auto rows = dataDb.query("SELECT CARABBR, CARRIER_NA FROM RCVIDS WHERE DESTID = ?", {payerId});
    if (!rows.next()) return std::nullopt;
    return PayerRoute{rows.text(0), rows.text(1)};
}

}  // namespace qm::eligibility
