// Writing one row of the carrier table (CARRIER). The table layer refuses a
// text wider than its field; the carrier settings are written with the cut
// rule instead: a text longer than its column keeps its first characters,
// as many as the column's width (DBFPutRsCarS). The values are collected and
// stored together by one bound UPDATE of the row, so a save that stops
// half-way writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/database.h"

namespace qm::common::tables {

// The first `width` characters of `value` (all of them when it is shorter).
std::string cutToWidth(std::string_view value, int width);

class CarrierRowEdit {
public:
    // Reads the field definitions of CARRIER in the database's folder.
    explicit CarrierRowEdit(db::Database& db);

    // DBFPutRsCarS: the text cut to the width of the column as the table
    // file defines it. A column the table lacks is db::DbError ColumnMissing
    // (3265), the error that triggers the carrier table's rebuild.
    void DBFPutRsCarS(std::string_view column, std::string_view value);
    // A value written as it is (numbers, dates, Null, a text that must not
    // be cut); the table layer refuses one that does not fit. A missing
    // column is ColumnMissing as above.
    void putWhole(std::string_view column, db::Value value);

    // The text the column would get from DBFPutRsCarS.
    std::string cutFor(std::string_view column, std::string_view value) const;
    int width(std::string_view column) const;

    // Writes the collected values into the row whose CAR_ABBR is
    // `carrierAbbr` (exact, as stored) and returns the rows changed.
    std::int64_t store(std::string_view carrierAbbr);
    // Writes the collected values as a new row (one bound INSERT), the
    // columns not written left blank.
    void append();
    bool empty() const { return values_.empty(); }

private:
    const dbf::FieldDef& field(std::string_view column) const;

    db::Database& db_;
    std::vector<dbf::FieldDef> fields_;
    std::vector<std::pair<std::string, db::Value>> values_;
};

}  // namespace qm::common::tables
