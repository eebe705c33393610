// A carrier's rule matrix as the matrix viewer lists it and writes it back:
// the X12 matrices (<abbr>MATRIX, <abbr>UBMTRX) and the NSF matrix (MATRIX).
//
// A list row is the row's texts: cell 0 the item text (ELEMENT_ID or
// REC_FLD), cells 1 to 7 the sub-items. X12: NAME, MIN, SIZE, TYPE, FORMAT,
// REQ and the hidden key; NSF: NAME, POS, SIZE, TYPE, REQ, CODING.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace qm::carriers {

enum class MatrixKind { X12, Nsf };

// "MATRIX" (exactly, with case) is the NSF matrix; any other name an X12 one.
MatrixKind matrixKindOf(std::string_view table);

struct MatrixColumn {
    std::string_view header;
    int widthTwips;
};
// The viewer's columns for the kind, item text first (the X12 key column is
// 1 twip wide: hidden).
const std::vector<MatrixColumn>& matrixColumns(MatrixKind kind);

using MatrixRow = std::vector<std::string>;

// Cells of a list row of the kind (X12 8, NSF 7).
inline std::size_t matrixCellCount(MatrixKind kind) { return kind == MatrixKind::X12 ? 8 : 7; }
inline constexpr std::size_t kX12KeyCell = 7;

// The X12 row key: SEGINDEX padded on the left with "0" to eight characters,
// "-", ELEMENT_ID ("00000400-NM101"); "" when the segment index is empty.
std::string matrixRowKey(std::string_view segIndex, std::string_view elementId);

// Reads every row of `table` in the carrier folder's database: stored order
// for the NSF matrix, sorted on the key (as text, stably) for an X12 matrix.
// A null or empty value leaves its cell empty. `progress` hears (rows read,
// row count) after each row. The table name is checked against the folder's
// tables (db errors: TableMissing, bad names NumberedError 3125).
std::vector<MatrixRow> ReadMatrixRows(db::Database& carrierDb, const std::string& table,
                                      const std::function<void(int, int)>& progress = {});

// Writes an X12 list row into `table`, addressed by the key's segment index
// and element ID: NAME, MIN, SIZE, REQ, TYPE, FORMAT, all bound values.
// MIN and SIZE must be numbers (blanks around them allowed); anything else,
// like a row whose key is empty, throws NumberedError and writes nothing.
void WriteX12MatrixRow(db::Database& carrierDb, const std::string& table, const MatrixRow& row);

// Writes an NSF list row into MATRIX by its REC_FLD: NAME, POS, SIZE, TYPE,
// REQ, CODING; POS and SIZE are turned into 16-bit whole numbers first
// (toInt16Rounded); a text that is no number (13) or out of range (6) throws
// NumberedError and writes nothing.
void WriteNsfMatrixRow(db::Database& carrierDb, const MatrixRow& row);

// A number typed as text, blanks around it allowed, rounded to the nearest
// whole number with a half going to the even neighbour (12.5 -> 12, 12.6 ->
// 13, 13.5 -> 14). Throws NumberedError 13 (not a number) or 6 (outside the
// 16-bit range).
std::int16_t toInt16Rounded(std::string_view text);

// The 0-based position of the first row from `start` on whose first text
// begins with `text`, ASCII letters compared without regard to case; nullopt
// when none does (or `start` is past the end).
std::optional<std::size_t> findRowStartingWith(const std::vector<std::string>& firstColumn, std::size_t start,
                                               std::string_view text);

}  // namespace qm::carriers
