#include "altapoint/batch_table.h"

#include <cmath>
#include <vector>

#include "platform/db/database.h"

namespace qm::altapoint {

namespace {

using FT = dbf::FieldType;

// The widths here are repeated as the cut lengths and the 5-character check in WriteBatchTable, so
// both places must change together.
const std::vector<dbf::FieldDef>& batchFields() {
    static const std::vector<dbf::FieldDef> fields{
        {"CAR_ABBR", FT::Character, 5, 0}, {"CARRIER", FT::Character, 30, 0}, {"PROVIDER", FT::Character, 30, 0},
        {"PRVUNQID", FT::Character, 80, 0}, {"SBR_CODE", FT::Character, 15, 0}, {"PAT_CODE", FT::Character, 15, 0},
        {"LNAME", FT::Character, 15, 0},    {"FNAME", FT::Character, 20, 0},   {"MIDDLE", FT::Character, 15, 0},
        {"INVOICE", FT::Numeric, 11, 0}};
    return fields;
}

std::string cut(const std::string& text, std::size_t width) { return text.substr(0, std::min(text.size(), width)); }

}  // namespace

std::string UnmatchedCarrierAbbr(apdb::Connection& connection) {
    const db::RowSet rows =
        connection.query({"SELECT RCVIDS.CARABBR From RCVIDS WHERE RCVIDS.DESTID=?", {std::string("UNMATCHED")}});
    if (rows.rows.empty())
        return "TC";
    const db::Value& v = rows.rows[0][0];
    // A row whose CARABBR is not text, such as null, gives an empty abbreviation rather than "TC".
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    return {};
}

int WriteBatchTable(apdb::Connection& connection, const std::filesystem::path& apDataFolder,
                    const PreviewGrid& grid) {
    const std::string unmatched = UnmatchedCarrierAbbr(connection);

    std::vector<db::Params> rows;
    for (const PreviewRow& row : grid.rows()) {
        if (row.cells[ColExclude] != kKeptMark)
            continue;
        const auto& c = row.cells;
        std::string abbr = c[ColCarrierAbbr];
        if (abbr.find_first_not_of(' ') == std::string::npos)
            abbr = unmatched;
        if (abbr.size() > 5)
            throw BatchTableError("The carrier abbreviation \"" + abbr + "\" of invoice " + c[ColInvoice] +
                                  " is longer than 5 characters.");
        char* end = nullptr;
        const double invoice = std::strtod(c[ColInvoice].c_str(), &end);
        // The values must follow the column order of the INSERT below. The invoice is rounded to a
        // whole number, so "1042.0" is stored as 1042.
        rows.push_back({abbr, cut(c[ColCarrier], 30), cut(c[ColProvider], 30), cut(c[ColProviderId], 80),
                        cut(c[ColSubscriber], 15), cut(c[ColChart], 15), cut(c[ColLastName], 15),
                        cut(c[ColFirstName], 20), cut(c[ColMiddle], 15),
                        static_cast<std::int64_t>(std::llround(invoice))});
    }

    db::Database db(apDataFolder);
    if (db.tableExists("ECLAIMS"))
        db.dropTable("ECLAIMS");
    db.createTable("ECLAIMS", batchFields());
    for (const auto& values : rows)
        db.exec("INSERT INTO ECLAIMS (CAR_ABBR, CARRIER, PROVIDER, PRVUNQID, SBR_CODE, PAT_CODE, LNAME, FNAME, "
                "MIDDLE, INVOICE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                values);
    return static_cast<int>(rows.size());
}

}  // namespace qm::altapoint
