/*
 * Reads the wizard's code lists and payer routes from the data folder; each call opens the folder
 * afresh and keeps nothing for the next.
 */
#include "eligibility/wizard_tables.h"

#include "common/x12_text.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace qm::eligibility {

std::vector<std::string> ServiceCodeItems(const std::string& dataFolder, std::string_view table) {
    db::Database dataDb(dataFolder);
    // Checked before the query, because the table name becomes part of the statement text; a
    // missing table ends here as TableMissing.
    if (!dataDb.tableExists(table)) throw db::DbError(db::ErrorKind::TableMissing, "The table " + std::string(table) + " was not found.");
    std::vector<std::string> items;
    // Only the two fixed table names reach this text.
    auto rows = dataDb.query("SELECT CODE, \"Desc\" FROM \"" + std::string(table) + "\"");
    while (rows.next()) items.push_back(rows.text(0) + " = " + rows.text(1));
    return items;
}

std::optional<PayerRoute> FindPayerRoute(const std::string& dataFolder, const std::string& payerId) {
    db::Database dataDb(dataFolder);
    std::string id = common::toX12Charset(payerId);  // a no-break space or a tab is a blank here
    while (!id.empty() && id.back() == ' ') id.pop_back();
    while (!id.empty() && id.front() == ' ') id.erase(0, 1);
    // Both sides are trimmed and compared without letter case, so " ab12 " finds a stored "AB12";
    // of several matches the first row returned wins.
    auto rows = dataDb.query(
        "SELECT CARABBR, CARRIER_NA, TRIM(DESTID) FROM RCVIDS WHERE TRIM(DESTID) = ? COLLATE NOCASE", {id});
    if (!rows.next()) return std::nullopt;
    return PayerRoute{rows.text(0), rows.text(1), rows.text(2)};
}

}  // namespace qm::eligibility
