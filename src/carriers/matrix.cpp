/*
 * Loads a carrier's rule table into rows of text cells and writes single edited rows back to it.
 * The table name picks one of two layouts, which decides the columns read, their cell order and
 * whether rows are sorted. An X12 row carries a key built on reading from its segment index and
 * element ID; the update takes that key apart again to find its record, so the key cell must come
 * back unchanged. Numeric cells are parsed before an UPDATE runs, and bad ones raise a numbered
 * error.
 */
#include "carriers/matrix.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "carriers/rule_tables.h"
#include "platform/ascii.h"
#include "platform/db/field_values.h"
#include "platform/numbered_error.h"

namespace qm::carriers {
namespace {

// A decimal number with blanks around it, nothing else.
std::optional<double> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // Keeps out forms strtod would accept, such as "1e5", "0x10", "inf" or a leading tab.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The end check rejects text that passes the character filter but is not one number: "1-2"
    // stops after the 1, and "-" consumes nothing.
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

db::Value numberValue(double v) {
    // Whole values are bound as integers, so 3.0 goes out as 3 while 2.5 stays a double. The 1e15
    // limit keeps the cast well inside the 64-bit range.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return static_cast<std::int64_t>(v);
    return v;
}

const std::string& cell(const MatrixRow& row, std::size_t i) {
    // Static because a reference to it is returned; a row shorter than expected reads as blank
    // cells.
    static const std::string empty;
    return i < row.size() ? row[i] : empty;
}

std::string cellText(const db::RowSet& rows, std::size_t r, int column) {
    // A negative column means the table lacks it, and its cells read as empty text.
    return column < 0 ? std::string() : db::valueText(rows.rows[r][static_cast<std::size_t>(column)]);
}

}  // namespace

MatrixKind matrixKindOf(std::string_view table) {
    return table == kNsfMatrixTable ? MatrixKind::Nsf : MatrixKind::X12;
}

const std::vector<MatrixColumn>& matrixColumns(MatrixKind kind) {
    // The order must match the cell order ReadMatrixRows fills: MAX shows the SIZE column, and
    // KEYFIELD comes last, after the seven table columns.
    static const std::vector<MatrixColumn> x12{{"ELEMENT", 1000}, {"NAME", 3000},  {"MIN", 800},
                                               {"MAX", 800},      {"Type", 1000},  {"Format", 1000},
                                               {"Required", 1000}, {"KEYFIELD", 1}};
    static const std::vector<MatrixColumn> nsf{{"REC_FLD", 1000}, {"Name", 3000},     {"Position", 1000},
                                               {"Size", 500},     {"Type", 1000},     {"Required", 1200},
                                               {"Coding", 1000}};
    return kind == MatrixKind::X12 ? x12 : nsf;
}

std::string matrixRowKey(std::string_view segIndex, std::string_view elementId) {
    if (segIndex.empty()) return {};
    // Zero padding makes text order follow numeric order: index 12 with element NM103 gives
    // "00000012-NM103", which sorts after index 9. The size test keeps the unsigned subtraction
    // from wrapping for longer indexes.
    std::string key(segIndex.size() < 8 ? 8 - segIndex.size() : 0, '0');
    key += segIndex;
    key += '-';
    key += elementId;
    return key;
}

std::vector<MatrixRow> ReadMatrixRows(db::Database& carrierDb, const std::string& table,
                                      const std::function<void(int, int)>& progress) {
    const MatrixKind kind = matrixKindOf(table);
    // The name is joined into the SQL text, where it cannot be a bound parameter, so an X12 name
    // goes through checkedTableName first.
    const std::string name = kind == MatrixKind::Nsf ? std::string("Matrix") : checkedTableName(table);
    if (!carrierDb.tableExists(name))
        throw NumberedError(3078, "The database engine cannot find the input table or query '" + name + "'.");
    const db::RowSet rows = carrierDb.queryAll("SELECT * FROM " + name);
    static const char* const x12Columns[] = {"ELEMENT_ID", "NAME", "MIN", "SIZE", "TYPE", "FORMAT", "REQ"};
    static const char* const nsfColumns[] = {"REC_FLD", "NAME", "POS", "SIZE", "TYPE", "REQ", "CODING"};
    const char* const* columns = kind == MatrixKind::X12 ? x12Columns : nsfColumns;
    int index[7];
    for (int i = 0; i < 7; ++i) index[i] = rows.columnIndex(columns[i]);
    const int segIndex = rows.columnIndex("SEGINDEX");

    std::vector<MatrixRow> list;
    list.reserve(rows.rows.size());
    const int total = static_cast<int>(rows.rows.size());
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        MatrixRow row(matrixCellCount(kind));
        for (int i = 0; i < 7; ++i) row[static_cast<std::size_t>(i)] = cellText(rows, r, index[i]);
        if (kind == MatrixKind::X12) row[kX12KeyCell] = matrixRowKey(cellText(rows, r, segIndex), row[0]);
        list.push_back(std::move(row));
        if (progress) progress(static_cast<int>(r) + 1, total);
    }
    // Rows with equal keys keep the order the query gave, and rows without a segment index, whose
    // key is empty, come first. NSF rows stay in query order.
    if (kind == MatrixKind::X12)
        std::stable_sort(list.begin(), list.end(),
                         [](const MatrixRow& a, const MatrixRow& b) { return a[kX12KeyCell] < b[kX12KeyCell]; });
    return list;
}

void WriteX12MatrixRow(db::Database& carrierDb, const std::string& table, const MatrixRow& row) {
    const std::string name = checkedTableName(table);
    const std::string& key = cell(row, kX12KeyCell);
    // The first dash ends the segment index, so an element ID may itself contain dashes.
    const auto dash = key.find('-');
    if (key.empty() || dash == std::string::npos)
        throw NumberedError(5, "The row has no segment index, so it cannot be written back.");
    const auto segIndex = parseNumber(std::string_view(key).substr(0, dash));
    if (!segIndex) throw NumberedError(13, "Type mismatch: the row key '" + key + "' holds no segment index.");
    const auto min = parseNumber(cell(row, 2));
    const auto size = parseNumber(cell(row, 3));
    if (!min || !size)
        throw NumberedError(3144, "Syntax error in UPDATE statement: the minimum and the maximum must be numbers (Min '" +
                                      cell(row, 2) + "', Maximum '" + cell(row, 3) + "').");
    // The record is found by the key's element ID, not by cell 0, so a change to the ELEMENT cell
    // is not stored.
    carrierDb.exec("UPDATE " + name +
                       " SET \"NAME\" = ?, \"MIN\" = ?, \"SIZE\" = ?, \"REQ\" = ?, \"TYPE\" = ?, \"FORMAT\" = ?"
                       " WHERE SEGINDEX = ? AND ELEMENT_ID = ?",
                   {cell(row, 1), numberValue(*min), numberValue(*size), cell(row, 6), cell(row, 4), cell(row, 5),
                    numberValue(*segIndex), key.substr(dash + 1)});
}

std::int16_t toInt16Rounded(std::string_view text) {
    const auto v = parseNumber(text);
    if (!v) throw NumberedError(13, "Type mismatch: '" + std::string(text) + "' is not a number.");
    // So 2.5 becomes 2 and 3.5 becomes 4. The range is tested after rounding and before the cast:
    // 32767.4 passes as 32767, while 32767.5 rounds to 32768 and is refused.
    const double rounded = std::nearbyint(*v);  // the default rounding mode: a half to the even neighbour
    if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max())
        throw NumberedError(6, "Overflow: '" + std::string(text) + "' does not fit a whole number field.");
    return static_cast<std::int16_t>(rounded);
}

void WriteNsfMatrixRow(db::Database& carrierDb, const MatrixRow& row) {
    // Both numbers are converted before the UPDATE, so a bad one throws with the table untouched.
    const std::int16_t pos = toInt16Rounded(cell(row, 2));
    const std::int16_t size = toInt16Rounded(cell(row, 3));
    carrierDb.exec(
        "UPDATE Matrix SET \"NAME\" = ?, POS = ?, \"SIZE\" = ?, \"TYPE\" = ?, REQ = ?, CODING = ? WHERE REC_FLD = ?",
        {cell(row, 1), static_cast<std::int64_t>(pos), static_cast<std::int64_t>(size), cell(row, 4), cell(row, 5),
         cell(row, 6), cell(row, 0)});
}

// The search includes `start` and does not wrap round; to find the next match, pass the last
// result plus one. An empty text matches the row at `start`, if there is one.
std::optional<std::size_t> findRowStartingWith(const std::vector<std::string>& firstColumn, std::size_t start,
                                               std::string_view text) {
    for (std::size_t i = start; i < firstColumn.size(); ++i) {
        const std::string& t = firstColumn[i];
        if (t.size() >= text.size() && ascii::equalsCaseBlind(std::string_view(t).substr(0, text.size()), text))
            return i;
    }
    return std::nullopt;
}

}  // namespace qm::carriers
