// A carrier's X12 work table <abbr>ANSI as the finishing reads and rewrites
// it: every live row read in one pass over the file and kept in memory, and
// each change (a segment's new text, a deleted row) written into the file
// at once. The validation engine's cursors on the same table read the file
// live and see every change as it is made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::finishing {

// RAWDATA and RAWDATA2 hold 250 characters each.
inline constexpr std::size_t kRawDataWidth = 250;

struct WorkRow {
    std::uint32_t recno = 0;  // the record's number in the file (stored order)
    // The loop keys and the segment number (32-bit, as the table's fields).
    std::int32_t rcvhl = 0, prvhl = 0, sbrhl = 0, pathl = 0, claim = 0, detail = 0, segindex = 0;
    bool excluded = false;
    bool removed = false;  // deleted from the file during this call
    std::string text;      // RAWDATA followed by RAWDATA2

    // RAWDATA as the table gives it: the first 250 characters, trailing
    // blanks dropped.
    std::string_view rawdata() const;
};

// A whole number field's stored bytes as the work table is read: blanks
// around, an optional '-' and 1 to 18 digits; nullopt for anything else
// (the table codec reads those).
std::optional<std::int64_t> PlainWholeNumber(std::string_view bytes);

// A work table's live rows as a reader that has just read them holds them,
// with the file they are of and dbf::changeCount() when they were taken. A
// WorkTable of that file takes them instead of reading it again, unless some
// table was written since.
struct WorkRowsRead {
    std::filesystem::path file;
    std::uint64_t changes = 0;
    std::vector<WorkRow> rows;
};

// "<abbr>ANSI" for a usable abbreviation (two letters or digits); a
// NumberedError 5 for anything else, so no outside text names a table.
std::string WorkTableName(std::string_view carrierAbbr);

class WorkTable {
public:
    // Opens <abbr>ANSI.dbf of the carrier folder (any letter case) and reads
    // its live rows. A missing table is db::DbError TableMissing (3078); a
    // table without the columns of a work table is db::DbError
    // ColumnMissing (3265). The rows of `read`, when it holds them for this
    // file and nothing was written since, are taken from it.
    WorkTable(const std::filesystem::path& carrierFolder, std::string_view carrierAbbr,
              WorkRowsRead* read = nullptr);

    const std::filesystem::path& path() const { return path_; }

    // The live rows in stored order. A text of more than 250 characters
    // keeps the blanks that end its first 250.
    std::vector<WorkRow>& rows() { return rows_; }

    // Writes `text` into the row: its first 250 characters into RAWDATA, the
    // rest into RAWDATA2 (emptied for a text of at most 250 characters).
    void store(WorkRow& row, std::string text);

    // Deletes the rows `doomed` picks, in the file and from rows(); returns
    // how many went. A failure leaves rows() holding exactly the rows still
    // live in the file.
    std::size_t removeWhere(const std::function<bool(const WorkRow&)>& doomed);

    // Many writes in a row (see dbf::Table::holdWrites; dbf::HeldWrites
    // holds them for a scope).
    void holdWrites() { table_.holdWrites(); }
    void releaseWrites() { table_.releaseWrites(); }

    // The rows ordered by RCVHL, PRVHL, SBRHL, PATHL, CLAIM, DETAIL,
    // SEGINDEX, rows equal in all of them kept in stored order: the loop
    // order in which the split wrote them.
    std::vector<WorkRow*> inLoopOrder();

private:
    void compact();

    std::filesystem::path path_;
    dbf::Table table_;
    int rawdata_ = -1, rawdata2_ = -1;
    std::vector<WorkRow> rows_;
};

}  // namespace qm::finishing
