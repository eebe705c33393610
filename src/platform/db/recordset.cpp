/*
 * Runs a cursor over either the record numbers of one dBase table or the stored rows of a query,
 * with all its position, edit and search state in one State object. Table cursors are built in two
 * steps, first the catalogue entry, then the list of keys and the reader; field reads then go to
 * the file through a one-record image. An edit collects values in a buffer and touches the file
 * only when update() opens a separate writing handle. Searches let SQLite judge the condition, row
 * by row or in one scan. Record numbers here count from 0 while SQL rowids count from 1, so
 * crossing between them adds or subtracts one.
 */
#include "platform/db/recordset.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/db/connection.h"
#include "platform/db/field_values.h"
#include "platform/db/sql_text.h"

namespace qm::db {

namespace {
// Limit on single-row tries in a table search before find() changes to one scan. Snapshot rows are
// already in memory and have no such limit.
constexpr int kRowsTriedAlone = 32;
// A dBase record is at most 65535 bytes (its length is a 16-bit number).
constexpr std::size_t kImageBytes = 65536;
// Bytes read at a time when the live records are listed straight from the file.
constexpr std::size_t kScanBytes = std::size_t(1) << 20;

// The live (not deleted) records of the table, in file order: what
// "SELECT rowid" without a filter lists, read straight from the file. False,
// with nothing listed, when the file's layout is not the catalogued one or
// changes during the read; the statement then reports that as it does.
bool liveRecords(const dbf::Table& table, const std::vector<dbf::FieldDef>& catalogued,
                 std::vector<std::uint32_t>& keys) {
    keys.clear();
    if (!sameLayout(table.fields(), catalogued)) return false;
    const auto length = static_cast<std::size_t>(table.recordLength());
    // Whole records per read, so that no record is split between blocks. A record of 100 bytes
    // gives 1048576 / 100 = 10485 records; the lower bound of 1 keeps the loop advancing whatever
    // the length.
    const auto perRead = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBytes / length));
    const std::size_t bytes = std::size_t(perRead) * length;
    auto block = std::make_unique_for_overwrite<char[]>(bytes);
    try {
        for (std::uint32_t first = 0;; first += perRead) {
            const std::size_t got = table.readRecords(first, perRead, block.get(), bytes);
            // The first byte of a record is its deletion flag. Deleted records are skipped but
            // still counted in r, so a key stays the record's true number in the file.
            for (std::size_t r = 0; r < got; ++r)
                if (block[r * length] != '*') keys.push_back(first + static_cast<std::uint32_t>(r));
            // A short block means the end of the table. A table whose size is an exact multiple of
            // perRead needs one more read, which returns 0.
            if (got < perRead) break;
        }
    } catch (const dbf::DbfError& e) {
        // Only a layout change becomes a false result. Keys gathered from earlier blocks are
        // dropped, since they were read under the old record length.
        if (e.kind() != dbf::ErrorKind::LayoutChanged) throw;
        keys.clear();
        return false;
    }
    return true;
}
}  // namespace

// Everything a cursor knows, for both kinds. isTable decides which half is in use: keys, reader
// and image for a table, rows and qualified for a snapshot. Code that adds to or removes from keys
// must also clear positionsValid.
struct Recordset::State {
    std::shared_ptr<detail::Connection> conn;
    bool isTable = false;
    std::string name;  // the table, or "" for a snapshot
    std::filesystem::path path;
    std::vector<dbf::FieldDef> fields;
    std::vector<std::string> qualified;  // snapshot: "TABLE.FIELD" per column, or ""

    std::unique_ptr<dbf::Table> reader;     // table: the file, read live
    std::unique_ptr<char[]> image;          // table: one record (at most 65535 bytes)
    mutable bool imageValid = false;        // image holds record imageRecno as read when
    mutable std::uint32_t imageRecno = 0;   // the write counter stood at imageChanges
    mutable std::uint64_t imageChanges = 0;
    std::vector<std::uint32_t> keys;        // table: record numbers
    std::vector<std::vector<Value>> rows;   // snapshot: the rows

    long pos = -1;           // -1 BOF, count() EOF
    bool onDeleted = false;  // the current row was deleted; pos is the row after it
    bool noMatch = false;

    EditMode mode = EditMode::None;
    // One value per field while an edit or a new row is open, empty otherwise. dirty runs parallel
    // to it and marks the fields given by set(), the only ones update() writes.
    std::vector<Value> buffer;
    std::vector<bool> dirty;

    // The text findStmt was prepared from. A search repeated with the same condition reuses the
    // statement and only binds new values.
    std::string findSql;
    detail::Stmt findStmt;

    mutable std::unordered_map<std::int64_t, long> positions;  // bookmark key -> pos
    mutable bool positionsValid = false;

    // The statement has to be released before the connection it was prepared on.
    ~State() { findStmt.reset(); }

    long count() const { return long(isTable ? keys.size() : rows.size()); }
    bool hasCurrent() const { return !onDeleted && pos >= 0 && pos < count(); }

    // The deleted case is tested first because pos then already names the following row, and
    // reading on would silently give that row's values.
    void needCurrent() const {
        if (onDeleted) throw DbError(ErrorKind::RecordDeleted, "Record is deleted.", name, path);
        if (!hasCurrent()) throw DbError(ErrorKind::NoCurrentRecord, "No current record.", name, path);
    }
    void needUpdatable() const {
        if (!isTable)
            throw DbError(ErrorKind::ReadOnly,
                          "Cannot update. Database or object is read-only (the recordset is a snapshot of a query).");
    }

    // Plain names win over "TABLE.FIELD" names, and the first of several equal names wins. In a
    // join with two ID columns, "ID" gives the first one and the qualified name reaches the other.
    int indexOf(std::string_view field) const {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (equalsCaseBlind(fields[i].name, field)) return int(i);
        for (std::size_t i = 0; i < qualified.size(); ++i)
            if (!qualified[i].empty() && equalsCaseBlind(qualified[i], field)) return int(i);
        return -1;
    }
    int checkedIndex(std::string_view field) const {
        const int i = indexOf(field);
        if (i < 0)
            throw DbError(ErrorKind::ColumnMissing,
                          "Item not found in this collection: no field '" + std::string(field) + "'" +
                              (name.empty() ? std::string(".") : " in table " + name + "."),
                          name, path);
        return i;
    }
    void checkIndex(int i) const {
        if (i < 0 || std::size_t(i) >= fields.size())
            throw DbError(ErrorKind::ColumnMissing,
                          "Item not found in this collection: field " + std::to_string(i) + ".", name, path);
    }

    // The current row's field, read now.
    Value read(int i) const {
        if (!isTable) return rows[std::size_t(pos)][std::size_t(i)];
        const std::uint32_t recno = keys[std::size_t(pos)];
        try {
            // The current record is read once and kept until the cursor moves
            // or this program writes any table (as a cursor's copy of its
            // record, other programs' later writes show after a move).
            if (imageValid && imageRecno == recno && imageChanges == dbf::changeCount()) {
                const std::string_view record(image.get(), std::size_t(reader->recordLength()));
                return fromField(fields[std::size_t(i)], reader->decodeField(record, i), true);
            }
            // The image is marked invalid before the read, so a failure cannot leave old bytes
            // passing as current. The counter is also taken beforehand: a write counted during the
            // read makes the image stale instead of hiding the change.
            imageValid = false;
            imageChanges = dbf::changeCount();
            // The buffer holds any record, and the read refuses a file whose
            // record length changed; the fields are checked after.
            std::size_t got = 0;
            try {
                got = reader->readRecords(recno, 1, image.get(), kImageBytes);
            } catch (const dbf::DbfError& e) {
                if (e.kind() == dbf::ErrorKind::LayoutChanged) layoutChanged();
                throw;
            }
            if (!sameLayout(reader->fields(), fields)) layoutChanged();
            if (got == 0)
                throw DbError(ErrorKind::NoCurrentRecord, "No current record: record " + std::to_string(recno) +
                                                              " of table " + name + " is gone.",
                              name, path);
            // Another handle may have deleted the record since the keys were listed. The image
            // stays invalid here, so the next read looks at the file again.
            if (image[0] == '*') throw DbError(ErrorKind::RecordDeleted, "Record is deleted.", name, path);
            imageValid = true;
            imageRecno = recno;
            const std::string_view record(image.get(), std::size_t(reader->recordLength()));
            return fromField(fields[std::size_t(i)], reader->decodeField(record, i), true);
        } catch (...) {
            detail::rethrowAsDbError(name);
        }
    }

    // The handle follows its path when the file is replaced; fields are read
    // by position, so the file must still have the fields the cursor has.
    void checkLayout(const dbf::Table& t) const {
        (void)t.recordCount();  // lets the handle take a replaced file
        if (!sameLayout(t.fields(), fields)) layoutChanged();
    }
    [[noreturn]] void layoutChanged() const {
        throw DbError(ErrorKind::Io,
                      "The fields of table " + name + " (" + path.string() + ") changed since the recordset was opened.",
                      name, path);
    }

    // Gives a writing handle for a single operation; the caller's unique_ptr closes it. The layout
    // is checked first because fields are stored by position, and a changed file would take values
    // in the wrong columns.
    std::unique_ptr<dbf::Table> openWriter() const {
        try {
            auto t = std::make_unique<dbf::Table>(dbf::Table::open(path, dbf::Table::Mode::ReadWrite));
            checkLayout(*t);
            return t;
        } catch (...) {
            detail::rethrowAsDbError(name);
        }
    }

    // The codec's check of values about to be written (memo fields aside,
    // whose text has no width).
    void checkFits(dbf::Table& t, const std::vector<std::pair<int, dbf::Value>>& values) const {
        // A full record is built with default values in the fields not given, encoded, and thrown
        // away. Only the error matters, so nothing reaches the file.
        std::vector<dbf::Value> check(fields.size());
        for (const auto& [i, v] : values)
            if (fields[std::size_t(i)].type != dbf::FieldType::Memo) check[std::size_t(i)] = v;
        try {
            (void)t.encodeRecord(check);
        } catch (...) {
            detail::rethrowAsDbError(name);
        }
    }

    // A bookmark holds the record number for a table, so it still finds its row after other rows
    // leave the keyset. A snapshot never changes, so there the position itself serves.
    std::int64_t keyAt(long p) const { return isTable ? std::int64_t(keys[std::size_t(p)]) : std::int64_t(p); }

    // Turns a bookmark key back into a position, or -1 when the row is gone. The map is built on
    // first use after keys changed, which spares cursors that never use bookmarks the cost.
    long positionOf(std::int64_t key) const {
        if (!isTable) return (key >= 0 && key < count()) ? long(key) : -1;
        if (!positionsValid) {
            positions.clear();
            for (std::size_t i = 0; i < keys.size(); ++i) positions.emplace(keys[i], long(i));
            positionsValid = true;
        }
        auto it = positions.find(key);
        return it == positions.end() ? -1 : it->second;
    }

    void leaveEdit() {
        mode = EditMode::None;
        buffer.clear();
        dirty.clear();
    }

    // Does row `p` meet the prepared condition?
    bool matches(long p, int conditionParams) {
        sqlite3_stmt* s = findStmt.get();
        // SQLite refuses to bind to a statement that has been stepped and not reset. A reset keeps
        // the bound values, so the condition's parameters, set once in find(), last through all
        // the rows tried.
        sqlite3_reset(s);
        if (isTable) {
            // The rowid parameter comes after those of the condition. With two condition values it
            // is number 3, and key 41 is bound as rowid 42.
            sqlite3_bind_int64(s, conditionParams + 1, sqlite3_int64(keys[std::size_t(p)]) + 1);
        } else {
            const auto& row = rows[std::size_t(p)];
            for (std::size_t i = 0; i < row.size(); ++i) detail::bindValue(s, int(i) + 1, row[i]);
        }
        const bool hit = conn->step(s) == SQLITE_ROW;
        // Resetting at once ends the statement's read instead of leaving it open until the next
        // search.
        sqlite3_reset(s);
        return hit;
    }

    // Searches from position `from` in steps of `direction` (1 or -1). Success moves the cursor
    // and ends an open edit; a miss sets only noMatch, so position and edit survive. A `from`
    // outside the rows is simply a miss.
    bool find(std::string_view condition, const Params& params, long from, int direction) {
        if (isTable) {
            try {
                checkLayout(*reader);
            } catch (...) {
                detail::rethrowAsDbError(name);
            }
        }
        std::string sql;
        int offset = 0;  // where the condition's values start among the statement's
        if (isTable) {
            sql = "SELECT 1 FROM " + quoteIdent(name) + " WHERE (" + std::string(condition) + ") AND rowid = ?";
        } else {
            // A snapshot row is offered to SQLite as a one-row subquery whose columns are
            // parameters, so the condition can use column names. NOCASE makes text comparisons on
            // them ignore ASCII case.
            sql = "SELECT 1 FROM (SELECT ";
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // A later column of an already used name is only reachable by position.
                bool repeated = false;
                for (std::size_t j = 0; j < i; ++j) repeated |= equalsCaseBlind(fields[j].name, fields[i].name);
                // Columns ID, NAME, id get the aliases ID, NAME and "id:2", so "id" in a condition
                // is not ambiguous and means the first column.
                const std::string alias = repeated ? fields[i].name + ":" + std::to_string(i) : fields[i].name;
                sql += (i ? ", ? COLLATE NOCASE AS " : "? COLLATE NOCASE AS ") + quoteIdent(alias);
            }
            sql += ") WHERE (" + std::string(condition) + ")";
            // The column parameters come first. With three columns, the condition's first value is
            // parameter 4.
            offset = int(fields.size());
        }
        if (sql != findSql || !findStmt) {
            findStmt.reset();
            findSql.clear();
            findStmt = conn->prepare(sql);
            findSql = sql;
        } else {
            conn->refresh();
        }
        sqlite3_stmt* s = findStmt.get();
        sqlite3_reset(s);
        // Takes off the parameters find() added itself. "CITY = ? AND AGE > ?" gives 3 on a table,
        // less the rowid, or 5 on a three-column snapshot, less the columns; both leave 2.
        const int expected = sqlite3_bind_parameter_count(s) - (isTable ? 1 : offset);
        if (expected != int(params.size()))
            throw DbError(ErrorKind::Sql, "The condition takes " + std::to_string(expected) + " values, " +
                                              std::to_string(params.size()) + " were given: " + std::string(condition));
        for (std::size_t i = 0; i < params.size(); ++i) detail::bindValue(s, offset + int(i) + 1, params[i]);
        auto found = [&](long p) {
            leaveEdit();
            pos = p;
            onDeleted = false;
            noMatch = false;
            return true;
        };
        // Rows near the start are tried one by one (a record read each); if
        // none matches, one scan of the table finds all matching records.
        long p = from;
        // p is declared outside the loop so that the scan below can carry on from the first
        // untried row. From position 0 of 100 table rows, rows 0 to 31 are tried here and p ends
        // at 32.
        for (int tried = 0; p >= 0 && p < count() && (!isTable || tried < kRowsTriedAlone); p += direction, ++tried)
            if (matches(p, int(params.size()))) return found(p);
        // Only a table search can arrive here with p still inside the rows, as the loop above runs
        // a snapshot to its end.
        if (p >= 0 && p < count()) {
            std::unordered_set<std::uint32_t> hits;
            detail::Stmt all =
                conn->prepare("SELECT rowid FROM " + quoteIdent(name) + " WHERE (" + std::string(condition) + ")");
            conn->bind(all.get(), params);
            try {
                while (conn->step(all.get()) == SQLITE_ROW)
                    hits.insert(static_cast<std::uint32_t>(sqlite3_column_int64(all.get(), 0) - 1));
            } catch (...) {
                all.reset();
                conn->finishStatement(false);
                throw;
            }
            all.reset();
            conn->finishStatement(true);
            // The scan returns records in SQLite's order, so the keys are walked in the cursor's
            // own order to find the nearest hit. Matching records outside the keyset are passed
            // over.
            for (; p >= 0 && p < count(); p += direction)
                if (hits.count(keys[std::size_t(p)])) return found(p);
        }
        noMatch = true;
        return false;
    }
};

Recordset::Recordset(std::unique_ptr<State> s) : s_(std::move(s)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete State to
// delete it, and the header only declares that type.
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

std::unique_ptr<Recordset::State> Recordset::tableState(Database& db, std::string_view table) {
    auto s = std::make_unique<State>();
    s->conn = db.c_;
    s->isTable = true;
    s->conn->refresh();
    detail::TableEntry* e = s->conn->find(table);
    if (!e)
        throw DbError(ErrorKind::TableMissing,
                      "Cannot find the input table '" + std::string(table) + "' in " + db.folder().string() + ".",
                      std::string(table));
    // A catalogued table that could not be used carries its own error, which is reported here
    // before its path or fields are relied on.
    if (e->broken) throw *e->broken;
    s->name = e->name;
    s->path = e->path;
    s->fields = e->fields;
    return s;
}

Recordset Recordset::openedTable(std::unique_ptr<State> s) {
    try {
        // The reader may already be open from listing the records; otherwise it is opened here.
        // The image buffer has room for any dBase record, whatever the record length later
        // becomes.
        if (!s->reader) s->reader = std::make_unique<dbf::Table>(dbf::Table::open(s->path, dbf::Table::Mode::ReadOnly));
        s->image = std::make_unique_for_overwrite<char[]>(kImageBytes);
    } catch (...) {
        detail::rethrowAsDbError(s->name);
    }
    s->pos = s->keys.empty() ? -1 : 0;
    return Recordset(std::move(s));
}

Recordset Recordset::openListedTable(Database& db, std::string_view table, dbf::Table&& file,
                                     std::vector<std::uint32_t> liveRecords, std::uint64_t changes) {
    std::unique_ptr<State> s = tableState(db, table);
    std::error_code ec;
    // The caller's list is used only if nothing was written since it was made and the handle is on
    // the same file with the same fields. A failed path comparison counts as a different file. The
    // handle and list are moved from only after these checks.
    if (changes != dbf::changeCount() || !sameLayout(file.fields(), s->fields) ||
        !std::filesystem::equivalent(file.path(), s->path, ec) || ec)
        return openTable(db, table);
    s->reader = std::make_unique<dbf::Table>(std::move(file));
    s->keys = std::move(liveRecords);
    return openedTable(std::move(s));
}

Recordset Recordset::openTable(Database& db, std::string_view table, std::string_view where,
                               std::string_view orderBy, const Params& params) {
    std::unique_ptr<State> s = tableState(db, table);
    // The whole table in file order is listed from the file itself; a
    // filter or an order goes through the statement.
    bool listed = false;
    if (where.empty() && orderBy.empty()) {
        try {
            s->reader = std::make_unique<dbf::Table>(dbf::Table::open(s->path, dbf::Table::Mode::ReadOnly));
            listed = liveRecords(*s->reader, s->fields, s->keys);
        } catch (...) {
            // Failure to list directly is not reported here. The half-made state is cleared, and
            // the statement below either succeeds or raises its own error.
            s->reader.reset();
            s->keys.clear();
        }
    }
    if (!listed) {
        std::string sql = "SELECT rowid FROM " + quoteIdent(s->name);
        if (!where.empty()) sql += " WHERE " + std::string(where);
        if (!orderBy.empty()) sql += " ORDER BY " + std::string(orderBy);
        // Rowid 1 is record 0. The order in which rows arrive becomes the order of the cursor.
        Rows rows = db.query(sql, params);
        while (rows.next()) s->keys.push_back(static_cast<std::uint32_t>(rows.integer(0) - 1));
    }
    return openedTable(std::move(s));
}

Recordset Recordset::openSnapshot(Database& db, std::string_view selectSql, const Params& params) {
    auto s = std::make_unique<State>();
    s->conn = db.c_;
    detail::Connection& c = *s->conn;
    detail::Stmt stmt = c.prepare(selectSql);
    sqlite3_stmt* st = stmt.get();
    const int n = sqlite3_column_count(st);
    // A statement without result columns, such as a plain INSERT, is refused before it is stepped,
    // so it has no effect.
    if (n == 0) throw DbError(ErrorKind::Sql, "A SELECT statement is needed here: " + std::string(selectSql));
    c.bind(st, params);
    std::vector<bool> known(static_cast<std::size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        dbf::FieldDef f;
        f.name = sqlite3_column_name(st, i) ? sqlite3_column_name(st, i) : "";
        const char* table = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        std::string qualified;
        // SQLite names a table and origin only for columns taken directly from a table; an
        // expression gives null for both. Its empty qualified name is still stored, to keep the
        // two lists in step.
        if (table && origin) {
            qualified = std::string(table) + "." + origin;
            if (detail::TableEntry* e = c.find(table)) {
                for (const auto& d : e->fields) {
                    if (equalsCaseBlind(d.name, origin)) {
                        // The type and width come from the table's field, but the name must remain
                        // the one the query gave, which may be an alias.
                        const std::string name = f.name;
                        f = d;
                        f.name = name;
                        known[std::size_t(i)] = true;
                        break;
                    }
                }
            }
        }
        s->fields.push_back(f);
        s->qualified.push_back(qualified);
    }
    try {
        while (c.step(st) == SQLITE_ROW) {
            std::vector<Value> row;
            row.reserve(std::size_t(n));
            for (int i = 0; i < n; ++i) {
                Value v = detail::columnValue(st, i);
                dbf::FieldDef& f = s->fields[std::size_t(i)];
                if (known[std::size_t(i)]) {
                    // SQLite has no boolean type and returns 0 or 1, so the field's definition is
                    // needed to turn the number into a bool.
                    if (f.type == dbf::FieldType::Logical && std::holds_alternative<std::int64_t>(v))
                        v = std::get<std::int64_t>(v) != 0;
                } else if (!dbf::isNull(v)) {
                    // An expression: describe it by the values it gave.
                    const bool text = std::holds_alternative<std::string>(v);
                    // Once a column is Character it stays so, and a later number is measured by
                    // its text. The length never shrinks: 20 from an earlier number stays 20 after
                    // the text "abcd". Nulls change nothing.
                    if (text || f.type == dbf::FieldType::Character) {
                        f.type = dbf::FieldType::Character;
                        f.length = std::max<int>(f.length, int(valueText(v).size()));
                    } else {
                        f.type = dbf::FieldType::Numeric;
                        f.length = 20;
                        if (std::holds_alternative<double>(v)) f.decimals = std::max(f.decimals, 2);
                    }
                }
                row.push_back(std::move(v));
            }
            s->rows.push_back(std::move(row));
        }
    } catch (...) {
        c.finishStatement(false);
        throw;
    }
    stmt.reset();
    c.finishStatement(true);
    s->pos = s->rows.empty() ? -1 : 0;
    return Recordset(std::move(s));
}

bool Recordset::updatable() const { return s_->isTable; }

void Recordset::moveFirst() {
    if (s_->count() == 0) throw DbError(ErrorKind::NoCurrentRecord, "No current record.", s_->name, s_->path);
    s_->leaveEdit();
    s_->pos = 0;
    s_->onDeleted = false;
}

void Recordset::moveLast() {
    if (s_->count() == 0) throw DbError(ErrorKind::NoCurrentRecord, "No current record.", s_->name, s_->path);
    s_->leaveEdit();
    s_->pos = s_->count() - 1;
    s_->onDeleted = false;
}

void Recordset::moveNext() { move(1); }
void Recordset::movePrevious() { move(-1); }

void Recordset::move(long rows) {
    State& s = *s_;
    long target = 0;
    if (s.onDeleted) {
        // After a delete, pos already names the following row, so a forward move counts one less.
        // With A, B, C and B deleted at 1, C now sits at 1: move(1) gives 1 + 1 - 1 = 1, and
        // move(-1) gives 0, which is A.
        target = rows > 0 ? s.pos + rows - 1 : s.pos + rows;
    } else {
        // Moving on from EOF or back from BOF is refused, but the opposite direction works: from
        // BOF at -1, move(1) reaches row 0. The check comes before leaveEdit(), so a refused move
        // keeps the open edit.
        if (s.count() == 0 || (rows > 0 && eof()) || (rows < 0 && bof()) || (rows == 0 && !s.hasCurrent()))
            throw DbError(ErrorKind::NoCurrentRecord, "No current record.", s.name, s.path);
        target = s.pos + rows;
    }
    s.leaveEdit();
    s.onDeleted = false;
    // Overshooting is not an error; the cursor stops at -1 or at count().
    s.pos = target < 0 ? -1 : (target >= s.count() ? s.count() : target);
}

// On a just deleted row neither end is reported, even if it was the last one. In an empty
// recordset both are, wherever pos stands.
bool Recordset::bof() const { return !s_->onDeleted && (s_->count() == 0 || s_->pos < 0); }
bool Recordset::eof() const { return !s_->onDeleted && (s_->count() == 0 || s_->pos >= s_->count()); }
long Recordset::recordCount() const { return s_->count(); }
long Recordset::absolutePosition() const { return s_->hasCurrent() ? s_->pos : -1; }

Bookmark Recordset::bookmark() const {
    s_->needCurrent();
    return Bookmark{s_->keyAt(s_->pos)};
}

void Recordset::setBookmark(Bookmark b) {
    // The key is looked up before anything changes, so an invalid bookmark leaves the position and
    // any open edit alone.
    const long p = s_->positionOf(b.key);
    if (p < 0) throw DbError(ErrorKind::InvalidBookmark, "Not a valid bookmark.", s_->name, s_->path);
    s_->leaveEdit();
    s_->pos = p;
    s_->onDeleted = false;
}

bool Recordset::findFirst(std::string_view condition, const Params& params) {
    return s_->find(condition, params, 0, 1);
}

bool Recordset::findLast(std::string_view condition, const Params& params) {
    return s_->find(condition, params, s_->count() - 1, -1);
}

bool Recordset::findNext(std::string_view condition, const Params& params) {
    // After a delete, pos itself is the next untested row. Otherwise the search starts one past
    // the current row, which from BOF is row 0.
    const long from = s_->onDeleted ? s_->pos : s_->pos + 1;
    return s_->find(condition, params, std::max(0L, from), 1);
}

bool Recordset::findPrevious(std::string_view condition, const Params& params) {
    // From EOF, pos - 1 is the last row. After a delete it is the row before the deleted one, so
    // no special case is needed.
    const long from = std::min(s_->pos - 1, s_->count() - 1);
    return s_->find(condition, params, from, -1);
}

bool Recordset::noMatch() const { return s_->noMatch; }

const std::vector<dbf::FieldDef>& Recordset::fields() const { return s_->fields; }
int Recordset::fieldIndex(std::string_view name) const { return s_->indexOf(name); }

Value Recordset::get(int index) const {
    s_->checkIndex(index);
    // While an edit or a new row is open, its buffer answers, so addNew() allows reads even where
    // there is no current row.
    if (s_->mode != EditMode::None) return s_->buffer[std::size_t(index)];
    s_->needCurrent();
    return s_->read(index);
}

Value Recordset::get(std::string_view field) const { return get(s_->checkedIndex(field)); }
std::string Recordset::text(std::string_view field) const { return asText(get(field)); }
std::int64_t Recordset::integer(std::string_view field) const { return asInteger(get(field)); }
double Recordset::real(std::string_view field) const { return asReal(get(field)); }
bool Recordset::boolean(std::string_view field) const { return asBool(get(field)); }
bool Recordset::isNull(std::string_view field) const { return dbf::isNull(get(field)); }

std::string Recordset::storedText(std::string_view field) const {
    const State& s = *s_;
    const int i = s.checkedIndex(field);
    // For a table row this call also fills the image, which the return at the end takes its bytes
    // from. It must therefore come before the test of imageValid.
    const Value v = get(i);  // reads the current record's image
    if (!s.isTable || s.mode != EditMode::None || s.fields[std::size_t(i)].type != dbf::FieldType::Character ||
        !s.imageValid)
        return asText(v);
    return std::string(s.image.get() + s.reader->fieldOffset(i), std::size_t(s.fields[std::size_t(i)].length));
}

void Recordset::set(std::string_view field, const Value& v) { set(s_->checkedIndex(field), v); }

void Recordset::set(int index, const Value& v) {
    State& s = *s_;
    s.needUpdatable();
    s.checkIndex(index);
    if (s.mode == EditMode::None)
        throw DbError(ErrorKind::NotEditing, "Update or CancelUpdate without AddNew or Edit.", s.name, s.path);
    const dbf::FieldDef& f = s.fields[std::size_t(index)];
    // The value is converted and checked before the buffer changes, so a refused one leaves the
    // earlier value standing. It is then converted back, so that get() shows it in the form a read
    // of the field gives.
    dbf::Value stored = toField(f, v, s.name);
    s.checkFits(*s.reader, {{index, stored}});
    s.buffer[std::size_t(index)] = fromField(f, std::move(stored), true);
    s.dirty[std::size_t(index)] = true;
}

void Recordset::edit() {
    State& s = *s_;
    s.needUpdatable();
    s.needCurrent();
    // All fields are read into a local list first. If one read throws, the mode, buffer and marks
    // remain as they were.
    std::vector<Value> current;
    for (std::size_t i = 0; i < s.fields.size(); ++i) current.push_back(s.read(int(i)));
    s.buffer = std::move(current);
    s.dirty.assign(s.fields.size(), false);
    s.mode = EditMode::Edit;
}

void Recordset::addNew() {
    State& s = *s_;
    s.needUpdatable();
    s.buffer.assign(s.fields.size(), Value{});
    s.dirty.assign(s.fields.size(), false);
    s.mode = EditMode::AddNew;
}

void Recordset::update() {
    State& s = *s_;
    s.needUpdatable();
    if (s.mode == EditMode::None)
        throw DbError(ErrorKind::NotEditing, "Update or CancelUpdate without AddNew or Edit.", s.name, s.path);
    std::vector<std::pair<int, dbf::Value>> values;
    // Only fields that were set are passed on, so an edit does not write back old values of the
    // others.
    for (std::size_t i = 0; i < s.fields.size(); ++i)
        if (s.dirty[i]) values.emplace_back(int(i), toField(s.fields[i], s.buffer[i], s.name));
    auto writer = s.openWriter();
    s.checkFits(*writer, values);
    try {
        if (s.mode == EditMode::Edit) {
            if (!s.hasCurrent()) throw DbError(ErrorKind::NoCurrentRecord, "No current record.", s.name, s.path);
            const std::uint32_t recno = s.keys[std::size_t(s.pos)];
            // The record is written whole with one write: a failure leaves it as it was.
            dbf::HeldWrites<dbf::Table> held(*writer);
            // The record is read again through the writer, not taken from the cached image.
            // Changes made elsewhere to fields not set here since edit() are thus kept.
            std::string image(std::size_t(writer->recordLength()), '\0');
            if (writer->readRecords(recno, 1, image.data(), image.size()) != 1 || image[0] == '*')
                throw DbError(ErrorKind::RecordDeleted, "Record is deleted.", s.name, s.path);
            for (const auto& [i, v] : values) writer->storeFieldInto(i, v, image.data());
            writer->putImage(recno, image);
        } else {
            std::vector<dbf::Value> record(s.fields.size());
            for (auto& [i, v] : values) record[std::size_t(i)] = std::move(v);
            const std::uint32_t recno = writer->append(record);
            // The new row goes last even when the cursor has an order or a filter, which is not
            // applied again.
            s.keys.push_back(recno);
            s.positionsValid = false;
        }
    } catch (...) {
        detail::rethrowAsDbError(s.name);
    }
    // Reached only on success. After a failed write the mode and values are still there, so the
    // caller can correct them, call update() again or cancel.
    s.leaveEdit();
}

void Recordset::cancelUpdate() { s_->leaveEdit(); }
EditMode Recordset::editMode() const { return s_->mode; }

void Recordset::deleteRecord() {
    State& s = *s_;
    s.needUpdatable();
    s.needCurrent();
    s.leaveEdit();
    const std::uint32_t recno = s.keys[std::size_t(s.pos)];
    auto writer = s.openWriter();
    try {
        writer->setDeleted(recno, true);
    } catch (...) {
        detail::rethrowAsDbError(s.name);
    }
    // The key is removed only once the file has taken the deletion. The record is flagged and not
    // cut out, so the other keys still hold, but later rows move down one and pos now names the
    // row after the deleted one.
    s.keys.erase(s.keys.begin() + s.pos);
    s.positionsValid = false;
    s.onDeleted = true;
}

}  // namespace qm::db
