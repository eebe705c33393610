// dBase III table files (.dbf, with .dbt memo files): read, write, create, pack.
//
// Text is bytes (Windows-1252); nothing here transcodes. A table is read live:
// every call sees the file as it is now (other handles may append or rewrite
// records). Writes are crash-safe in the dBase way: a record is written before
// the header's count is raised, and a reader trusts the smaller of the header
// count and what the file length holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/numbered_error.h"

namespace qm::dbf {

enum class FieldType : char {
    Character = 'C',  // up to 254 bytes, space padded
    Numeric = 'N',    // right-aligned digits, with decimals
    Float = 'F',      // as Numeric
    Date = 'D',       // 8 bytes YYYYMMDD
    Logical = 'L',    // T/F/Y/N/?
    Memo = 'M',       // 10-digit block number into the .dbt file
};

struct FieldDef {
    std::string name;  // up to 10 characters, stored upper-case
    FieldType type = FieldType::Character;
    int length = 0;    // C: 1..254; N/F: 1..20; D: 8; L: 1; M: 10
    int decimals = 0;  // N/F only
};

// A field value. Blank fields read as Null. Dates are text "YYYYMMDD".
// Numbers without decimals read as Integer, with decimals as Real.
using Value = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// True when year, month and day make a real calendar date (year 1 or later),
// as a D field must hold.
bool validDate(int year, int month, int day);

enum class ErrorKind {
    NotFound,      // the file does not exist
    Exists,        // create: the file already exists
    NotDbf,        // not a dBase III file
    Corrupt,       // header or descriptors damaged
    Truncated,     // shorter than its header says
    NoSuchField,   // a field name the table does not have
    ValueTooWide,  // a value longer than its field
    BadValue,      // a value the field type cannot hold (text in N, bad date)
    BadDefinition, // create: bad field definition
    RecordRange,   // a record number outside the table
    Locked,        // the file is in use
    Io,            // a read or write failed
    LayoutChanged, // the file was replaced by one with another record layout
};

// The message names the file. number() is the classic database engine's
// error number for the kind (see errorNumberFor in dbf.cpp).
int errorNumberFor(ErrorKind kind);

class DbfError : public NumberedError {
public:
    DbfError(ErrorKind kind, std::filesystem::path file, const std::string& message)
        : NumberedError(errorNumberFor(kind), message), kind_(kind), file_(std::move(file)) {}
    ErrorKind kind() const { return kind_; }
    const std::filesystem::path& file() const { return file_; }

private:
    ErrorKind kind_;
    std::filesystem::path file_;
};

// Marks `file` as a work table of this process's run: a table the run makes
// for itself and makes anew whenever it starts over. Its changes stay whole
// or none (the undo journal, a failed write put back, a kill settled at the
// next open) but are not flushed to the disk: after a power cut the run is
// made again from the start, so a flush would guard nothing. Holds for this
// file (by its number and path) in this process.
void markWorkTable(const std::filesystem::path& file);

// Marks `file` as a run table of this process: a table a run keeps its own
// state in (which claims it excluded, stamped, finished), that its next start
// reads. A change of one record is not flushed by itself: it goes to the
// disk with the run's next durable point (flushWrittenTables). Changes of
// several records stay whole or none under a power cut. Holds for this file
// (by its number and path) in this process.
void markRunTable(const std::filesystem::path& file);

// How a new table is kept on the disk.
enum class Keeping {
    Durable,  // its header is flushed before it gets its name (every table unless told)
    Run,      // a run table (see markRunTable): its header goes to the disk with
              // the run's next durable point (flushWrittenTables)
    Work,     // a work table (see markWorkTable): never flushed
};
// The next table this process makes at `file` (the path given to
// Table::create) is kept as `keeping`, and is a run or work table from the
// moment it is made. A run or work table a power cut leaves without its
// header is one its run makes anew (see cutShortWhenMade).
void keepNextTableAs(const std::filesystem::path& file, Keeping keeping);

// True when `file` is too short to hold a table's header and no journal of a
// change lies beside it: a table whose making never reached the disk (a run
// or work table made without a flush, then a power cut). Nothing of it can
// be read, and nothing a run counted on was in it.
bool cutShortWhenMade(const std::filesystem::path& file);

// Flushes to the disk what this process wrote to its tables (work tables
// aside) and did not flush yet: appends, one-record changes of run tables.
// The table layer calls it before anything that counts on those writes (a
// table's removal, a change of several records, a one-record statement that
// is flushed at once), and a run at its durable points.
void flushWrittenTables();

// Counters of this process's writes to table files, for readers that keep
// what they read: `changes` moves after every write of any table, `growth`
// after every write that may change a table's record count or layout
// (appends, zap, pack, create). Other processes' writes do not move them.
std::uint64_t changeCount();
std::uint64_t growthCount();
// The same for the writes of one file (by its device and inode numbers).
std::uint64_t changeCountOf(std::uint64_t device, std::uint64_t inode);
std::uint64_t growthCountOf(std::uint64_t device, std::uint64_t inode);
// The records of one file that this process's writes changed since `mark`
// (a changeCountOf value of the file), in ascending order; `mark` moves on
// to the file's count now. Nullopt when a write since then changed more than
// records (appended, emptied, packed, wrote the file anew, put a journal
// back) or is too old to be remembered: then any record may have changed.
std::optional<std::vector<std::uint32_t>> recordsChangedSince(std::uint64_t device, std::uint64_t inode,
                                                               std::uint64_t& mark);

// A table's reader or writer waiting for another workstation's writer or
// readers, or for another thread of this program:
// `Started` a moment after the wait began, `Waiting` about ten times a second
// after that with the seconds waited so far, `Ended` when the lock was taken
// or the wait given up. For a wait cursor and a message; the observer runs
// on the waiting thread and must not touch the table.
struct LockWait {
    enum class Stage { Started, Waiting, Ended };
    // What the wait is for: a writer to finish its change, or readers their
    // statement's read (a writer changing records waits for them).
    enum class For { Writer, Reader };
    Stage stage = Stage::Started;
    std::filesystem::path table;
    double seconds = 0;
    For waitingFor = For::Writer;
    // The holder is another thread of this program (a window's fill), not
    // another workstation.
    bool thisProgram = false;
};
void setLockWaitObserver(std::function<void(const LockWait&)> observer);

class Table {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens an existing .dbf (its .dbt memo file, if the table has memo
    // fields, is found beside it with any letter case).
    static Table open(const std::filesystem::path& file, Mode mode = Mode::ReadWrite);
    // Creates a new empty table, readable and writable by its owner only
    // (0600, as is its memo file); fails with Exists if the file is there.
    static Table create(const std::filesystem::path& file, const std::vector<FieldDef>& fields);
    // Reads only the field definitions of a table file.
    static std::vector<FieldDef> readDefinitions(const std::filesystem::path& file);

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    const std::filesystem::path& path() const;
    // ReadOnly when the table was opened so, or this user may not write it.
    Mode mode() const;
    const std::vector<FieldDef>& fields() const;
    // Case-blind field lookup; -1 when absent.
    int fieldIndex(std::string_view name) const;
    int recordLength() const;

    // Number of record slots (deleted ones included), re-read from the file:
    // the smaller of the header count and what the file length holds.
    std::uint32_t recordCount() const;

    // Records are numbered from 0. Reading a record outside the table throws
    // RecordRange. A handle whose file was replaced by one of another layout
    // (the table rebuilt with other fields under it) takes the new file and
    // fails that call, and a write's, with LayoutChanged: field numbers,
    // values and images made for the old layout never reach the new file.
    // The next call works on the new layout.
    bool isDeleted(std::uint32_t recno) const;
    Value get(std::uint32_t recno, int field) const;
    std::vector<Value> getRecord(std::uint32_t recno) const;
    // The field's stored bytes, untrimmed.
    std::string raw(std::uint32_t recno, int field) const;

    // Bulk reads for scans: copies up to `count` whole record images (each
    // recordLength() bytes, deletion flag first) starting at record `first`
    // into `out`, which holds `outBytes` bytes, with one read of the file;
    // returns how many were copied (fewer at the end of the table or when the
    // buffer holds fewer, 0 past the end). Never writes past `outBytes`.
    // Throws LayoutChanged, copying nothing, when the file now has another
    // record length than the one recordLength() gave before the call (the
    // file was replaced, or its header rewritten, under the handle): the
    // caller's buffer and offsets no longer fit. The handle then holds the
    // new layout.
    std::size_t readRecords(std::uint32_t first, std::uint32_t count, char* out, std::size_t outBytes) const;
    // Where a field starts inside a record image (the deletion flag is byte 0).
    int fieldOffset(int field) const;
    // Decodes one field of a record image as get() would (memo text is read
    // from the .dbt now).
    Value decodeField(std::string_view record, int field) const;

    // Writes. Null or "" writes blanks. Text longer than a C field, or a number
    // that does not fit an N field, throws ValueTooWide and writes nothing.
    void put(std::uint32_t recno, int field, const Value& v);
    void putRecord(std::uint32_t recno, const std::vector<Value>& values);
    // Appends one record (values in field order; missing trailing values are
    // blank) and returns its number. Record first, then the header count.
    std::uint32_t append(const std::vector<Value>& values);
    void setDeleted(std::uint32_t recno, bool deleted);
    // Removes deleted records for good: writes the packed table beside the
    // file (a link's target) and renames it over (a crash leaves the old or
    // the new table; the new file keeps the owner, group and rights);
    // other handles take the new file on their next call. Memo text is kept.
    void pack();
    // Removes every record.
    void zap();
    // Stores whole record images (recordLength() bytes, deletion flag first)
    // in place of the records of those numbers, all or none, so a failure
    // (or a crash) leaves the table as it was. Up to half the table is
    // written in place under an undo journal of the old bytes (flushed
    // first; put back on failure, or by the next open after a crash); more
    // is written anew beside the file and renamed over it, as pack() does.
    // Record numbers stay; other handles take a new file on their next call.
    //
    // A file written anew keeps the old one's owner, group and access
    // rights; a table that is a link is written through it (the new file
    // goes beside the link's target and takes its place). A table whose
    // owner this process could not give a new file is always changed in
    // place. Opening a table puts back the journal a crash left, when no
    // writer holds the table; the first write removes the work files a
    // rewrite cut short left beside it.
    void replaceRecords(const std::map<std::uint32_t, std::string>& images);
    // Takes back the records from number `count` on (appends that must be
    // undone); nothing when the table holds no more than `count`.
    void truncate(std::uint32_t count);

    // A statement's read: between beginRead() and endRead() the reads see
    // the table as a whole, never half way through another workstation's
    // change of several records (it waits until the read is over; a read
    // that begins while one is being written waits for it). Nested calls
    // count; the reads and writes of this thread are not held up by its own
    // read. A change a crash left half done that this handle cannot put
    // back (the user may only read the table, or a writer holds it) reads as
    // it was before the change.
    void beginRead() const;
    void endRead() const;

    // Puts what this handle wrote on the disk, for a change that counts as
    // done once it is there (a work table's writes are not flushed: see
    // markWorkTable).
    void sync();
    // Whether each statement's change of this table is flushed at once: not
    // for a work table (never flushed) or a run table (flushed at the run's
    // durable points), nor for a read-only handle.
    bool flushesEachChange() const;

    // Many writes in a row: holdWrites() takes the table's write lock and
    // keeps it (and the record count) until releaseWrites(), so each write
    // between costs only its own bytes. Other writers wait meanwhile; the
    // lock also goes when the table is closed.
    void holdWrites();
    void releaseWrites();

    // Buffered appends for bulk loads: records are encoded into a buffer and
    // written in large blocks, each block followed by the header count.
    // flush() (and the destructor) writes what is pending.
    class Appender {
    public:
        explicit Appender(Table& t, std::size_t bufferBytes = 1 << 20);
        ~Appender();
        std::uint32_t append(const std::vector<Value>& values);
        // Appends an already encoded record (recordLength() bytes, deletion flag first).
        std::uint32_t appendRaw(std::string_view record);
        // Writes what is pending. Records pending for a layout the table no
        // longer has (it was rebuilt meanwhile) are dropped, with
        // LayoutChanged.
        void flush();

    private:
        Table& t_;
        std::string buf_;
        std::size_t cap_;
        std::uint32_t pending_ = 0;
        std::uint32_t base_ = 0;  // record number of the first pending record
        std::uint64_t layout_ = 0;  // the table's layout the pending records were encoded for
    };

    // Encodes values into one record image (deletion flag first). Memo text is
    // stored in the .dbt now and the image holds its block number.
    std::string encodeRecord(const std::vector<Value>& values);
    // Checks values as encodeRecord would (ValueTooWide, BadValue), memo
    // values included, without writing anything.
    void checkRecord(const std::vector<Value>& values) const;

    // Encodes `v` into the bytes of field `field` of the record image
    // `record` (recordLength() bytes, deletion flag first) as put() would
    // store it. Throws ValueTooWide or BadValue, and BadValue for a memo
    // field, leaving the image untouched then.
    void encodeFieldInto(int field, const Value& v, char* record) const;
    // The same for any field: a memo field's text is stored in the .dbt now
    // and the image gets its block number.
    void storeFieldInto(int field, const Value& v, char* record);
    // Writes the record image `record` (recordLength() bytes, deletion flag
    // first, as readRecords() gives it) over record `recno`, all but the
    // deletion flag, with one write: putRecord() for a caller that keeps the
    // record's stored bytes and changed some fields with encodeFieldInto().
    void putImage(std::uint32_t recno, std::string_view record);

private:
    struct Impl;
    explicit Table(std::unique_ptr<Impl>);
    std::unique_ptr<Impl> d_;
};

// A statement's read of a table for a scope (see Table::beginRead()).
class ReadHold {
public:
    explicit ReadHold(const Table& table) : table_(table) { table_.beginRead(); }
    ~ReadHold() { table_.endRead(); }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

private:
    const Table& table_;
};

// Removes the table file `file` for good, with the undo journal and the
// work files beside it, under the table's write lock (a writer at work
// finishes first), so nothing of it is put back into a table made at its
// place later. A link is removed, not the table it leads to. The memo file
// is the caller's.
void removeTable(const std::filesystem::path& file);
// Renames the table file `from` to `to` under its write lock, after a
// change a crash left half done was put back; its blank journal goes.
void renameTable(const std::filesystem::path& from, const std::filesystem::path& to);

// Holds the writes of `holder` (a Table, or anything with holdWrites() and
// releaseWrites()) for a scope: the many writes of a loop take the table's
// lock once. When the lock cannot be taken now, nothing is held and each
// write takes it itself (and reports its own failure). Not nested: one per
// table at a time.
template <class Holder>
class HeldWrites {
public:
    explicit HeldWrites(Holder& holder) : holder_(holder) {
        try {
            holder_.holdWrites();
            held_ = true;
        } catch (const std::exception&) {
        }
    }
    ~HeldWrites() {
        if (!held_) return;
        try {
            holder_.releaseWrites();
        } catch (const std::exception&) {
        }
    }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

private:
    Holder& holder_;
    bool held_ = false;
};

}  // namespace qm::dbf
