/*
 * Finds the claim an error belongs to, builds and stores its log row, and sets the exclusion mark.
 * Both HIST_TMP look-ups first pass the slot 9 text through claimNumberOf, so a slot without a
 * claim number never reaches the database. What findClaim returns feeds plainDialogLogRow, whose
 * row still lacks R_CODE, REASON and ACTION before it is ready for appendErrorRow. No state is
 * kept between calls.
 */
#include "errordialogs/claim_log.h"

#include "errordialogs/trim_blanks.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"

namespace qm::errordialogs {

namespace {

// Keeps Null apart from empty text: plainDialogLogRow writes "Not Applicable" for a Null chart
// number but not for an empty one.
std::optional<std::string> optionalText(const db::Rows& rows, std::string_view column) {
    if (rows.isNull(column))
        return std::nullopt;
    return rows.text(column);
}

// A text value cut to the width of its C field in `fields`; other values as given.
db::Value fitted(const db::Value& value, const std::vector<dbf::FieldDef>& fields, std::string_view column) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text)
        return value;
    // A 12-character text for a field of length 10 keeps its first 10. A text that fits, or a
    // column that matches no Character field, falls through to the unchanged value.
    for (const dbf::FieldDef& field : fields) {
        if (field.type != dbf::FieldType::Character)
            continue;
        if (!ascii::equalsCaseBlind(field.name, column))
            continue;
        if (static_cast<int>(text->size()) > field.length)
            return text->substr(0, static_cast<std::size_t>(field.length));
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> claimNumberOf(std::string_view slot9) {
    slot9 = trimBlanks(slot9);
    // Eighteen digits always fit in int64_t, whose largest value has 19, so the sum below cannot
    // overflow. The limit counts leading zeros too.
    if (slot9.empty() || slot9.size() > 18)
        return std::nullopt;
    std::int64_t number = 0;
    for (const char c : slot9) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string ClaimRow::patientName() const {
    return lastName.value_or("") + ", " + firstName.value_or("");
}

std::optional<ClaimRow> findClaim(db::Database& dataDb, std::string_view slot9) {
    const std::optional<std::int64_t> number = claimNumberOf(slot9);
    if (!number)
        return std::nullopt;
    // Binding the number instead of the slot's text lets "0012" find UCN 12.
    db::Rows rows = dataDb.query(
        "SELECT UCN, LNAME, FNAME, CHARTNO, PROVIDER, CHARGE, DOS1, PROCMOD FROM HIST_TMP WHERE UCN = ?",
        {*number});
    if (!rows.next())
        return std::nullopt;
    ClaimRow claim;
    claim.ucn = rows.integer("UCN");
    claim.lastName = optionalText(rows, "LNAME");
    claim.firstName = optionalText(rows, "FNAME");
    claim.chartNo = optionalText(rows, "CHARTNO");
    claim.provider = optionalText(rows, "PROVIDER");
    claim.charge = rows.get("CHARGE");
    claim.dos1 = rows.get("DOS1");
    claim.procMod = rows.get("PROCMOD");
    return claim;
}

ErrorLogRow plainDialogLogRow(const std::optional<ClaimRow>& claim) {
    ErrorLogRow row;
    // CHARTNO, DOS1, PROCMOD and PROVIDER stay Null here.
    if (!claim) {
        row.ptName = std::string();
        row.charge = 0.0;
        return row;
    }
    row.ptName = claim->patientName();
    row.chartNo = claim->chartNo.value_or("Not Applicable");
    row.charge = claim->charge;
    row.dos1 = claim->dos1;
    if (claim->provider)
        row.provider = *claim->provider;
    row.procMod = claim->procMod;
    return row;
}

void appendErrorRow(db::Database& dataDb, const ErrorLogRow& row) {
    // The widths come from the table itself, so the cut follows its actual layout. The values
    // below must stay in the order of the column list.
    const std::vector<dbf::FieldDef> fields = dataDb.fields("ERRORS");
    dataDb.exec(
        "INSERT INTO ERRORS (CHARTNO, PTNAME, DOS1, PROCMOD, CHARGE, PROVIDER, R_CODE, REASON, ACTION) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {fitted(row.chartNo, fields, "CHARTNO"), fitted(row.ptName, fields, "PTNAME"), row.dos1,
         fitted(row.procMod, fields, "PROCMOD"), row.charge, fitted(row.provider, fields, "PROVIDER"),
         fitted(row.rCode, fields, "R_CODE"), fitted(row.reason, fields, "REASON"),
         fitted(row.action, fields, "ACTION")});
}

bool markClaimExcluded(db::Database& dataDb, std::string_view slot9) {
    const std::optional<std::int64_t> number = claimNumberOf(slot9);
    if (!number)
        return false;
    db::Recordset claims = db::Recordset::openTable(dataDb, "HIST_TMP", "UCN = ?", {}, {*number});
    if (claims.eof())
        return false;
    // A current row is needed from here on, hence the eof test first; edit, set and update must
    // keep this order.
    claims.edit();
    claims.set("EXCLUDED", true);
    claims.update();
    return true;
}

}  // namespace qm::errordialogs
