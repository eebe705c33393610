// The SQLite virtual-table module over one .dbf file ("qmdbf").
//
// Columns follow the fields: C/M -> TEXT COLLATE NOCASE, N/F -> INTEGER (no
// decimals) or REAL, D -> TEXT 'YYYY-MM-DD', L -> INTEGER 1/0. The rowid is
// the record number + 1; deleted records are invisible. A full scan reads the
// file in large blocks and decodes only the columns asked for; text equality
// constraints are checked on the raw bytes first. Rows inserted by a statement
// are buffered and appended when the statement ends.
//
// A statement that changes a table takes its write lock before it reads a
// row; a statement's read holds each table it reads shared until it ends, so
// another workstation's change is seen wholly or not at all.
//
// A statement changes a table whole or not at all. Records it deletes or
// updates are changed in a copy of their images and stored when it ends:
// one record with one write, more through the codec's all-or-none store
// (in place under an undo journal, or most of a table by writing it anew).
// Records it appended are taken back when it fails.
//
// Equality with a whole number on a numeric field (WHERE CLAIM = ?) is
// answered from an index of that field once it was asked for twice: record
// numbers by value, kept while the file shows no change but the table's own
// statements, which keep it up to date.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

#include "platform/dbf/dbf.h"

namespace qm::db::detail {

class Connection;

struct DbfVtab : sqlite3_vtab {
    Connection* conn = nullptr;
    std::string name;
    std::filesystem::path path;
    std::vector<dbf::FieldDef> fields;
    double approxRows = 1000;

    // The open file; the handle follows its path when the file there is replaced.
    std::shared_ptr<dbf::Table> reader;
    std::unique_ptr<dbf::Table> writer;
    bool writing = false;  // the writer holds the lock for the running statement
    std::vector<int> offsets;  // of each field inside a record image
    int recordLength = 0;

    // Records encoded by INSERTs of the running statement, not yet written;
    // the buffers are kept until the statement ends.
    std::string pending;
    std::uint32_t pendingCount = 0;
    std::uint32_t pendingBase = 0;
    std::unique_ptr<dbf::Table::Appender> appender;
    // The record count before the statement's first append.
    std::optional<std::uint32_t> appendFrom;
    // The new images of the records the statement deletes or updates.
    std::map<std::uint32_t, std::string> changed;

    // What shows the file unchanged: which file, its length and times, and
    // this process's writes of it.
    struct FileStamp {
        std::uint64_t dev = 0, ino = 0, size = 0, writes = 0;
        std::int64_t mtime = 0, ctime = 0;
        bool operator==(const FileStamp&) const = default;
    };
    // Record numbers (ascending) by the whole number a field holds; `odd`
    // lists the records whose field holds something else but blanks, which
    // every lookup includes (SQLite checks the value again).
    struct KeyIndex {
        std::unordered_map<std::int64_t, std::vector<std::uint32_t>> rows;
        std::vector<std::uint32_t> odd;
    };
    std::map<int, KeyIndex> keyIndexes;
    std::uint32_t indexedRecords = 0;  // the record count the indexes were made at
    std::map<int, int> keyAsks;  // equality lookups per field
    std::optional<FileStamp> indexStamp;
    // The images the statement's changed records had before (while indexes are kept).
    std::map<std::uint32_t, std::string> originals;

    std::optional<FileStamp> stampNow() const;
    // The records whose field `field` may equal `key`, or null when the
    // table is scanned instead.
    const std::vector<std::uint32_t>* candidates(int field, std::int64_t key, std::vector<std::uint32_t>& scratch);
    // The indexes follow the statement's stored changes.
    void indexChanges();
    void dropIndexes();

    std::shared_ptr<dbf::Table> openReader();
    dbf::Table& openWriter();
    // Writes the pending appends (the statement goes on).
    void flushAppends();
    // Writes all the statement's changes: the pending appends, then the
    // changed records.
    void flush();
    // Drops what the statement has not written and takes back the records
    // it appended (it failed).
    void discard();
    // Gives the buffers back (the statement is over, its changes written or
    // taken back).
    void release();
    // Lets the writing handle's lock go (the transaction is over).
    void closeWriter();
    // The image of record `recno` as the statement has changed it so far.
    std::string& changedImage(dbf::Table& w, std::uint32_t recno);
};

// The rows a table file of `size` bytes holds about, for the query planner.
double approxRowsOf(const std::vector<dbf::FieldDef>& fields, std::uintmax_t size);

// Registers the module on the connection's database.
void registerDbfModule(Connection& conn);

}  // namespace qm::db::detail
