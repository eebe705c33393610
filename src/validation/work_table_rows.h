// The carrier's work table (<abbr>ANSI) as the walk reads it: every row's
// keys and text read with one pass when the carrier's check opens the table,
// so that the walk, the record keys and the search for a claim's segment read
// memory instead of the file.
//
// What is held stays true only while nothing is written. The engine's own
// writes say which rows they touch (WorkRowsWrite); any other write to any
// table of this process (a dialog's ERRORS row, say) makes every row stale.
// A stale row is read again from the file the next time it is asked for, so
// a row always reads as the file holds it now. The engine never adds or
// removes rows, nor changes a row's SEGINDEX or CLAIM; positions hold for the
// whole check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "finishing/work_table.h"
#include "validation/engine_context.h"

namespace qm::validation {

class WorkTableRows {
public:
    // Forgets the table (a new carrier's check begins).
    void clear();

    // Reads `table` and opens the walk's cursor `walk` on it, over the rows
    // of the same read. False when the table's layout is not the usual one (a
    // column the walk reads missing, SEGINDEX or CLAIM not numbers) or its
    // rows are not the cursor's: the engine then reads through its cursor.
    // A cursor that cannot be opened throws as Recordset::openTable does.
    bool open(db::Database& carrierDb, const std::string& table, std::optional<db::Recordset>& walk);
    bool isOpen() const { return open_; }

    // Row `position` (the walk cursor's absolute position) as the file holds
    // it now. Only while open.
    RecordKeys keys(long position);
    // RAWDATA followed by RAWDATA2.
    std::string text(long position);
    SegmentText segmentText(long position);
    // The text is what the row holds, split at `splitAt` as it is stored (the
    // first part in RAWDATA, the rest in RAWDATA2, blank when there is none):
    // writing it back would change nothing.
    bool holds(long position, std::string_view text, std::size_t splitAt);

    // The position of the first row (excluded rows included) with this
    // SEGINDEX and CLAIM; nullopt when there is none.
    std::optional<long> firstOf(long segIndex, long claim) const;

    // Every row as the finishing reads the table, as the file holds it now
    // (a row changed since it was read is read again), for the finishing to
    // take instead of reading the table itself; nullopt when the table or a
    // row is not in the form the finishing reads the same way (it then reads
    // the table). The rows are forgotten as they are handed over: only
    // clear() may follow a hand-over.
    std::optional<finishing::WorkRowsRead> handOver();

private:
    friend class WorkRowsWrite;
    class RecordFields;

    // A row in little room: the keys as 32-bit numbers (a row with a key
    // beyond them is `wide`: its keys are in wideKeys_, the row holds them
    // as the finishing does, at the nearest 32-bit number).
    struct Row {
        std::int32_t seg = 0, claim = 0, prv = 0, sbr = 0, pat = 0;
        // For the finishing: RCVHL and DETAIL (as the finishing holds them).
        std::int32_t rcv = 0, detail = 0;
        std::uint32_t recno = 0;                                     // the record's number in the file
        std::uint32_t chunk = 0, textAt = 0;                         // in text_[chunk]
        std::uint32_t rawLength = 0, raw2Length = 0;
        std::uint32_t generation = 0;                                // 0: stale
        bool claimNull : 1 = false;
        bool excluded : 1 = false;
        bool raw2Null : 1 = true;
        bool hasSegKey : 1 = false;  // SEGINDEX is one a bound whole number finds
        bool wide : 1 = false;
        // Read from its record in the form the finishing reads the same way
        // (plain whole numbers, RAWDATA padded with blanks only, a T/F flag).
        bool finishingForm : 1 = false;
    };
    // Consecutive rows of one claim (as a bound CLAIM number finds it):
    // [first, end).
    struct ClaimRun {
        std::int64_t claim = 0;
        long first = 0, end = 0;
    };
    // A row's keys as the cursor reads them (Null read as 0).
    struct Keys {
        std::int64_t seg = 0, claim = 0, prv = 0, sbr = 0, pat = 0;
        bool claimNull = false, excluded = false;
    };

    bool read(db::Database& carrierDb, const std::string& table, std::optional<db::Recordset>& walk);
    // The row of record `recno`, read from its image; true when its CLAIM is
    // one a bound whole number finds.
    bool take(std::size_t position, Row& row, const RecordFields& fields, std::string_view record,
              std::uint32_t recno);
    // After any write of this process: the rows whose records it changed
    // are read again; when the table layer cannot tell which, every row is
    // stale.
    void catchUp();
    void staleAll();
    // Reads again the rows of the records written since fileMark_; false
    // when they cannot be told or read (nothing is then taken as read).
    bool readChanged();
    // Reads the rows at `positions` (ascending) again from their records,
    // neighbours with one read. False when a record is no longer live.
    bool readRows(const dbf::Table& file, const RecordFields& fields, const std::vector<std::size_t>& positions);
    const Row& fresh(long position);
    void readAgain(long position);
    // The keys of the row at `position`, then RAWDATA and RAWDATA2 as text
    // (Null read as "").
    void store(std::size_t position, Row& row, const Keys& keys, std::string_view rawData, std::string_view rawData2,
               bool raw2Null);

    std::string_view raw(const Row& r) const {
        return std::string_view(text_[r.chunk]).substr(r.textAt, r.rawLength);
    }
    std::string_view raw2(const Row& r) const {
        return std::string_view(text_[r.chunk]).substr(r.textAt + r.rawLength, r.raw2Length);
    }

    bool open_ = false;
    std::vector<Row> rows_;
    // The keys of the wide rows, by position.
    std::unordered_map<std::size_t, Keys> wideKeys_;
    // Every row's RAWDATA and RAWDATA2, one after the other, in pieces of
    // a few kilobytes that the hand-over frees as it goes.
    std::vector<std::string> text_;
    // The runs of rows of each claim, by claim, each claim's in stored order.
    std::vector<ClaimRun> claimRuns_;
    db::Database* carrierDb_ = nullptr;
    std::string table_;
    std::filesystem::path file_;
    std::optional<db::Recordset> reader_;  // reads stale rows again (opened when first needed)
    std::uint32_t generation_ = 1;
    std::uint64_t knownChanges_ = 0;  // the write counter as of the last write accounted for
    // The file as read (device and inode), the table layer's count of its
    // writes accounted for, and whether that count still tells which
    // records changed.
    std::uint64_t device_ = 0, inode_ = 0, fileMark_ = 0;
    bool logged_ = false;
    std::optional<dbf::Table> records_;  // reads the changed records (opened when first needed)
};

// A write of the engine to the work table, or to another table: the rows it
// touches are read again afterwards (`position` -1: any row). Made just
// before the write, ended just after it.
class WorkRowsWrite {
public:
    static constexpr long kAnyRow = -1;
    static constexpr long kNoRow = -2;  // a write to another table
    WorkRowsWrite(WorkTableRows& rows, long position);
    ~WorkRowsWrite();
    WorkRowsWrite(const WorkRowsWrite&) = delete;
    WorkRowsWrite& operator=(const WorkRowsWrite&) = delete;

private:
    WorkTableRows& rows_;
    long position_;
};

}  // namespace qm::validation
