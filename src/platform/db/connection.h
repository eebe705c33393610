// The SQLite connection behind a Database, and the registry that keeps one
// virtual table per .dbf file of the folder. Internal to the table layer.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/db/value.h"
#include "platform/dbf/dbf.h"

namespace qm::db::detail {

struct DbfVtab;

// One .dbf file of the folder as the registry last saw it.
struct TableEntry {
    std::string name;  // the file name without ".dbf", as on disk
    std::filesystem::path path;
    std::filesystem::file_time_type lastWrite{};
    std::uintmax_t size = 0;
    std::uint64_t device = 0, inode = 0;  // a replaced file is another file even at the same time and size
    std::uint64_t growth = 0;             // dbf::growthCountOf the file when last looked at
    std::vector<dbf::FieldDef> fields;
    // Set when the file could not be read as a table; a statement naming the
    // table then fails with this error instead of "table missing".
    std::optional<DbError> broken;
    DbfVtab* vtab = nullptr;  // the virtual table while it is declared
    // The file changed but the old declaration could not be dropped yet (a
    // statement is still reading it).
    bool stale = false;
    bool present = false;     // seen by the last refresh
};

struct StmtDeleter {
    // The connection's count of table declarations when it was prepared: a
    // statement prepared before a table was declared or dropped again is
    // not kept (its columns may no longer be the table's).
    std::uint64_t declarations = 0;
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

class Connection {
public:
    explicit Connection(std::filesystem::path folder);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Brings the table registry in line with the folder: declares tables for
    // new files, drops those whose file went away, re-declares those whose
    // field layout changed.
    void refresh();
    // The entry of a present table, by case-blind name; nullptr when absent.
    TableEntry* find(std::string_view name);
    std::vector<std::string> names() const;

    // Refreshes, then prepares exactly one statement (trailing ';' allowed).
    Stmt prepare(std::string_view sql);
    // The same, taking the statement a finished run of the same text left
    // when there is one; give it back with keep() once it is done.
    Stmt prepareKept(std::string_view sql);
    // Keeps a statement that ran for its next use (reset, values unbound).
    void keep(std::string_view sql, Stmt stmt);
    void bind(sqlite3_stmt* stmt, const Params& params);
    // sqlite3_step with errors turned into DbError (an error raised inside a
    // virtual-table callback comes back as it was raised).
    int step(sqlite3_stmt* stmt);
    // Ends a statement: writes the appends it buffered, or drops them when it
    // failed.
    void finishStatement(bool ok);

    // Runs a whole statement; returns sqlite3_changes.
    std::int64_t run(std::string_view sql, const Params& params);

    // For the virtual tables.
    void setPending(std::exception_ptr e) { pending_ = std::move(e); }
    void markDirty(DbfVtab* t) { dirty_.insert(t); }
    void markClean(DbfVtab* t) { dirty_.erase(t); }
    void markTouched(DbfVtab* t) { touched_.insert(t); }
    // A virtual table is going away.
    void forget(DbfVtab* t);
    TableEntry* creating() const { return creating_; }

    // Turns SQLite's error for a statement into a DbError.
    [[noreturn]] void raise(int rc, std::string_view sql);

private:
    void declare(TableEntry& e);
    bool undeclare(TableEntry& e);
    // True when the folder is as the last scan left it (no file came, went or
    // was replaced); notes what it sees.
    bool folderUnchanged();
    // Looks again at the file of a table seen at `path` (size, time, fields).
    // False when the file is gone since.
    bool lookAgain(TableEntry& e, const std::filesystem::path& path, std::filesystem::file_time_type lastWrite,
                   std::uintmax_t size);

    // Well above the tick of the clock file times come from (10 ms at most).
    static constexpr std::int64_t kSettledNs = 30'000'000;
    bool scanned_ = false;
    std::pair<std::int64_t, long> folderTime_{};
    bool folderSettled_ = false;
    std::uint64_t growth_ = 0;
    // The table files the last listing saw: name and file number.
    std::vector<std::pair<std::string, std::uint64_t>> folderNames_;

    std::filesystem::path folder_;
    sqlite3* db_ = nullptr;
    std::map<std::string, TableEntry> tables_;  // by upper-case name
    std::exception_ptr pending_;
    Stmt compile(std::string_view sql);

    // Statements kept for their next run, least recently used first.
    std::vector<std::pair<std::string, Stmt>> kept_;
    std::uint64_t declarations_ = 0;
    std::set<DbfVtab*> dirty_;    // holding records not yet written
    std::set<DbfVtab*> touched_;  // holding append buffers
    TableEntry* creating_ = nullptr;
};

// Value <-> SQLite.
void bindValue(sqlite3_stmt* stmt, int index, const Value& v);
Value columnValue(sqlite3_stmt* stmt, int i);
Value valueOf(sqlite3_value* v);
void resultValue(sqlite3_context* ctx, const Value& v);

// Rethrows the exception in flight as a DbError (codec errors converted).
[[noreturn]] void rethrowAsDbError(std::string_view table);

}  // namespace qm::db::detail
