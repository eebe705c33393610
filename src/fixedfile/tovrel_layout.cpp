/*
 * Turns the raw rows of TOVRELMX into checked layout rows, kept in the order the query returned
 * them. A first pass reads numbers, names and flags; a second works out which rows place text,
 * since inside a code block that depends on neighbouring rows; a third checks position and size
 * for those rows alone. Cells may arrive as text, integer or floating point, so two small readers
 * bring them to one form. A broken rule ends the reading with a TovrelLayoutError, so the caller
 * gets a full layout or none.
 */
#include "fixedfile/tovrel_layout.h"

#include <algorithm>
#include <cmath>

#include "common/routines.h"
#include "common/vbformat.h"
#include "errordialogs/trim_blanks.h"

namespace qm::fixedfile {

namespace {

std::string trimmed(const std::string& text) { return std::string(errordialogs::trimBlanks(text)); }

// An absent column (negative index) and a cell of no handled kind both give nullopt, which keeps a
// missing CODING distinct from an empty one.
std::optional<std::string> textOf(const db::RowSet& table, std::size_t row, int column) {
    if (column < 0) return std::nullopt;
    const db::Value& v = table.rows[row][static_cast<std::size_t>(column)];
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return common::CStr(*d);
    if (const auto* b = std::get_if<bool>(&v)) return std::string(*b ? "True" : "False");
    return std::nullopt;
}

// Accepts a number however the cell stores it: 12, 12.0 and " 12 " give 12, while 12.5 and the
// text "12.0" give nullopt.
std::optional<long long> wholeNumber(const db::RowSet& table, std::size_t row, int column) {
    if (column < 0) return std::nullopt;
    const db::Value& v = table.rows[row][static_cast<std::size_t>(column)];
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) < 1e9) return static_cast<long long>(*d);
        return std::nullopt;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string t = trimmed(*s);
        // Nine characters, sign included, keep stoll from overflowing; the next check turns away a
        // lone sign.
        if (t.empty() || t.size() > 9) return std::nullopt;
        std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
        if (i == t.size() || t.find_first_not_of("0123456789", i) != std::string::npos) return std::nullopt;
        return std::stoll(t);
    }
    return std::nullopt;
}

// The fault continues the sentence begun here, so it starts with a verb and ends with a full stop.
// Since this never returns, callers may dereference their optionals right after it.
[[noreturn]] void refuse(int row, const std::string& fault) {
    throw TovrelLayoutError("Row " + std::to_string(row) + " of the layout table TOVRELMX " + fault +
                            " The Tovrel file cannot be made until the layout is corrected.");
}

}  // namespace

bool TovrelLayoutRow::isCodeSlot() const { return common::UCase(trimmed(apField)) == "CODE"; }

bool TovrelLayoutRow::placesValue() const { return !apTable.empty() && !apField.empty(); }

std::vector<TovrelLayoutRow> ReadTovrelLayout(const db::RowSet& table) {
    const int cField = table.columnIndex("TOVREL_FLD");
    const int cTable = table.columnIndex("AP_TABLE");
    const int cColumn = table.columnIndex("AP_FIELD");
    const int cCoding = table.columnIndex("CODING");
    const int cReq = table.columnIndex("REQ");
    const int cPos = table.columnIndex("pos");
    const int cSize = table.columnIndex("Size");
    const int cName = table.columnIndex("name");
    if (cField < 0) throw TovrelLayoutError("The layout table TOVRELMX has no column TOVREL_FLD.");

    std::vector<TovrelLayoutRow> rows;
    rows.reserve(table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        TovrelLayoutRow row;
        row.rowNumber = static_cast<int>(r + 1);
        const auto field = wholeNumber(table, r, cField);
        // Integer cells come through wholeNumber without a limit, so this range check is what
        // protects the cast to int.
        if (!field || *field < -999999999 || *field > 999999999)
            refuse(row.rowNumber, "has no whole number in TOVREL_FLD.");
        row.field = static_cast<int>(*field);
        row.apTable = textOf(table, r, cTable).value_or("");
        row.apField = textOf(table, r, cColumn).value_or("");
        row.coding = textOf(table, r, cCoding);
        row.required = trimmed(textOf(table, r, cReq).value_or("")) == "R";
        row.name = textOf(table, r, cName).value_or("");
        rows.push_back(std::move(row));
    }

    // Which rows place text: ordinary rows with a table and a column, and the
    // code slots of each block (42 up to its 63).
    std::vector<bool> places(rows.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Slots count from the 42 row up to the first row that is not CODE. With rows 42 CODE, 43
        // CODE, 44 other, 63, the first two place text and 44 does not, even if it names a table
        // and column.
        if (rows[r].field == kCodeBlockStart) {
            std::size_t end = r;
            while (end < rows.size() && rows[end].field != kCodeBlockEnd) ++end;
            if (end == rows.size())
                refuse(rows[r].rowNumber, "opens the procedure-code block (42), but no row numbered 63 ends it.");
            for (std::size_t s = r; s < end && rows[s].isCodeSlot(); ++s) places[s] = true;
            r = end;  // the row numbered 63 places nothing
            continue;
        }
        places[r] = rows[r].placesValue();
    }
    // Rows that place nothing keep pos and size 0, so odd values in them do not stop a run.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!places[r]) continue;
        const auto pos = wholeNumber(table, r, cPos);
        const auto size = wholeNumber(table, r, cSize);
        if (!pos) refuse(rows[r].rowNumber, "has no whole number in pos.");
        if (*pos < 1 || *pos > kTovrelRecordLength) refuse(rows[r].rowNumber, "has a pos outside 1 to 382.");
        if (!size) refuse(rows[r].rowNumber, "has no whole number in Size.");
        if (*size < 0) refuse(rows[r].rowNumber, "has a negative Size.");
        rows[r].pos = static_cast<int>(*pos);
        // A field never reaches past the record's end, however wide it says it is.
        rows[r].size = static_cast<int>(std::min<long long>(*size, kTovrelRecordLength));
    }
    return rows;
}

std::vector<TovrelLayoutRow> LoadTovrelLayout(db::Database& dataDb) {
    return ReadTovrelLayout(dataDb.queryAll("SELECT * FROM TOVRELMX"));
}

}  // namespace qm::fixedfile
