/*
 * Fetches one carrier's row, checks that its columns are all there and copies them into a settings
 * struct. A missing column leads to one rebuild of the table and a second read; if the column is
 * still missing, or no row matches, a DbError is thrown. The column check comes before the row
 * check, so the table's layout is settled even for an unknown carrier. Null columns stay empty
 * optionals, except the unwrap setting, which is written back.
 */
#include "finishing/carrier_output_settings.h"

#include "common/tables/carrier_table.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"

namespace qm::finishing {
namespace {

// Every column read by name below must be listed here, or an older table lacking it would pass the
// check without being rebuilt.
constexpr const char* kColumns[] = {"CAR_ABBR", "ELEMENT", "SUBEL",   "SEGMENT", "UNWRAP",
                                    "BLOCK",    "OUTPUT_NM", "ZIPFILE", "ZIPPW"};

db::RowSet readRow(db::Database& data, std::string_view abbr) {
    return data.queryAll("SELECT * FROM CARRIER WHERE CAR_ABBR = ?", {std::string(abbr)});
}

const char* missingColumn(const db::RowSet& rows) {
    for (const char* column : kColumns)
        if (rows.columnIndex(column) < 0) return column;
    return nullptr;
}

// Null stays distinct from a stored 0, which the UNWRAP default below depends on.
std::optional<std::int64_t> number(const db::Value& v) {
    if (dbf::isNull(v)) return std::nullopt;
    return db::asInteger(v);
}

std::optional<std::string> text(const db::Value& v) {
    if (dbf::isNull(v)) return std::nullopt;
    return db::asText(v);
}

}  // namespace

CarrierOutputSettings ReadCarrierOutputSettings(const std::filesystem::path& dataFolder,
                                                std::string_view carrierAbbr) {
    CarrierOutputSettings out;
    db::Database data(dataFolder);
    db::RowSet rows = readRow(data, carrierAbbr);
    if (missingColumn(rows)) {
        // An older CARRIER: rebuild it in the current layout and read again.
        common::tables::UpdateCarrierStructure(dataFolder);
        out.tableRebuilt = true;
        // The handle opened before the rebuild is replaced, so the second read goes through one
        // opened on the new table.
        data = db::Database(dataFolder);
        rows = readRow(data, carrierAbbr);
        if (const char* still = missingColumn(rows))
            throw db::DbError(db::ErrorKind::ColumnMissing,
                              std::string("Item not found in this collection: no field '") + still +
                                  "' in table CARRIER.",
                              "CARRIER");
    }
    if (rows.rows.empty())
        throw db::DbError(db::ErrorKind::NoCurrentRecord,
                          "No current record: CARRIER has no row for carrier '" + std::string(carrierAbbr) + "'.",
                          "CARRIER");

    out.carrierAbbr = db::asText(rows.at(0, "CAR_ABBR"));
    out.separators.element = number(rows.at(0, "ELEMENT"));
    out.separators.subElement = number(rows.at(0, "SUBEL"));
    out.separators.terminator = number(rows.at(0, "SEGMENT"));
    out.layout.unwrap = number(rows.at(0, "UNWRAP"));
    out.layout.block = number(rows.at(0, "BLOCK"));
    out.outputName = text(rows.at(0, "OUTPUT_NM"));
    out.zipFile = text(rows.at(0, "ZIPFILE"));
    out.zipPassword = text(rows.at(0, "ZIPPW"));

    // Only a null is replaced; a stored 0 is kept.
    if (!out.layout.unwrap) {
        data.exec("UPDATE CARRIER SET UNWRAP = 1 WHERE CAR_ABBR = ?", {std::string(carrierAbbr)});
        out.layout.unwrap = 1;
        out.unwrapStored = true;
    }
    return out;
}

}  // namespace qm::finishing
