/*
 * Turns the kept preview rows into the ECLAIMS table in two passes. The first checks each kept row
 * and holds a pointer to it with its parsed invoice; the second replaces the table and inserts
 * those rows in the same order. Both checks that throw BatchTableError run before the database is
 * opened, so a refused claim leaves the earlier table as it was.
 */
#include "altapoint/ap7/batch_table.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/db/database.h"

namespace qm::altapoint::ap7 {

namespace {

using FT = dbf::FieldType;

// The order is a contract: the INSERT names the columns in this order, and cut() takes a position
// in this list, from 1 for CARRIER to 8 for MIDDLE.
const std::vector<dbf::FieldDef>& batchFields() {
    static const std::vector<dbf::FieldDef> fields{
        {"CAR_ABBR", FT::Character, 5, 0}, {"CARRIER", FT::Character, 30, 0}, {"PROVIDER", FT::Character, 30, 0},
        {"PRVUNQID", FT::Character, 80, 0}, {"SBR_CODE", FT::Character, 30, 0}, {"PAT_CODE", FT::Character, 30, 0},
        {"LNAME", FT::Character, 30, 0},    {"FNAME", FT::Character, 30, 0},   {"MIDDLE", FT::Character, 15, 0},
        {"INVOICE", FT::Numeric, 11, 0}};
    return fields;
}

std::string claimName(const PreviewRow& row) {
    return "invoice " + row.cells[ColInvoice] + " (chart " + row.cells[ColChart] + ")";
}

}  // namespace

int WriteAP7BatchTable(const std::filesystem::path& dataFolder, const PreviewGrid& grid) {
    // Checked before the table is touched: a refused claim leaves nothing.
    struct Kept {
        const PreviewRow* row;
        std::int64_t invoice;
    };
    std::vector<Kept> kept;
    for (const PreviewRow& row : grid.rows()) {
        if (row.cells[ColExclude] != kKeptMark)
            continue;
        // The 5 repeats the width of CAR_ABBR in batchFields(); the two must change together,
        // because this text is inserted without cut().
        if (row.cells[ColCarrierAbbr].size() > 5)
            throw BatchTableError("The carrier abbreviation \"" + row.cells[ColCarrierAbbr] + "\" of " +
                                  claimName(row) + " is longer than 5 characters.");
        const std::string& text = row.cells[ColInvoice];
        std::int64_t invoice = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), invoice);
        // from_chars stops at the first character that is no digit, so the end must be reached
        // too: "12a" stops after 12 and is refused, and so is " 12". 2147483648 parses in 64 bits
        // but fails the range.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || invoice < INT32_MIN ||
            invoice > INT32_MAX)
            throw BatchTableError("The invoice number of " + claimName(row) + " is not a whole number.");
        kept.push_back({&row, invoice});
    }

    db::Database db(dataFolder);
    if (db.tableExists("ECLAIMS"))
        db.dropTable("ECLAIMS");
    db.createTable("ECLAIMS", batchFields());
    // The widths as the table declares them.
    std::vector<std::size_t> widths;
    for (const auto& field : db.fields("ECLAIMS"))
        widths.push_back(static_cast<std::size_t>(field.length));
    const auto cut = [&](const std::string& text, std::size_t column) {
        return text.substr(0, std::min(text.size(), widths.at(column)));
    };
    for (const Kept& k : kept) {
        const auto& c = k.row->cells;
        db.exec("INSERT INTO ECLAIMS (CAR_ABBR, CARRIER, PROVIDER, PRVUNQID, SBR_CODE, PAT_CODE, LNAME, FNAME, "
                "MIDDLE, INVOICE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {c[ColCarrierAbbr], cut(c[ColCarrier], 1), cut(c[ColProvider], 2), cut(c[ColProviderId], 3),
                 cut(c[ColSubscriber], 4), cut(c[ColChart], 5), cut(c[ColLastName], 6), cut(c[ColFirstName], 7),
                 cut(c[ColMiddle], 8), k.invoice});
    }
    return static_cast<int>(kept.size());
}

}  // namespace qm::altapoint::ap7
