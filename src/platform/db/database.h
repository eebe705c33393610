// A folder of dBase III tables opened as one SQL database.
//
// Every .dbf file in the folder is a table named after the file (found
// without regard to letter case: table Errors is ERRORS.DBF or errors.dbf).
// Statements run in SQLite's dialect over the files themselves: before each
// statement the layer looks at the folder again, so tables created, replaced
// or deleted by anyone (this object, another Database on the folder, plain
// file operations) are seen, and each statement reads the records as they are
// on disk now.
//
// Rules of the table layer:
// - Blank fields read as NULL; writing NULL or '' writes blanks. So
//   `col IS NULL` finds blank fields and `col = ''` finds nothing.
// - Text columns (C and M fields) compare without regard to case.
// - D fields read as 'YYYY-MM-DD' and accept 'YYYY-MM-DD', 'YYYY-MM-DD
//   HH:MM:SS' (date part) or 'YYYYMMDD'; L fields read as 1/0.
// - Without ORDER BY rows come back in stored order; INSERT appends in the
//   order given; DELETE sets the deletion flag (pack() removes the records).
// - A value wider than its field is an error, never cut.
// - Values are always bound: one '?' per value.
//
// Jet's functions are available: UCase, LCase, Left, Right, Mid, Len, Val,
// Now, Date() and a Format subset (see jet_functions.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/db/value.h"
#include "platform/dbf/dbf.h"

namespace qm::db {

namespace detail {
class Connection;
}

// A forward-only reader over a statement's rows. Memory use does not grow
// with the table. Column names are matched without regard to case; a name
// may be qualified ("ANSIFORM.SEGINDEX") to pick a column of one table when
// a join returns two columns of the same name.
class Rows {
public:
    Rows(Rows&&) noexcept;
    Rows& operator=(Rows&&) noexcept;
    ~Rows();

    // Moves to the next row; false when there are no more.
    bool next();

    int columnCount() const;
    const std::string& columnName(int i) const;
    // -1 when the result has no such column.
    int columnIndex(std::string_view name) const;

    // Getters for the current row (NoCurrentRecord before next() or after the
    // end; ColumnMissing for an unknown name or index).
    Value get(int i) const;
    Value get(std::string_view name) const;
    bool isNull(int i) const;
    bool isNull(std::string_view name) const;
    // Null reads as "" / 0 / 0.0 / false.
    std::string text(int i) const;
    std::string text(std::string_view name) const;
    std::int64_t integer(int i) const;
    std::int64_t integer(std::string_view name) const;
    double real(int i) const;
    double real(std::string_view name) const;
    bool boolean(int i) const;
    bool boolean(std::string_view name) const;

private:
    friend class Database;
    struct State;
    explicit Rows(std::unique_ptr<State>);
    int checkedIndex(std::string_view name) const;
    std::unique_ptr<State> s_;
};

// A whole small result held in memory.
struct RowSet {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;

    // -1 when absent (case-blind).
    int columnIndex(std::string_view name) const;
    // ColumnMissing for an unknown name.
    const Value& at(std::size_t row, std::string_view column) const;
};

class Database {
public:
    // Opens the folder; FolderMissing when it does not exist.
    explicit Database(std::filesystem::path folder);
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    const std::filesystem::path& folder() const;

    // Runs one statement; returns the rows it inserted, updated or deleted.
    std::int64_t exec(std::string_view sql, const Params& params = {});
    // Runs one statement that returns rows.
    Rows query(std::string_view sql, const Params& params = {});
    RowSet queryAll(std::string_view sql, const Params& params = {});

    // Table definitions (file operations, not SQL).
    // Creates NAME.dbf (and its .dbt when there are memo fields); Exists when a
    // table of that name is there.
    void createTable(std::string_view name, const std::vector<dbf::FieldDef>& fields);
    // Deletes the .dbf and its .dbt; TableMissing when absent.
    void dropTable(std::string_view name);
    // Renames the .dbf and its .dbt; Exists when `newName` is another table.
    void renameTable(std::string_view oldName, std::string_view newName);
    bool tableExists(std::string_view name) const;
    // Table names as the files spell them, sorted case-blind.
    std::vector<std::string> tableNames() const;
    // The field definitions read from the file.
    std::vector<dbf::FieldDef> fields(std::string_view table) const;
    // The file of a table; TableMissing when absent.
    std::filesystem::path tablePath(std::string_view table) const;

    // SELECT ... INTO: creates `newTable` as a real .dbf with the columns of
    // the select (a column taken from a table keeps that field's definition;
    // an expression gets C of its widest text, N for numbers) and writes the
    // rows in the select's order. Returns the rows written. Exists when the
    // table is there already; nothing is left behind when it fails.
    std::int64_t selectInto(std::string_view newTable, std::string_view selectSql,
                            const Params& params = {});
    // INSERT INTO target SELECT ..., the select's columns matched to the
    // target's fields by name (case-blind). A column the target lacks is
    // InsertFieldMissing (3127); target fields the select lacks stay blank.
    std::int64_t appendSelect(std::string_view target, std::string_view selectSql,
                              const Params& params = {});
    // Removes deleted records for good.
    void pack(std::string_view table);

private:
    friend class Recordset;
    std::shared_ptr<detail::Connection> c_;
};

}  // namespace qm::db
