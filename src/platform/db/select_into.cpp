// SELECT ... INTO a new table, and INSERT INTO ... SELECT with the columns
// matched by name.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "platform/db/connection.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/db/record_copy.h"
#include "platform/db/sql_text.h"
#include "platform/db/text_field.h"
#include "platform/db/table_name.h"
#include "platform/fs/fs.h"

namespace qm::db {

namespace {

// Longest text column the new table may get. A widest value of 254 is accepted, while 255 makes
// inferred() throw instead of cutting the value.
constexpr int kMaxText = 254;

// What the values of an expression column looked like.
struct Seen {
    // More than one flag can be set, and text outranks the others in inferred(). When none is set,
    // the select gave no rows or only nulls in this column.
    bool text = false, integer = false, real = false;
    std::size_t widest = 0;  // longest value as text
    // Starts at 1 and only grows. A value written "-12.5" counts as 3 because the sign takes up a
    // place too.
    int wholeDigits = 1;     // digits before the point (with the sign)
    int decimals = 0;
};

// Widens `s` by the value of column `i` in the current row, so selectInto calls it once per row
// for each expression column. The measuring is done on the text form of the value: "-12.5" gives
// widest 5, wholeDigits 3 and decimals 1. Nulls leave no trace.
void observe(Seen& s, sqlite3_stmt* stmt, int i) {
    const Value v = detail::columnValue(stmt, i);
    if (dbf::isNull(v)) return;
    const std::string text = valueText(v);
    // Done before the type is looked at, so numbers count as well. A column that mixes text and
    // numbers then has room for its numbers written out as text.
    s.widest = std::max(s.widest, text.size());
    if (std::holds_alternative<std::string>(v)) {
        s.text = true;
        return;
    }
    // Whatever is neither null, text nor double is counted as an integer.
    std::holds_alternative<double>(v) ? s.real = true : s.integer = true;
    const auto dot = text.find('.');
    const int whole = int(dot == std::string::npos ? text.size() : dot);
    s.wholeDigits = std::max(s.wholeDigits, whole);
    if (dot != std::string::npos) s.decimals = std::max(s.decimals, int(text.size() - dot - 1));
}

// Picks the narrowest safe kind in a fixed order: text if any text was seen or nothing was seen at
// all, then whole numbers, then numbers with decimals. The name is left empty here, as selectInto
// sets it later for all columns.
dbf::FieldDef inferred(const Seen& s, const std::string& column, std::string_view table) {
    dbf::FieldDef f;
    if (s.text || (!s.integer && !s.real)) {
        if (s.widest > std::size_t(kMaxText))
            throw DbError(ErrorKind::TooWide,
                          "Column " + column + " of the new table " + std::string(table) + " would need " +
                              std::to_string(s.widest) + " characters; a text field holds " +
                              std::to_string(kMaxText) + ".",
                          std::string(table));
        f.type = dbf::FieldType::Character;
        // At least 1, because a column with nothing but nulls has a widest value of 0.
        f.length = std::max<int>(1, int(s.widest));
        return f;
    }
    f.type = dbf::FieldType::Numeric;
    if (!s.real) {
        // Whole numbers get between 11 and 20 places: 3 digits still give 11, 15 digits give 15,
        // and 25 digits are held to 20.
        f.length = std::min(20, std::max(11, s.wholeDigits));
        return f;
    }
    // A real column keeps at least one decimal, even if each value seen was written without a
    // point, and at most 10. The width is fixed at 20, so with 10 decimals 9 places remain before
    // the point.
    f.decimals = std::clamp(s.decimals, 1, 10);
    f.length = 20;
    return f;
}

// A dBase field name for a result column: letters, digits and '_', upper
// case, at most 10 characters, starting with a letter, unique in the table.
std::string fieldName(const std::string& column, int index, std::set<std::string>& used) {
    std::string name;
    // Works byte by byte, so a character of several UTF-8 bytes becomes several underscores.
    for (char c : column) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        name += ok ? c : '_';
    }
    name = upperAscii(name);
    // The number is the column's position counted from 1, so a second column called "2nd" becomes
    // EXPR2. A leading underscore leads here as well.
    if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) name = "EXPR" + std::to_string(index + 1);
    if (name.size() > 10) name.resize(10);
    std::string candidate = name;
    // The suffix replaces the tail so that the result stays within 10 characters. With two columns
    // CUSTOMER_NAME, the first is cut to CUSTOMER_N; the second finds that taken and becomes
    // CUSTOMER_2, which is 8 characters plus the suffix.
    for (int n = 2; used.count(candidate); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        candidate = name.substr(0, 10 - suffix.size()) + suffix;
    }
    used.insert(candidate);
    return candidate;
}

// Clears away a half-written new table while an exception is on its way out. Removal errors go
// into `ec` and are dropped, so the caller still sees the first failure.
void removeQuietly(const std::filesystem::path& dbfPath) {
    std::error_code ec;
    std::filesystem::remove(dbfPath, ec);
    const std::string file = dbfPath.filename().string();
    // The last four characters are the ".dbf" that selectInto put on the name; the memo has the
    // same stem with ".dbt".
    if (auto memo = fs::findCaseBlind(dbfPath.parent_path(), file.substr(0, file.size() - 4) + ".dbt"))
        std::filesystem::remove(*memo, ec);
}

detail::Stmt prepareSelect(detail::Connection& c, std::string_view sql) {
    detail::Stmt stmt = c.prepare(sql);
    // No result columns means the statement is not a query. The read-only test is needed besides,
    // since INSERT ... RETURNING has result columns and still writes. Nothing has run at this
    // point.
    if (sqlite3_column_count(stmt.get()) == 0 || !sqlite3_stmt_readonly(stmt.get()))
        throw DbError(ErrorKind::Sql, "A SELECT statement is needed here: " + std::string(sql));
    return stmt;
}

// A select that only picks the columns of one table, all of them in their
// order (a memo-free table): its rows are that table's records. It is run
// as the same statement returning record numbers, and the records are copied.
struct RecordSource {
    // Has to yield the same rows in the same order as the original select. selectInto binds the
    // same parameters to it.
    detail::Stmt rowids;  // the select returning each row's record number
    std::string table;
    std::filesystem::path path;
    // A copy of the definitions the select was prepared against; copyRecords compares it with the
    // file it opens.
    std::vector<dbf::FieldDef> fields;
};

// Decides whether selectInto may copy records instead of values. It checks the columns of `s`, has
// replaceResultColumns swap them for the record number, then checks that the new statement takes
// the same parameters. Each doubt ends in nullopt, which costs only speed: the caller then goes
// row by row.
std::optional<RecordSource> recordSource(detail::Connection& c, sqlite3_stmt* s, std::string_view sql) {
    const int n = sqlite3_column_count(s);
    const char* first = sqlite3_column_table_name(s, 0);
    detail::TableEntry* e = first ? c.find(first) : nullptr;
    // Equal counts, together with the check by position below, mean that each field appears
    // exactly once and in table order.
    if (!e || e->broken || !e->vtab || std::size_t(n) != e->fields.size()) return std::nullopt;
    for (int i = 0; i < n; ++i) {
        const dbf::FieldDef& f = e->fields[std::size_t(i)];
        const char* table = sqlite3_column_table_name(s, i);
        const char* origin = sqlite3_column_origin_name(s, i);
        const char* name = sqlite3_column_name(s, i);
        // Result names must be the fields' own: an ORDER BY or WHERE naming
        // a column then means the same in both statements.
        if (!table || !origin || !name || !equalsCaseBlind(table, first) || !equalsCaseBlind(origin, f.name) ||
            !equalsCaseBlind(name, f.name) || f.type == dbf::FieldType::Memo)
            return std::nullopt;
    }
    std::string rowid;
    // SQLite knows the row number by these three names, but a real column of the same name hides
    // it. The first one that no field uses is taken; if all three are fields, there is no way to
    // ask for the number.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        if (std::none_of(e->fields.begin(), e->fields.end(),
                         [&](const dbf::FieldDef& f) { return equalsCaseBlind(f.name, candidate); })) {
            rowid = candidate;
            break;
        }
    }
    if (rowid.empty()) return std::nullopt;
    const std::optional<std::string> rowidSql = replaceResultColumns(sql, rowid);
    if (!rowidSql) return std::nullopt;

    RecordSource src{nullptr, e->name, e->path, e->fields};  // `e` may not outlive the next prepare
    try {
        src.rowids = c.prepare(*rowidSql);
    } catch (const DbError&) {
        // The rewritten text is only an attempt, so its failure is not reported to the user.
        return std::nullopt;
    }
    sqlite3_stmt* r = src.rowids.get();
    if (sqlite3_column_count(r) != 1 || !sqlite3_stmt_readonly(r) ||
        sqlite3_bind_parameter_count(r) != sqlite3_bind_parameter_count(s))
        return std::nullopt;
    // SQLite numbers parameters from 1. A plain ? has no name, so both names must be null or both
    // equal for one set of values to fit both statements.
    for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
        const char* a = sqlite3_bind_parameter_name(s, i);
        const char* b = sqlite3_bind_parameter_name(r, i);
        if ((a == nullptr) != (b == nullptr) || (a && std::string_view(a) != b)) return std::nullopt;
    }
    return src;
}

[[noreturn]] void sourceChanged(const RecordSource& src, const std::string& what) {
    throw DbError(ErrorKind::Io,
                  "Table " + src.table + " (" + src.path.string() + ") " + what + " while the statement ran; run it again.",
                  src.table, src.path);
}

// Writes the source's records in the order the record-number statement
// gives them; returns how many.
std::int64_t copyRecords(detail::Connection& c, RecordSource& src, const std::vector<dbf::FieldDef>& defs,
                         dbf::Table& target, std::string_view newTable) {
    // The file is opened here a second time, apart from the SQL statement, so its fields are
    // checked again before offsets are trusted to cut up its records.
    const dbf::Table source = dbf::Table::open(src.path, dbf::Table::Mode::ReadOnly);
    if (!sameLayout(source.fields(), src.fields)) sourceChanged(src, "got other fields");
    std::vector<int> offsets(src.fields.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = source.fieldOffset(int(i));
    const auto length = static_cast<std::size_t>(source.recordLength());

    detail::RecordReader reader(source);
    dbf::Table::Appender app(target);
    std::string image(length, ' ');
    std::vector<dbf::Value> values(src.fields.size());
    sqlite3_stmt* r = src.rowids.get();
    std::int64_t written = 0;
    while (c.step(r) == SQLITE_ROW) {
        if (sqlite3_column_type(r, 0) != SQLITE_INTEGER) sourceChanged(src, "gave a row without a record number");
        const sqlite3_int64 rowid = sqlite3_column_int64(r, 0);
        // Row numbers start at 1 and record indexes at 0: row 1 is record 0. The upper limit keeps
        // rowid - 1 within 32 bits.
        if (rowid < 1 || rowid > sqlite3_int64(0xFFFFFFFFll)) sourceChanged(src, "gave a row without a record number");
        const char* record = nullptr;
        try {
            record = reader.get(static_cast<std::uint32_t>(rowid - 1));
        } catch (const dbf::DbfError& e) {
            // Only a changed layout gets the message to run again. Other errors travel on to the
            // outer handler in selectInto.
            if (e.kind() == dbf::ErrorKind::LayoutChanged) sourceChanged(src, "got other fields");
            throw;
        }
        if (!record) sourceChanged(src, "lost record " + std::to_string(rowid));
        // Two ways to write a record. If its bytes are already what the codec would write, they
        // are copied whole; otherwise each field is decoded and encoded anew.
        if (detail::storedAsWritten(src.fields, offsets, length, record)) {
            // The first byte of a dBase record is its deletion flag, and a blank means live.
            if (record[0] == ' ') {
                app.appendRaw(std::string_view(record, length));
            } else {  // written live, whatever its flag says now
                // The flag is changed in a copy because `record` is the reader's own, read-only
                // data. `image` is reused from row to row.
                std::memcpy(image.data(), record, length);
                image[0] = ' ';
                app.appendRaw(image);
            }
        } else {
            // Field by field, as SQL reads each value and the codec writes it.
            const std::string_view view(record, length);
            for (std::size_t i = 0; i < values.size(); ++i) {
                const dbf::FieldDef& f = src.fields[i];
                Value v;
                if (f.type == dbf::FieldType::Character) {
                    const std::string_view text = detail::storedText(record + offsets[i], f.length);
                    // Empty text leaves `v` at its default value and does not store an empty
                    // string.
                    if (!text.empty()) v = std::string(text);
                } else {
                    try {
                        v = fromField(f, source.decodeField(view, int(i)));
                    } catch (...) {
                        // Names the source table; left to the outer handler, the error would be
                        // put down to the new table.
                        detail::rethrowAsDbError(src.table);  // as reading it through SQL reports it
                    }
                }
                values[i] = toField(defs[i], v, newTable);
            }
            app.append(values);
        }
        ++written;
    }
    // Flushed before returning, so that an exception from it still reaches the handler in
    // selectInto that removes the new file.
    app.flush();
    return written;
}

}  // namespace

// Works out a field definition for each result column, creates the file, then fills it and returns
// the number of rows written. Columns that come straight from a table field take over its
// definition; the others are measured by running the select once beforehand, so such a select runs
// twice.
std::int64_t Database::selectInto(std::string_view newTable, std::string_view selectSql, const Params& params) {
    checkTableName(newTable);
    detail::Connection& c = *c_;
    detail::Stmt stmt = prepareSelect(c, selectSql);
    if (c.find(newTable))
        throw DbError(ErrorKind::Exists, "Table '" + std::string(newTable) + "' already exists in " + folder().string() + ".",
                      std::string(newTable));
    c.bind(stmt.get(), params);
    sqlite3_stmt* s = stmt.get();
    const int n = sqlite3_column_count(s);

    std::vector<dbf::FieldDef> defs(static_cast<std::size_t>(n));
    // known[i] is true once defs[i] has been taken from a table field. Entries left false are
    // filled by inferred().
    std::vector<bool> known(static_cast<std::size_t>(n), false);
    std::vector<std::string> columns;
    for (int i = 0; i < n; ++i) {
        // Copied now, as SQLite may free its name strings when the first step prepares the
        // statement again.
        columns.emplace_back(sqlite3_column_name(s, i) ? sqlite3_column_name(s, i) : "");
        const char* table = sqlite3_column_table_name(s, i);
        const char* origin = sqlite3_column_origin_name(s, i);
        if (!table || !origin) continue;
        if (detail::TableEntry* e = c.find(table)) {
            for (const auto& f : e->fields) {
                if (equalsCaseBlind(f.name, origin)) {
                    defs[std::size_t(i)] = f;
                    known[std::size_t(i)] = true;
                    break;
                }
            }
        }
    }

    // Expression columns: one pass over the rows to see their types and widths.
    if (std::find(known.begin(), known.end(), false) != known.end()) {
        std::vector<Seen> seen(static_cast<std::size_t>(n));
        try {
            while (c.step(s) == SQLITE_ROW)
                for (int i = 0; i < n; ++i)
                    if (!known[std::size_t(i)]) observe(seen[std::size_t(i)], s, i);
        } catch (...) {
            // No file exists yet at this stage, so there is only the statement to end.
            c.finishStatement(false);
            throw;
        }
        // Goes back to before the first row for the writing pass. The bound parameters survive a
        // reset.
        sqlite3_reset(s);
        for (int i = 0; i < n; ++i)
            if (!known[std::size_t(i)]) defs[std::size_t(i)] = inferred(seen[std::size_t(i)], columns[std::size_t(i)], newTable);
    }
    std::set<std::string> used;
    // Replaces the name taken over from the source field too, so SELECT NAME AS N makes a field N.
    for (int i = 0; i < n; ++i) defs[std::size_t(i)].name = fieldName(columns[std::size_t(i)], i, used);

    // Whole records are copied when the rows are one table's records.
    std::optional<RecordSource> source;
    // One expression column is enough to rule out copying records, since its values are in no
    // table.
    if (std::find(known.begin(), known.end(), false) == known.end()) {
        source = recordSource(c, s, selectSql);
        if (source) c.bind(source->rowids.get(), params);
    }

    const std::filesystem::path path = folder() / (std::string(newTable) + ".dbf");
    std::int64_t written = 0;
    try {
        // Outside the inner try on purpose of effect: if create itself throws, removeQuietly is
        // not reached and whatever already lies at this path stays.
        dbf::Table table = dbf::Table::create(path, defs);
        try {
            if (source) {
                written = copyRecords(c, *source, defs, table, newTable);
            } else {
                dbf::Table::Appender app(table);
                std::vector<dbf::Value> values(static_cast<std::size_t>(n));
                while (c.step(s) == SQLITE_ROW) {
                    for (int i = 0; i < n; ++i)
                        values[std::size_t(i)] = toField(defs[std::size_t(i)], detail::columnValue(s, i), newTable);
                    app.append(values);
                    ++written;
                }
                app.flush();
            }
        } catch (...) {
            removeQuietly(path);
            throw;
        }
    } catch (...) {
        // Runs for failures of both create and filling. rethrowAsDbError works on the exception in
        // flight, so it has to be called inside the handler.
        c.finishStatement(false);
        detail::rethrowAsDbError(newTable);
    }
    // Both statements are let go before finishStatement(true) closes the call as a success.
    if (source) source->rowids.reset();
    stmt.reset();
    c.finishStatement(true);
    return written;
}

// Builds a single INSERT with an explicit column list and lets SQLite run it. For a select giving
// name and id, the list is ("NAME", "ID") whatever the field order in the target, so values land
// by name.
std::int64_t Database::appendSelect(std::string_view target, std::string_view selectSql, const Params& params) {
    detail::Connection& c = *c_;
    std::vector<std::string> columns;
    {
        // Prepared only to read the column names, and released at the end of this block before the
        // real statement runs.
        detail::Stmt probe = prepareSelect(c, selectSql);
        for (int i = 0; i < sqlite3_column_count(probe.get()); ++i)
            columns.emplace_back(sqlite3_column_name(probe.get(), i) ? sqlite3_column_name(probe.get(), i) : "");
    }
    detail::TableEntry* e = c.find(target);
    if (!e)
        throw DbError(ErrorKind::TableMissing,
                      "Cannot find the output table '" + std::string(target) + "' in " + folder().string() + ".",
                      std::string(target));
    if (e->broken) throw *e->broken;
    std::string sql = "INSERT INTO " + quoteIdent(e->name) + " (";
    std::set<std::string> used;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto f = std::find_if(e->fields.begin(), e->fields.end(),
                              [&](const dbf::FieldDef& d) { return equalsCaseBlind(d.name, columns[i]); });
        if (f == e->fields.end())
            throw DbError(ErrorKind::InsertFieldMissing,
                          "The INSERT INTO statement contains the following unknown field name: '" + columns[i] +
                              "'. Table " + e->name + " (" + e->path.string() + ") has no such field.",
                          e->name, e->path);
        // Two result columns that match one field, even in different case, would give it two
        // values.
        if (!used.insert(upperAscii(f->name)).second)
            throw DbError(ErrorKind::Sql, "Duplicate output destination '" + f->name + "' in table " + e->name + ".",
                          e->name, e->path);
        sql += (i ? ", " : "") + quoteIdent(f->name);
    }
    sql += ") ";
    // The text in front holds no parameters, so those of the select keep their numbers and
    // `params` fits unchanged.
    sql += selectSql;
    return c.run(sql, params);
}

}  // namespace qm::db
