/*
 * Collects column values for one CARRIER row and turns them into a single bound UPDATE or INSERT.
 * Each put looks its column up in the definitions read at construction, so an unknown column fails
 * before any SQL is built. Both store and append empty the collection only after the statement has
 * run; if exec throws, the values are still there.
 */
#include "common/tables/carrier_row.h"

#include "platform/ascii.h"

namespace qm::common::tables {

std::string cutToWidth(std::string_view value, int width) {
    // Without this, the cast to size_t would turn a negative width into a huge limit and nothing
    // would be cut.
    if (width < 0) width = 0;
    if (value.size() <= static_cast<std::size_t>(width)) return std::string(value);
    // Counts bytes, not letters: "ABCDE" with width 3 gives "ABC".
    return std::string(value.substr(0, static_cast<std::size_t>(width)));
}

// Keeps a reference to the database, which must outlive this object; the definitions are not read
// again if the table changes later.
CarrierRowEdit::CarrierRowEdit(db::Database& db) : db_(db), fields_(db.fields("CARRIER")) {}

const dbf::FieldDef& CarrierRowEdit::field(std::string_view column) const {
    for (const dbf::FieldDef& f : fields_)
        if (ascii::equalsCaseBlind(f.name, column)) return f;
    throw db::DbError(db::ErrorKind::ColumnMissing, "Item not found in this collection.", "CARRIER");
}

int CarrierRowEdit::width(std::string_view column) const { return field(column).length; }

std::string CarrierRowEdit::cutFor(std::string_view column, std::string_view value) const {
    const dbf::FieldDef& f = field(column);
    // Only Character columns are cut; dropping digits from another type would change its value.
    if (f.type != dbf::FieldType::Character) return std::string(value);
    return cutToWidth(value, f.length);
}

void CarrierRowEdit::DBFPutRsCarS(std::string_view column, std::string_view value) {
    const dbf::FieldDef& f = field(column);
    // Stores the name as the table file spells it, not as the caller did, because store and append
    // put it straight into the SQL text.
    values_.emplace_back(f.name, cutFor(column, value));
}

void CarrierRowEdit::putWhole(std::string_view column, db::Value value) {
    const dbf::FieldDef& f = field(column);
    values_.emplace_back(f.name, std::move(value));
}

std::int64_t CarrierRowEdit::store(std::string_view carrierAbbr) {
    // With nothing collected the SET list would be empty and the statement invalid, so no row is
    // touched.
    if (values_.empty()) return 0;
    std::string sql = "UPDATE CARRIER SET ";
    db::Params params;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i) sql += ", ";
        sql += values_[i].first + " = ?";  // names come from the table file itself
        params.push_back(values_[i].second);
    }
    // Exact match on the stored abbreviation (the table compares text case-blind).
    sql += " WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY";
    // Bound twice, once for each mark of the WHERE clause, and after the SET values because marks
    // are filled in order.
    params.emplace_back(std::string(carrierAbbr));
    params.emplace_back(std::string(carrierAbbr));
    std::int64_t changed = db_.exec(sql, params);
    values_.clear();
    return changed;
}

void CarrierRowEdit::append() {
    std::string sql = "INSERT INTO CARRIER (";
    std::string marks;
    db::Params params;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i) {
            sql += ", ";
            marks += ", ";
        }
        sql += values_[i].first;  // names come from the table file itself
        marks += "?";
        params.push_back(values_[i].second);
    }
    db_.exec(sql + ") VALUES (" + marks + ")", params);
    values_.clear();
}

}  // namespace qm::common::tables
