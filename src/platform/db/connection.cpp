/*
 * Runs SQL over a folder of .dbf files by giving an in-memory SQLite database one virtual table
 * per file. Preparing a statement first runs refresh(), which uses the folder's time, its file
 * numbers and the process's growth counts to decide how much of the registry to look at again.
 * Declaring or dropping a table raises a counter that retires statements prepared earlier. run()
 * then binds, steps, and ends with finishStatement(), which flushes or discards buffered appends
 * and closes the writers. Errors thrown inside virtual-table callbacks are parked in pending_ and
 * rethrown by raise(), which sorts SQLite's own errors by their message text.
 */
#include "platform/db/connection.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <system_error>

#include "platform/db/dbf_vtab.h"
#include "platform/db/field_values.h"
#include "platform/db/jet_functions.h"
#include "platform/db/sql_text.h"
#include "platform/fs/fs.h"

namespace qm::db::detail {

namespace {

// Cuts the four characters of ".dbf" without checking them: "VISIT.DBF" gives "VISIT". A name of
// four characters or fewer gives an empty stem, which refresh() skips.
std::string stemOf(const std::string& fileName) {
    return fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
}

bool startsWithCaseBlind(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsCaseBlind(s.substr(0, prefix.size()), prefix);
}

// The text after `prefix` in `msg`, or nullopt.
std::optional<std::string> after(std::string_view msg, std::string_view prefix) {
    // A message shorter than the prefix simply compares unequal, since substr stops at the end. A
    // leading "main." is dropped below so that the rest can be looked up with find().
    if (msg.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string rest(msg.substr(prefix.size()));
    if (rest.rfind("main.", 0) == 0) rest.erase(0, 5);
    return rest;
}

// The names of the table files of `folder` with their file numbers, as its
// entries give them (no look at each file), in order.
std::vector<std::pair<std::string, std::uint64_t>> tableNamesIn(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as one without tables; refresh()
    // takes an empty list as a reason to ask again.
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() <= 4 || name.front() == '.' || e->d_type == DT_DIR ||
            !equalsCaseBlind(name.substr(name.size() - 4), ".dbf"))
            continue;
        out.emplace_back(std::string(name), std::uint64_t(e->d_ino));
    }
    ::closedir(dir);
    // readdir gives no fixed order, so two listings of an unchanged folder compare equal only once
    // sorted. The file number in each pair makes a file replaced under the same name show up as a
    // difference.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

Connection::Connection(std::filesystem::path folder) {
    std::error_code ec;
    std::filesystem::path resolved = folder;
    // The path is tried as written first; the case-blind lookup runs only when that is no
    // directory. The empty path is refused separately below, whatever the lookup made of it.
    if (!std::filesystem::is_directory(resolved, ec)) resolved = fs::resolveCaseBlind(folder);
    if (folder.empty() || !std::filesystem::is_directory(resolved, ec))
        throw DbError(ErrorKind::FolderMissing,
                      "'" + folder.string() + "' isn't a valid path: the database folder does not exist.",
                      {}, folder);
    folder_ = resolved;
    // One connection per Database, used by one thread at a time.
    const int rc = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. Its message must be copied
        // before the close, and the close must happen here because the destructor does not run for
        // a constructor that throws.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError(ErrorKind::Io, "Cannot start the SQL engine: " + msg, {}, folder_);
    }
    // "x" always names a column or table, never a string.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Statements reach the folder's tables only: no other database files.
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    registerDbfModule(*this);
    registerJetFunctions(db_);
}

Connection::~Connection() {
    // Kept statements are finalized before the connection closes, since an unfinalized statement
    // would hold the connection open past sqlite3_close_v2.
    kept_.clear();
    if (db_) sqlite3_close_v2(db_);
}

// Clears every pointer to a table that is going away, so finishStatement() cannot call into a
// destroyed one. undeclare() also depends on e.vtab becoming null to know that the drop really
// took place.
void Connection::forget(DbfVtab* t) {
    dirty_.erase(t);
    touched_.erase(t);
    for (auto& [key, e] : tables_)
        if (e.vtab == t) e.vtab = nullptr;
}

void Connection::declare(TableEntry& e) {
    ++declarations_;
    // The module's create callback receives no TableEntry from SQLite, so the entry is left here
    // for creating() to return while the CREATE runs; it must be null again afterwards.
    creating_ = &e;
    char* err = nullptr;
    const std::string sql = "CREATE VIRTUAL TABLE " + quoteIdent(e.name) + " USING qmdbf";
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    creating_ = nullptr;
    if (rc != SQLITE_OK) {
        // The failure is stored, not thrown: one bad file must not stop refresh() for the other
        // tables. raise() throws it once a statement names this table.
        e.broken = DbError(ErrorKind::Corrupt,
                           "Table " + e.name + " (" + e.path.string() +
                               ") cannot be used: " + (err ? err : "unreadable field list"),
                           e.name, e.path);
    }
    sqlite3_free(err);
}

// Returns true when no virtual table is left, including when there was none. The counter goes up
// before the DROP is tried, so a refused DROP also retires kept statements; that costs a new
// prepare but cannot leave an outdated one in use.
bool Connection::undeclare(TableEntry& e) {
    if (!e.vtab) return true;
    ++declarations_;
    const std::string sql = "DROP TABLE " + quoteIdent(e.vtab->name);
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK && !e.vtab;
}

bool Connection::folderUnchanged() {
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) return false;
    const auto mtime = std::pair<std::int64_t, long>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // Compares with what the previous call noted, so the first look at a new time answers false.
    // With scanned_ set and the folder changed at 10.000 s, a call at 10.010 s finds an age of 10
    // ms and leaves it unsettled; a call at 10.050 s still answers false but settles it; the next
    // one answers true.
    const bool same = scanned_ && mtime == folderTime_ && folderSettled_;
    if (!same) {
        // File times come from a coarse clock: a folder changed within the
        // last moments may change again and keep its time, so such a time
        // is trusted only once it is clearly in the past.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The nanosecond part may be negative and corrects the whole seconds: from 10 s
        // 990,000,000 ns to 11 s 5,000,000 ns is 1,000,000,000 - 985,000,000 = 15,000,000 ns,
        // below kSettledNs. A folder time in the future gives a negative age and stays unsettled.
        const std::int64_t ageNs = (std::int64_t(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL +
                                   (now.tv_nsec - st.st_mtim.tv_nsec);
        folderTime_ = mtime;
        folderSettled_ = ageNs > kSettledNs;
    }
    return same;
}

bool Connection::lookAgain(TableEntry& e, const std::filesystem::path& path,
                           std::filesystem::file_time_type lastWrite, std::uintmax_t size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;  // gone since the listing
    // A new entry has neither a virtual table nor an error, so it cannot take the quick way out
    // below and has its fields read.
    const bool declared = e.vtab || e.broken;
    const std::uint64_t growth = dbf::growthCountOf(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
    if (declared && e.path == path && e.lastWrite == lastWrite && e.size == size &&
        e.device == std::uint64_t(st.st_dev) && e.inode == std::uint64_t(st.st_ino)) {
        e.growth = growth;
        return true;
    }
    e.path = path;
    e.lastWrite = lastWrite;
    e.size = size;
    e.device = std::uint64_t(st.st_dev);
    e.inode = std::uint64_t(st.st_ino);
    e.growth = growth;
    std::vector<dbf::FieldDef> defs;
    std::optional<DbError> broken;
    try {
        defs = dbf::Table::readDefinitions(path);
    } catch (const dbf::DbfError& err) {
        if (err.kind() == dbf::ErrorKind::NotFound) return false;  // gone since the listing
        broken = fromDbfError(err, stemOf(path.filename().string()));
    }
    // With the same fields in the same order the declaration stays, and so do the statements
    // prepared on it, because declarations_ does not move. Only the row estimate follows the new
    // size.
    if (e.vtab && !broken && defs.size() == e.fields.size() &&
        std::equal(defs.begin(), defs.end(), e.fields.begin(), [](const auto& a, const auto& b) {
            return a.name == b.name && a.type == b.type && a.length == b.length && a.decimals == b.decimals;
        })) {
        if (e.vtab->path != path) {  // same layout under a new spelling
            e.vtab->path = path;
            e.vtab->reader.reset();
            // A writer in the middle of a statement is left open; the reader above is dropped
            // either way, so it cannot go on using the old path.
            if (!e.vtab->writing) e.vtab->writer.reset();
        }
        e.vtab->approxRows = approxRowsOf(e.fields, size);
        return true;
    }
    if (!undeclare(e)) {  // in use by a running statement: try again next time
        // Clearing lastWrite keeps the quick comparison from accepting the entry next time.
        // Returning true keeps the table present under its old declaration, and stale makes
        // refresh() list again and lets raise() explain a missing column.
        e.lastWrite = {};
        e.stale = true;
        return true;
    }
    e.stale = false;
    e.name = stemOf(path.filename().string());
    e.fields = std::move(defs);
    e.broken = std::move(broken);
    // Declaring comes last, so the entry handed out by creating() already has its new name, path
    // and fields.
    if (!e.broken) declare(e);
    return true;
}

void Connection::refresh() {
    // No listing of the folder when no file of it came, went or was
    // replaced (the folder's time): only the tables this process grew,
    // emptied or packed since the last look are looked at again.
    bool listed = !folderUnchanged();
    // A folder whose time moved may still hold the same table files (a
    // file of another kind came or went).
    std::vector<std::pair<std::string, std::uint64_t>> names;
    if (listed && scanned_) {
        names = tableNamesIn(folder_);
        listed = names != folderNames_;
    }
    const std::uint64_t growth = dbf::growthCount();
    // The usual way out before a statement: no table file came, went or was replaced, and this
    // process changed the size of none.
    if (!listed && growth == growth_) return;
    growth_ = growth;
    // Runs only while no listing is needed, and stops as soon as one entry asks for it.
    for (auto it = tables_.begin(); !listed && it != tables_.end(); ++it) {
        TableEntry& e = it->second;
        if (!e.present || e.growth == dbf::growthCountOf(e.device, e.inode)) continue;
        // The same file grown or emptied keeps its fields; a file gone or
        // replaced meanwhile has the folder listed after all.
        struct stat st {};
        if (e.broken || ::stat(e.path.c_str(), &st) != 0 || std::uint64_t(st.st_dev) != e.device ||
            std::uint64_t(st.st_ino) != e.inode) {
            listed = true;
            continue;
        }
        e.growth = dbf::growthCountOf(e.device, e.inode);
        e.size = std::uintmax_t(st.st_size);
        e.lastWrite = {};  // looked at again by the next listing
        if (e.vtab) e.vtab->approxRows = approxRowsOf(e.fields, e.size);
    }
    if (!listed) return;
    // The names are empty on a first or forced scan and are read now. The folder's time and these
    // names are both taken before fs::list, so a file arriving during the listing still shows as a
    // change at a later refresh.
    folderNames_ = names.empty() ? tableNamesIn(folder_) : std::move(names);
    scanned_ = true;
    for (auto& [key, e] : tables_) e.present = false;
    for (const fs::Entry& f : fs::list(folder_, "*.dbf", fs::ListKind::Files)) {
        const std::string name = stemOf(f.name);
        // SQLite reserves names starting with "sqlite_", so a CREATE for such a file would be
        // refused.
        if (name.empty() || startsWithCaseBlind(name, "sqlite_")) continue;
        const std::string key = upperAscii(name);
        // Creates an empty entry for a new name. If the file vanishes before lookAgain() reads it,
        // the entry stays not present and the loop below erases it.
        TableEntry& e = tables_[key];
        if (e.present) continue;  // another spelling of the same name: the first one wins
        e.present = lookAgain(e, f.path, f.lastWrite, f.size);
    }
    for (auto it = tables_.begin(); it != tables_.end();) {
        // An entry whose table is still being read cannot be dropped yet; it stays in the map,
        // hidden from find() and names(), until a later refresh succeeds.
        if (!it->second.present && undeclare(it->second))
            it = tables_.erase(it);
        else
            ++it;
    }
    // A declaration still to be redone, or a file that could not be read
    // (it may be mended in place), is looked at again next time.
    for (const auto& [key, e] : tables_)
        if (e.stale || e.broken || (!e.present && e.vtab)) scanned_ = false;
}

// Looks only at the registry and does not refresh it. The pointer stays good while other entries
// come and go, but not past a refresh() that erases this entry.
TableEntry* Connection::find(std::string_view name) {
    auto it = tables_.find(upperAscii(name));
    if (it == tables_.end() || !it->second.present) return nullptr;
    return &it->second;
}

// The order is that of the upper-case keys, while the names returned keep their spelling on disk.
std::vector<std::string> Connection::names() const {
    std::vector<std::string> out;
    for (const auto& [key, e] : tables_)
        if (e.present) out.push_back(e.name);
    return out;
}

Stmt Connection::prepare(std::string_view sql) {
    refresh();
    return compile(sql);
}

Stmt Connection::compile(std::string_view sql) {
    const std::string text = quoteKeywordFunctions(sql);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, text.data(), int(text.size()), &raw, &tail);
    // The deleter carries the declaration count of this moment, which prepareKept() and keep()
    // compare later to tell whether the tables have changed since.
    Stmt stmt(raw, StmtDeleter{declarations_});
    if (rc != SQLITE_OK) raise(rc, sql);
    // SQLite reports success with no statement for text holding only blanks or comments.
    if (!stmt) throw DbError(ErrorKind::Sql, "The statement is empty.");
    // The tail points into the rewritten text, not into sql, so its length is measured from there.
    // "SELECT 1; DELETE FROM X" leaves " DELETE FROM X" and is refused rather than half run.
    if (tail && !onlyTrailingNoise(std::string_view(tail, std::size_t(text.data() + text.size() - tail))))
        throw DbError(ErrorKind::Sql, "Only one statement can run at a time: " + std::string(sql));
    return stmt;
}

Stmt Connection::prepareKept(std::string_view sql) {
    // Must come before the search: it may declare or drop tables, and the count compared below has
    // to include that.
    refresh();
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->first != sql) continue;
        Stmt stmt = std::move(it->second);
        // A reverse iterator's base() lies one element further on, so stepping once first gives
        // the element itself: for the last one, end() - 1. Taking it out of the list means a
        // second use of the same text during the run gets a statement of its own.
        kept_.erase(std::next(it).base());
        if (stmt.get_deleter().declarations == declarations_) return stmt;
        break;
    }
    return compile(sql);
}

void Connection::keep(std::string_view sql, Stmt stmt) {
    if (!stmt) return;
    // The reset ends any read still open, and clearing the values frees the copies SQLite made of
    // them; a statement that is not kept is finalized on return.
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    if (stmt.get_deleter().declarations != declarations_) return;
    for (const auto& [text, held] : kept_)
        if (text == sql) return;  // one kept per text
    constexpr std::size_t kKept = 64;
    // prepareKept() takes entries out and keep() adds them at the end, so the front one has gone
    // unused longest.
    if (kept_.size() >= kKept) kept_.erase(kept_.begin());
    kept_.emplace_back(std::string(sql), std::move(stmt));
}

void Connection::bind(sqlite3_stmt* stmt, const Params& params) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    // Checked before anything is bound, since SQLite would silently read a missing value as NULL.
    // Below, values count from 0 and SQLite's parameters from 1.
    if (expected != int(params.size()))
        throw DbError(ErrorKind::Sql, "The statement takes " + std::to_string(expected) + " values, " +
                                          std::to_string(params.size()) + " were given: " +
                                          sqlite3_sql(stmt));
    for (int i = 0; i < expected; ++i) bindValue(stmt, i + 1, params[std::size_t(i)]);
}

int Connection::step(sqlite3_stmt* stmt) {
    // Forgets an error left by an earlier step, which raise() would otherwise throw in place of
    // this statement's own.
    pending_ = nullptr;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    raise(rc, sqlite3_sql(stmt));
}

void Connection::finishStatement(bool ok) {
    // Works on copies, because flushing, discarding or releasing a table may change these sets
    // through markClean() or forget().
    const std::vector<DbfVtab*> tabs(dirty_.begin(), dirty_.end());
    std::exception_ptr first;
    for (DbfVtab* t : tabs) {
        if (!ok) {
            t->discard();
            continue;
        }
        try {
            t->flush();
        } catch (...) {
            // The first failure is remembered and the remaining tables still get their turn; it is
            // thrown only after all buffers are released and writers closed, so a failed flush
            // leaves no write lock behind.
            if (!first) first = std::current_exception();
            t->discard();
        }
    }
    const std::vector<DbfVtab*> held(touched_.begin(), touched_.end());
    touched_.clear();
    for (DbfVtab* t : held) t->release();
    // No table keeps its write lock past the statement.
    for (auto& [key, e] : tables_)
        if (e.vtab && e.vtab->writing) e.vtab->closeWriter();
    if (first) {
        try {
            std::rethrow_exception(first);
        } catch (...) {
            rethrowAsDbError({});
        }
    }
}

std::int64_t Connection::run(std::string_view sql, const Params& params) {
    Stmt stmt = prepareKept(sql);
    bind(stmt.get(), params);
    try {
        while (step(stmt.get()) == SQLITE_ROW) {
        }
    } catch (...) {
        // The statement is finalized first, so its cursors are closed before the tables drop their
        // buffers.
        stmt.reset();
        finishStatement(false);
        throw;
    }
    // SQLite keeps the count of the last INSERT, UPDATE or DELETE, so a SELECT would report an
    // earlier statement's number; read-only statements therefore give 0. If the flush below fails,
    // the exception passes keep() by and the statement is finalized.
    const std::int64_t changes = sqlite3_stmt_readonly(stmt.get()) ? 0 : sqlite3_changes64(db_);
    sqlite3_reset(stmt.get());
    finishStatement(true);
    keep(sql, std::move(stmt));
    return changes;
}

void Connection::raise(int rc, std::string_view sql) {
    // A callback's own exception tells more than the general error SQLite makes of it, so it goes
    // first and with its original type.
    if (pending_) {
        std::exception_ptr e = std::move(pending_);
        pending_ = nullptr;
        std::rethrow_exception(e);
    }
    // Copied at once, as later calls on the connection may overwrite it. The cases below are told
    // apart by SQLite's wording because they share one general error code.
    const std::string msg = sqlite3_errmsg(db_);
    const std::string folder = folder_.string();
    if (auto table = after(msg, "no such table: ")) {
        // The file is there but could not be read as a table, so its stored reason is thrown
        // instead of "cannot find".
        if (TableEntry* e = find(*table); e && e->broken) throw *e->broken;
        throw DbError(ErrorKind::TableMissing,
                      "Cannot find the input table or query '" + *table + "' in " + folder + ".", *table);
    }
    if (auto column = after(msg, "no such column: ")) {
        // A table re-made with other fields while a statement still reads the
        // old one: not a missing column.
        const std::string upperSql = upperAscii(sql);
        for (const auto& [key, e] : tables_)
            if (e.stale && upperSql.find(key) != std::string::npos)
                throw DbError(ErrorKind::Io,
                              "The fields of table " + e.name + " (" + e.path.string() +
                                  ") changed while another statement still reads it; finish that one first.",
                              e.name, e.path);
        throw DbError(ErrorKind::ColumnMissing,
                      "Item not found in this collection: no column '" + *column + "' (" + std::string(sql) + ").");
    }
    if (msg.rfind("table ", 0) == 0) {
        const auto pos = msg.find(" has no column named ");
        if (pos != std::string::npos) {
            // "table " is 6 characters and the middle phrase 21. In "table main.VISIT has no
            // column named FOO" pos is 16, so the table is the 10 characters from 6, "main.VISIT",
            // and the field starts at 37, "FOO".
            std::string table = msg.substr(6, pos - 6);
            if (table.rfind("main.", 0) == 0) table.erase(0, 5);
            const std::string field = msg.substr(pos + 21);
            throw DbError(ErrorKind::InsertFieldMissing,
                          "The INSERT INTO statement contains the following unknown field name: '" + field +
                              "'. Table " + table + " has no such field.",
                          table);
        }
    }
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is
    // 5, SQLITE_BUSY.
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw DbError(ErrorKind::Locked, "The table is in use: " + msg + " (" + std::string(sql) + ").");
    throw DbError(ErrorKind::Sql, msg + " (" + std::string(sql) + ").");
}

void bindValue(sqlite3_stmt* stmt, int index, const Value& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the value need not outlive the call. An
    // empty string is bound as '' and not as NULL, unlike in resultValue().
    if (const auto* s = std::get_if<std::string>(&v))
        sqlite3_bind_text(stmt, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
    else if (const auto* n = std::get_if<std::int64_t>(&v))
        sqlite3_bind_int64(stmt, index, *n);
    else if (const auto* d = std::get_if<double>(&v))
        sqlite3_bind_double(stmt, index, *d);
    else if (const auto* b = std::get_if<bool>(&v))
        sqlite3_bind_int(stmt, index, *b ? 1 : 0);
    else
        sqlite3_bind_null(stmt, index);
}

// Follows the type of the value in this row, not a declared column type, so a bool bound as 1
// comes back as a whole number. Lengths come from SQLite, which keeps zero bytes inside a text.
Value columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return std::int64_t(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                               std::size_t(sqlite3_column_bytes(stmt, i)));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            // SQLite gives a null pointer for a blob of length zero, and std::string must not be
            // built from one.
            return std::string(p ? p : "", std::size_t(sqlite3_column_bytes(stmt, i)));
        }
        default: return std::monostate{};
    }
}

Value valueOf(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return std::int64_t(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return sqlite3_value_double(v);
        case SQLITE_TEXT:
            return std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                               std::size_t(sqlite3_value_bytes(v)));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
            return std::string(p ? p : "", std::size_t(sqlite3_value_bytes(v)));
        }
        default: return std::monostate{};
    }
}

void resultValue(sqlite3_context* ctx, const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        // An empty text leaves as NULL, so in SQL it meets IS NULL and a comparison with '' is not
        // true for it.
        if (s->empty())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_text(ctx, s->data(), int(s->size()), SQLITE_TRANSIENT);
    } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
        sqlite3_result_int64(ctx, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
        sqlite3_result_double(ctx, *d);
    } else if (const auto* b = std::get_if<bool>(&v)) {
        sqlite3_result_int(ctx, *b ? 1 : 0);
    } else {
        sqlite3_result_null(ctx);
    }
}

void rethrowAsDbError(std::string_view table) {
    try {
        // Throws the current exception again to sort it by type, so this may be called only from
        // inside a catch block; with none in flight the program would terminate. An exception of a
        // type not listed here passes through unchanged.
        throw;
    } catch (const DbError&) {
        throw;
    } catch (const dbf::DbfError& e) {
        throw fromDbfError(e, table);
    } catch (const std::exception& e) {
        throw DbError(ErrorKind::Io,
                      table.empty() ? std::string(e.what()) : "Table " + std::string(table) + ": " + e.what(),
                      std::string(table));
    }
}

}  // namespace qm::db::detail
