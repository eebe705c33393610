/*
 * Runs SQL through a shared connection and hands the results back either row by row or copied
 * whole into memory. A query prepares and binds its statement and records the column names, but
 * the first row is fetched only when next() is called. Values are then read straight from the
 * statement's current row, so next() must have returned true before a getter is used. The reader
 * shares ownership of the connection, and its statement goes back to that connection for another
 * run unless a step failed.
 */
#include "platform/db/database.h"

#include "platform/db/connection.h"
#include "platform/db/field_values.h"

namespace qm::db {

// --- Rows ------------------------------------------------------------------------

struct Rows::State {
    // Shared with the Database, so a reader still works after the Database that made it is
    // destroyed.
    std::shared_ptr<detail::Connection> conn;
    detail::Stmt stmt;
    std::string sql;  // the statement's text, under which it is kept for its next run
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        // Covers a reader dropped before its last row. next() has already given the statement up
        // when it reached the end or a step failed.
        if (stmt && conn) conn->keep(sql, std::move(stmt));
    }
    std::vector<std::string> names;
    std::vector<std::string> qualified;  // "TABLE.FIELD" of a column read from a table, else ""
    bool onRow = false;
    bool done = false;
};

Rows::Rows(std::unique_ptr<State> s) : s_(std::move(s)) {}
// Defaulted here rather than in the header because unique_ptr needs the complete State to destroy
// it.
Rows::Rows(Rows&&) noexcept = default;
Rows& Rows::operator=(Rows&&) noexcept = default;
Rows::~Rows() = default;

bool Rows::next() {
    // Once done, the statement is gone from this object, so further calls must answer false
    // without stepping.
    if (s_->done) {
        s_->onRow = false;
        return false;
    }
    int rc = 0;
    try {
        rc = s_->conn->step(s_->stmt.get());
    } catch (...) {
        s_->onRow = false;
        s_->done = true;
        // A statement whose step failed is dropped, not passed to keep(), and done stops a later
        // call from stepping it.
        s_->stmt.reset();
        s_->conn->finishStatement(false);
        throw;
    }
    if (rc == SQLITE_ROW) {
        s_->onRow = true;
        return true;
    }
    s_->onRow = false;
    s_->done = true;
    // Rewinds the statement so that it can be stepped again on its next run.
    sqlite3_reset(s_->stmt.get());
    s_->conn->finishStatement(true);
    s_->conn->keep(s_->sql, std::move(s_->stmt));
    return false;
}

int Rows::columnCount() const { return int(s_->names.size()); }

const std::string& Rows::columnName(int i) const {
    // Tested while still signed: a negative index cast to size_t would become a huge one.
    if (i < 0 || i >= columnCount())
        throw DbError(ErrorKind::ColumnMissing, "Item not found in this collection: column " + std::to_string(i) + ".");
    return s_->names[std::size_t(i)];
}

int Rows::columnIndex(std::string_view name) const {
    // Plain names go first and the leftmost match wins. If a join returns A.ID and B.ID, both
    // named ID, then "ID" gives 0 and "B.ID" gives 1 through the second loop.
    for (std::size_t i = 0; i < s_->names.size(); ++i)
        if (equalsCaseBlind(s_->names[i], name)) return int(i);
    for (std::size_t i = 0; i < s_->qualified.size(); ++i)
        if (!s_->qualified[i].empty() && equalsCaseBlind(s_->qualified[i], name)) return int(i);
    return -1;
}

int Rows::checkedIndex(std::string_view name) const {
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(ErrorKind::ColumnMissing,
                      "Item not found in this collection: the result has no column '" + std::string(name) + "'.");
    return i;
}

Value Rows::get(int i) const {
    // Comes before the statement is touched, since after the last row there is none. A bad index
    // without a row therefore reports NoCurrentRecord, while a bad name reports ColumnMissing, as
    // checkedIndex() runs first.
    if (!s_->onRow) throw DbError(ErrorKind::NoCurrentRecord, "No current record.");
    if (i < 0 || i >= columnCount())
        throw DbError(ErrorKind::ColumnMissing, "Item not found in this collection: column " + std::to_string(i) + ".");
    return detail::columnValue(s_->stmt.get(), i);
}

Value Rows::get(std::string_view name) const { return get(checkedIndex(name)); }
// Needs the dbf:: prefix because the member isNull would otherwise hide the free function.
bool Rows::isNull(int i) const { return dbf::isNull(get(i)); }
bool Rows::isNull(std::string_view name) const { return isNull(checkedIndex(name)); }
std::string Rows::text(int i) const { return asText(get(i)); }
std::string Rows::text(std::string_view name) const { return text(checkedIndex(name)); }
std::int64_t Rows::integer(int i) const { return asInteger(get(i)); }
std::int64_t Rows::integer(std::string_view name) const { return integer(checkedIndex(name)); }
double Rows::real(int i) const { return asReal(get(i)); }
double Rows::real(std::string_view name) const { return real(checkedIndex(name)); }
bool Rows::boolean(int i) const { return asBool(get(i)); }
bool Rows::boolean(std::string_view name) const { return boolean(checkedIndex(name)); }

// --- RowSet ----------------------------------------------------------------------

int RowSet::columnIndex(std::string_view name) const {
    // Only the plain result names are kept in a RowSet, so for duplicate names the leftmost column
    // is the one found.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (equalsCaseBlind(columns[i], name)) return int(i);
    return -1;
}

const Value& RowSet::at(std::size_t row, std::string_view column) const {
    // The column is checked before the row, so an unknown name is reported even when the set is
    // empty.
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(ErrorKind::ColumnMissing,
                      "Item not found in this collection: the result has no column '" + std::string(column) + "'.");
    if (row >= rows.size()) throw DbError(ErrorKind::NoCurrentRecord, "No current record.");
    return rows[row][std::size_t(i)];
}

// --- Database --------------------------------------------------------------------

Database::Database(std::filesystem::path folder)
    : c_(std::make_shared<detail::Connection>(std::move(folder))) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

const std::filesystem::path& Database::folder() const { return c_->folder(); }

std::int64_t Database::exec(std::string_view sql, const Params& params) { return c_->run(sql, params); }

Rows Database::query(std::string_view sql, const Params& params) {
    auto s = std::make_unique<Rows::State>();
    // Connection and text are set before the statement, so if a later check or bind throws,
    // State's destructor can still hand the statement back.
    s->conn = c_;
    s->sql = std::string(sql);
    s->stmt = c_->prepareKept(sql);
    sqlite3_stmt* stmt = s->stmt.get();
    // Known from preparation alone, so a statement without result columns is refused before it has
    // run or changed anything.
    const int n = sqlite3_column_count(stmt);
    if (n == 0)
        throw DbError(ErrorKind::Sql, "The statement returns no rows; run it with exec: " + std::string(sql));
    c_->bind(stmt, params);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        s->names.emplace_back(name ? name : "");
        // SQLite gives the real table name here, not its alias, and null for an expression. Two
        // aliases of one table thus share a qualified name, and the first is found.
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        s->qualified.emplace_back(table && origin ? std::string(table) + "." + origin : std::string());
    }
    return Rows(std::move(s));
}

RowSet Database::queryAll(std::string_view sql, const Params& params) {
    Rows rows = query(sql, params);
    RowSet out;
    for (int i = 0; i < rows.columnCount(); ++i) out.columns.push_back(rows.columnName(i));
    // An error on the way leaves by exception, so the caller gets the complete result or none.
    while (rows.next()) {
        std::vector<Value> row;
        row.reserve(out.columns.size());
        for (int i = 0; i < rows.columnCount(); ++i) row.push_back(rows.get(i));
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace qm::db
