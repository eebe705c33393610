#include "platform/db/dbf_vtab.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/db/connection.h"
#include "platform/db/field_values.h"
#include "platform/db/sql_text.h"
#include "platform/db/text_field.h"

namespace qm::db::detail {

namespace {

constexpr std::size_t kScanBlockBytes = 1024 * 1024;
// A scan's first read: a statement that stops at its first rows (LIMIT 1,
// a record near the start) reads little; each further read doubles up to
// the full block.
constexpr std::size_t kFirstScanBytes = 16 * 1024;
constexpr std::size_t kAppendFlushBytes = 4 * 1024 * 1024;
constexpr std::size_t kFirstAppendBytes = 64 * 1024;

constexpr int kPlanRowid = 1;
constexpr int kPlanScan = 2;

std::string columnDecl(const dbf::FieldDef& f) {
    std::string decl = quoteIdent(f.name) + " ";
    switch (f.type) {
        case dbf::FieldType::Character:
        case dbf::FieldType::Memo: return decl + "TEXT COLLATE NOCASE";
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float: return decl + (f.decimals > 0 ? "REAL" : "INTEGER");
        case dbf::FieldType::Date: return decl + "TEXT";
        case dbf::FieldType::Logical: return decl + "INTEGER";
    }
    return decl + "TEXT";
}

// Records an error raised inside a callback so the statement's caller gets
// it back as it was; returns the SQLite code to hand back.
int fail(DbfVtab* tab, sqlite3_vtab* vt) {
    try {
        rethrowAsDbError(tab ? tab->name : std::string());
    } catch (const DbError& e) {
        if (tab) tab->conn->setPending(std::current_exception());
        if (vt) {
            sqlite3_free(vt->zErrMsg);
            vt->zErrMsg = sqlite3_mprintf("%s", e.what());
        }
    }
    return SQLITE_ERROR;
}

[[noreturn]] void layoutChanged(const DbfVtab* tab) {
    throw DbError(ErrorKind::Io,
                  "The fields of table " + tab->name + " (" + tab->path.string() +
                      ") changed while the statement ran; run it again.",
                  tab->name, tab->path);
}

// A dBase record is at most 65535 bytes (its length is a 16-bit number), so
// one record always fits a buffer of this size, whatever the file holds now.
constexpr std::size_t kMaxRecord = 65536;

struct DbfCursor : sqlite3_vtab_cursor {
    std::shared_ptr<dbf::Table> table;
    std::unique_ptr<char[]> block;
    std::size_t blockBytes = 0;
    std::uint32_t blockFirst = 0;
    std::uint32_t blockCount = 0;
    std::uint32_t perBlock = 1;
    std::uint32_t scanBlock = 1;  // records the scan's next read takes (up to perBlock)
    std::uint32_t end = 0;       // records to scan: [0, end)
    std::int64_t recno = -1;     // current record
    const char* record = nullptr;
    bool atEnd = true;
    // Text equality constraints checked on the raw bytes: (field, value).
    std::vector<std::pair<int, std::string>> textEq;
    // When an index answers: the records to visit, in file order.
    bool picking = false;
    std::vector<std::uint32_t> picks;
    std::size_t pickAt = 0;
    // The cursor's read holds the table whole until the cursor closes (the
    // statement ends): no other workstation's change shows half done.
    bool reading = false;

    ~DbfCursor() {
        if (reading) table->endRead();
    }

    void beginRead() {
        if (reading) return;
        table->beginRead();
        reading = true;
    }

    DbfVtab* tab() const { return static_cast<DbfVtab*>(pVtab); }

    void reserve(std::size_t bytes) {
        if (blockBytes >= bytes) return;
        block = std::make_unique_for_overwrite<char[]>(bytes);
        blockBytes = bytes;
    }

    // The handle follows its path when the file is replaced (a pack by
    // another handle). The read never writes past the block and refuses a
    // file whose record length changed; a file with the same record length
    // but other fields is caught after the read.
    std::uint32_t read(std::uint32_t first, std::uint32_t count) {
        std::uint32_t got = 0;
        // A probe that stops at its first rows takes a small block; a read
        // past it takes the whole block at once.
        const std::size_t need = std::size_t(count) * std::size_t(tab()->recordLength);
        reserve(need <= kMaxRecord ? kMaxRecord : std::max(need, std::size_t(perBlock) * std::size_t(tab()->recordLength)));
        try {
            got = static_cast<std::uint32_t>(table->readRecords(first, count, block.get(), blockBytes));
        } catch (const dbf::DbfError& e) {
            if (e.kind() == dbf::ErrorKind::LayoutChanged) layoutChanged(tab());
            throw;
        }
        if (table->recordLength() != tab()->recordLength || !sameLayout(table->fields(), tab()->fields))
            layoutChanged(tab());
        return got;
    }

    bool passes(const char* rec) const {
        const DbfVtab* t = tab();
        for (const auto& [field, value] : textEq) {
            const std::string_view text = storedText(rec + t->offsets[field], t->fields[field].length);
            if (!equalsCaseBlind(text, value)) return false;
        }
        return true;
    }

    // Moves to the next live record that passes the constraints.
    void advance() {
        if (picking) return advancePicked();
        const int len = tab()->recordLength;
        for (;;) {
            ++recno;
            if (recno >= end) {
                atEnd = true;
                record = nullptr;
                return;
            }
            const auto r = static_cast<std::uint32_t>(recno);
            if (r < blockFirst || r >= blockFirst + blockCount) {
                const std::uint32_t want = std::min(scanBlock, end - r);
                scanBlock = std::min(perBlock, scanBlock * 2);
                blockFirst = r;
                blockCount = read(r, want);
                if (blockCount == 0) {
                    atEnd = true;
                    record = nullptr;
                    return;
                }
            }
            const char* rec = block.get() + std::size_t(r - blockFirst) * std::size_t(len);
            if (rec[0] == '*') continue;
            if (!textEq.empty() && !passes(rec)) continue;
            record = rec;
            atEnd = false;
            return;
        }
    }

    void advancePicked() {
        const int len = tab()->recordLength;
        for (;;) {
            if (pickAt >= picks.size()) {
                atEnd = true;
                record = nullptr;
                return;
            }
            const std::uint32_t r = picks[pickAt++];
            if (r < blockFirst || r >= blockFirst + blockCount) {
                // Neighbouring picks (a claim's rows) come with one read.
                std::uint32_t run = 1;
                while (pickAt - 1 + run < picks.size() && run < perBlock && picks[pickAt - 1 + run] == r + run) ++run;
                blockFirst = r;
                blockCount = read(r, run);
                if (blockCount == 0) continue;
            }
            const char* rec = block.get() + std::size_t(r - blockFirst) * std::size_t(len);
            if (rec[0] == '*') continue;
            if (!textEq.empty() && !passes(rec)) continue;
            recno = r;
            record = rec;
            atEnd = false;
            return;
        }
    }
};

// A whole number as most files store it: blanks (or NULs), an optional sign,
// up to 18 digits, blanks. Reads it as the codec would; false for anything
// else, which the codec then reads.
bool plainWholeNumber(const char* p, int length, bool& blank, sqlite3_int64& out) {
    int begin = 0, end = length;
    while (begin < end && (p[begin] == ' ' || p[begin] == '\0')) ++begin;
    while (end > begin && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    blank = begin == end;
    if (blank) return true;
    const bool negative = p[begin] == '-';
    if (negative || p[begin] == '+') ++begin;
    if (begin == end || end - begin > 18) return false;
    sqlite3_int64 v = 0;
    for (int k = begin; k < end; ++k) {
        if (p[k] < '0' || p[k] > '9') return false;
        v = v * 10 + (p[k] - '0');
    }
    out = negative ? -v : v;
    return true;
}

// --- table -------------------------------------------------------------------

int xCreate(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** err) {
    auto* conn = static_cast<Connection*>(aux);
    TableEntry* entry = conn->creating();
    if (!entry || argc < 3) {
        *err = sqlite3_mprintf("dBase tables are declared by the database itself");
        return SQLITE_ERROR;
    }
    std::string sql = "CREATE TABLE x(";
    for (std::size_t i = 0; i < entry->fields.size(); ++i) {
        if (i) sql += ", ";
        sql += columnDecl(entry->fields[i]);
    }
    sql += ")";
    const int rc = sqlite3_declare_vtab(db, sql.c_str());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* tab = new DbfVtab();
    tab->conn = conn;
    tab->name = entry->name;
    tab->path = entry->path;
    tab->fields = entry->fields;
    tab->approxRows = approxRowsOf(entry->fields, entry->size);
    entry->vtab = tab;
    *out = tab;
    return SQLITE_OK;
}

int xDestroy(sqlite3_vtab* vt) {
    auto* tab = static_cast<DbfVtab*>(vt);
    tab->closeWriter();
    tab->conn->forget(tab);
    delete tab;
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
    auto* tab = static_cast<DbfVtab*>(vt);
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.usable && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.iColumn == -1) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = kPlanRowid;
            info->estimatedCost = 1.0;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
    }
    // A full scan; text equality constraints are pre-checked on the raw bytes
    // and still checked by SQLite, so the pre-check only has to be safe: it
    // drops rows only when they cannot be equal without regard to case.
    // Equality on a whole-number field may be answered from an index; SQLite
    // checks those rows again too. The costs are those of the scan, so the
    // index changes no plan, only what a scan costs.
    std::string fieldList;
    int argv = 0;
    int textArgs = 0;
    // A range of record numbers ("rowid >= ? AND rowid < ?", a read in
    // pieces) narrows the scan to those records.
    bool ranged = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.iColumn != -1) continue;
        char kind = 0;
        switch (c.op) {
            case SQLITE_INDEX_CONSTRAINT_GE: kind = 'g'; break;
            case SQLITE_INDEX_CONSTRAINT_GT: kind = 'G'; break;
            case SQLITE_INDEX_CONSTRAINT_LE: kind = 'l'; break;
            case SQLITE_INDEX_CONSTRAINT_LT: kind = 'L'; break;
            default: continue;
        }
        info->aConstraintUsage[i].argvIndex = ++argv;
        info->aConstraintUsage[i].omit = 0;
        if (!fieldList.empty()) fieldList += ',';
        fieldList += kind;
        ranged = true;
    }
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0) continue;
        const dbf::FieldDef& f = tab->fields[c.iColumn];
        char kind = 0;
        if (f.type == dbf::FieldType::Character) {
            const char* coll = sqlite3_vtab_collation(info, i);
            if (!coll || (sqlite3_stricmp(coll, "NOCASE") != 0 && sqlite3_stricmp(coll, "BINARY") != 0))
                continue;
            kind = 't';
            ++textArgs;
        } else if ((f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float) && f.decimals == 0) {
            kind = 'k';
        } else {
            continue;
        }
        info->aConstraintUsage[i].argvIndex = ++argv;
        info->aConstraintUsage[i].omit = 0;
        if (!fieldList.empty()) fieldList += ',';
        fieldList += kind;
        fieldList += std::to_string(c.iColumn);
    }
    info->idxNum = kPlanScan;
    if (!fieldList.empty()) {
        info->idxStr = sqlite3_mprintf("%s", fieldList.c_str());
        info->needToFreeIdxStr = 1;
    }
    const double rows = ranged ? std::max(1.0, tab->approxRows / 16.0) : tab->approxRows;
    info->estimatedCost = 10.0 + rows * (textArgs ? 0.5 : 1.0);
    info->estimatedRows = static_cast<sqlite3_int64>(textArgs ? std::max(1.0, rows / 10.0) : rows);
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
    auto* tab = static_cast<DbfVtab*>(vt);
    try {
        // Rows this connection buffered for the table are written before anyone reads it.
        tab->flushAppends();
        auto cur = std::make_unique<DbfCursor>();
        cur->table = tab->openReader();
        *out = cur.release();
        return SQLITE_OK;
    } catch (...) {
        return fail(tab, vt);
    }
}

int xClose(sqlite3_vtab_cursor* c) {
    delete static_cast<DbfCursor*>(c);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* c, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* cur = static_cast<DbfCursor*>(c);
    DbfVtab* tab = cur->tab();
    try {
        cur->textEq.clear();
        cur->atEnd = true;
        cur->record = nullptr;
        cur->blockCount = 0;
        cur->beginRead();
        const int len = tab->recordLength;
        if (idxNum == kPlanRowid) {
            if (argc < 1 || sqlite3_value_numeric_type(argv[0]) != SQLITE_INTEGER) return SQLITE_OK;
            const sqlite3_int64 rowid = sqlite3_value_int64(argv[0]);
            if (rowid < 1 || rowid > sqlite3_int64(0xFFFFFFFFll)) return SQLITE_OK;
            cur->reserve(kMaxRecord);
            cur->perBlock = 1;
            cur->scanBlock = 1;
            cur->recno = rowid - 2;
            cur->end = static_cast<std::uint32_t>(rowid);
            cur->advance();
            return SQLITE_OK;
        }
        cur->picking = false;
        cur->picks.clear();
        cur->pickAt = 0;
        const std::vector<std::uint32_t>* fewest = nullptr;
        std::vector<std::uint32_t> scratch[2];
        int slot = 0;
        // The records a range of record numbers leaves: [from, to).
        std::int64_t from = 0, to = std::int64_t(0xFFFFFFFFll);
        if (idxStr && *idxStr) {
            std::string_view list(idxStr);
            int k = 0;
            while (!list.empty() && k < argc) {
                const auto comma = list.find(',');
                const std::string_view entry = list.substr(0, comma);
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
                const char kind = entry.empty() ? 't' : entry[0];
                if (kind == 'g' || kind == 'G' || kind == 'l' || kind == 'L') {
                    sqlite3_value* v = argv[k++];
                    const int type = sqlite3_value_type(v);
                    if (type == SQLITE_NULL) return SQLITE_OK;  // a comparison with NULL is never true
                    if (type != SQLITE_INTEGER) continue;     // SQLite checks it on every row
                    const std::int64_t rowid = sqlite3_value_int64(v);
                    // Record n has the rowid n + 1.
                    if (kind == 'g') from = std::max(from, rowid - 1);
                    if (kind == 'G') from = std::max(from, rowid);
                    if (kind == 'l') to = std::min(to, rowid);
                    if (kind == 'L') to = std::min(to, rowid - 1);
                    continue;
                }
                const int field = std::stoi(std::string(entry.substr(kind == 't' || kind == 'k' ? 1 : 0)));
                sqlite3_value* v = argv[k++];
                const int type = sqlite3_value_type(v);
                if (type == SQLITE_NULL) return SQLITE_OK;  // `= NULL` is never true
                if (kind == 'k') {
                    std::int64_t key = 0;
                    if (type == SQLITE_INTEGER) {
                        key = sqlite3_value_int64(v);
                    } else if (type == SQLITE_FLOAT) {
                        const double d = sqlite3_value_double(v);
                        if (!(d >= -9e17 && d <= 9e17) || d != double(std::int64_t(d))) continue;
                        key = std::int64_t(d);
                    } else {
                        continue;
                    }
                    const auto* found = tab->candidates(field, key, scratch[slot]);
                    if (found && (!fewest || found->size() < fewest->size())) {
                        fewest = found;
                        if (found == &scratch[slot]) slot ^= 1;
                    }
                    continue;
                }
                if (type != SQLITE_TEXT) continue;
                cur->textEq.emplace_back(
                    field, std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                       std::size_t(sqlite3_value_bytes(v))));
            }
        }
        cur->perBlock = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBlockBytes / std::size_t(len)));
        // An index answers when it picks out a small part of the table; a
        // value most records hold is read faster by the scan.
        if (fewest && fewest->size() <= std::size_t(tab->indexedRecords / 8) + 64) {
            cur->picking = true;
            cur->picks = *fewest;
            cur->recno = -1;
            cur->advance();
            return SQLITE_OK;
        }
        cur->perBlock = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBlockBytes / std::size_t(len)));
        cur->scanBlock = static_cast<std::uint32_t>(
            std::clamp<std::size_t>(kFirstScanBytes / std::size_t(len), 1, cur->perBlock));
        cur->end = cur->table->recordCount();
        if (to < std::int64_t(cur->end)) cur->end = static_cast<std::uint32_t>(std::max<std::int64_t>(to, 0));
        cur->recno = std::min<std::int64_t>(from, cur->end) - 1;
        cur->advance();
        return SQLITE_OK;
    } catch (...) {
        return fail(tab, c->pVtab);
    }
}

int xNext(sqlite3_vtab_cursor* c) {
    auto* cur = static_cast<DbfCursor*>(c);
    try {
        cur->advance();
        return SQLITE_OK;
    } catch (...) {
        return fail(cur->tab(), c->pVtab);
    }
}

int xEof(sqlite3_vtab_cursor* c) { return static_cast<DbfCursor*>(c)->atEnd ? 1 : 0; }

int xColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
    auto* cur = static_cast<DbfCursor*>(c);
    DbfVtab* tab = cur->tab();
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;  // UPDATE leaves this column alone
    try {
        const dbf::FieldDef& f = tab->fields[std::size_t(i)];
        if (f.type == dbf::FieldType::Character) {
            const std::string_view text = storedText(cur->record + tab->offsets[std::size_t(i)], f.length);
            if (text.empty())
                sqlite3_result_null(ctx);
            else
                sqlite3_result_text(ctx, text.data(), int(text.size()), SQLITE_TRANSIENT);
            return SQLITE_OK;
        }
        if ((f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float) && f.decimals == 0) {
            bool blank = false;
            sqlite3_int64 n = 0;
            if (plainWholeNumber(cur->record + tab->offsets[std::size_t(i)], f.length, blank, n)) {
                blank ? sqlite3_result_null(ctx) : sqlite3_result_int64(ctx, n);
                return SQLITE_OK;
            }
        }
        const std::string_view rec(cur->record, std::size_t(tab->recordLength));
        resultValue(ctx, fromField(f, cur->table->decodeField(rec, i)));
        return SQLITE_OK;
    } catch (...) {
        fail(tab, nullptr);
        sqlite3_result_error(ctx, "cannot read a field", -1);
        return SQLITE_ERROR;
    }
}

int xRowid(sqlite3_vtab_cursor* c, sqlite3_int64* rowid) {
    *rowid = static_cast<DbfCursor*>(c)->recno + 1;
    return SQLITE_OK;
}

int xUpdate(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    auto* tab = static_cast<DbfVtab*>(vt);
    try {
        dbf::Table& w = tab->openWriter();
        const std::size_t n = tab->fields.size();
        if (argc == 1) {  // DELETE
            const sqlite3_int64 r = sqlite3_value_int64(argv[0]);
            tab->changedImage(w, static_cast<std::uint32_t>(r - 1))[0] = '*';
            return SQLITE_OK;
        }
        if (std::size_t(argc) != n + 2) return SQLITE_ERROR;
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {  // INSERT
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw DbError(ErrorKind::Sql, "Table " + tab->name + ": a record number cannot be given.",
                              tab->name, tab->path);
            std::vector<dbf::Value> values(n);
            for (std::size_t i = 0; i < n; ++i) values[i] = toField(tab->fields[i], valueOf(argv[i + 2]), tab->name);
            if (tab->pendingCount == 0) {
                tab->pendingBase = w.recordCount();
                if (!tab->appendFrom) tab->appendFrom = tab->pendingBase;
                // Grows with the rows: a statement of one row takes a small buffer.
                tab->pending.reserve(kFirstAppendBytes + std::size_t(w.recordLength()));
                tab->conn->markTouched(tab);
            }
            tab->pending += w.encodeRecord(values);
            ++tab->pendingCount;
            tab->conn->markDirty(tab);
            *rowid = sqlite3_int64(tab->pendingBase) + tab->pendingCount;
            if (tab->pending.size() >= kAppendFlushBytes) tab->flushAppends();
            return SQLITE_OK;
        }
        // UPDATE
        const sqlite3_int64 oldRow = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_int64(argv[1]) != oldRow)
            throw DbError(ErrorKind::Sql, "Table " + tab->name + ": a record number cannot be changed.",
                          tab->name, tab->path);
        const auto recno = static_cast<std::uint32_t>(oldRow - 1);
        std::string& image = tab->changedImage(w, recno);
        // A value that does not fit leaves the record's image as it was.
        std::string next = image;
        for (std::size_t i = 0; i < n; ++i) {
            if (sqlite3_value_nochange(argv[i + 2])) continue;
            const dbf::Value v = toField(tab->fields[i], valueOf(argv[i + 2]), tab->name);
            if (tab->fields[i].type == dbf::FieldType::Memo) {
                if (w.get(recno, int(i)) == v) continue;  // rewriting a memo costs a new block
                w.storeFieldInto(int(i), v, next.data());
            } else {
                w.encodeFieldInto(int(i), v, next.data());
            }
        }
        image = std::move(next);
        return SQLITE_OK;
    } catch (...) {
        return fail(tab, vt);
    }
}

// A statement that changes the table takes its write lock before it reads
// a row: the rows it chooses and the values it reads stay as they are until
// it has written its own (another writer waits, then reads what this one
// left).
int xBegin(sqlite3_vtab* vt) {
    auto* tab = static_cast<DbfVtab*>(vt);
    try {
        tab->openWriter();
        return SQLITE_OK;
    } catch (...) {
        return fail(tab, vt);
    }
}

int xSync(sqlite3_vtab* vt) {
    auto* tab = static_cast<DbfVtab*>(vt);
    try {
        tab->flush();
        return SQLITE_OK;
    } catch (...) {
        return fail(tab, vt);
    }
}

int xCommit(sqlite3_vtab* vt) {
    auto* tab = static_cast<DbfVtab*>(vt);
    try {
        tab->flush();
    } catch (...) {
        fail(tab, vt);
    }
    tab->closeWriter();
    return SQLITE_OK;
}

int xRollback(sqlite3_vtab* vt) {
    auto* tab = static_cast<DbfVtab*>(vt);
    tab->discard();
    tab->closeWriter();
    return SQLITE_OK;
}

int xRename(sqlite3_vtab*, const char*) { return SQLITE_ERROR; }

sqlite3_module makeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = xCreate;
    m.xConnect = xCreate;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDestroy;
    m.xDestroy = xDestroy;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    m.xRename = xRename;
    return m;
}

const sqlite3_module kModule = makeModule();

}  // namespace

std::shared_ptr<dbf::Table> DbfVtab::openReader() {
    // The handle follows its path when the file there is replaced, so it is
    // opened once; cursors check the layout when they read.
    if (reader) return reader;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw DbError(ErrorKind::TableMissing,
                      "Cannot find the input table '" + name + "': " + path.string() + " is gone.", name, path);
    auto t = std::make_shared<dbf::Table>(dbf::Table::open(path, dbf::Table::Mode::ReadOnly));
    if (!sameLayout(t->fields(), fields)) layoutChanged(this);
    offsets.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) offsets[i] = t->fieldOffset(int(i));
    recordLength = t->recordLength();
    reader = std::move(t);
    return reader;
}

dbf::Table& DbfVtab::openWriter() {
    if (!writing) {
        // The handle stays open from one statement to the next; the lock is
        // the statement's. Taking it again follows a file that replaced ours.
        if (!writer) writer = std::make_unique<dbf::Table>(dbf::Table::open(path, dbf::Table::Mode::ReadWrite));
        if (!sameLayout(writer->fields(), fields)) {
            writer.reset();
            layoutChanged(this);
        }
        // The statement's writes go in under one lock, taken until it ends.
        writer->holdWrites();
        if (!sameLayout(writer->fields(), fields)) {
            writer->releaseWrites();
            writer.reset();
            layoutChanged(this);
        }
        writing = true;
        // Whatever changed the file since the indexes were made shows now.
        if (indexStamp && !(stampNow() == indexStamp)) dropIndexes();
    }
    return *writer;
}

void DbfVtab::flushAppends() {
    if (pendingCount == 0) return;
    dbf::Table& w = openWriter();
    // Sized to what is pending: all of it goes with one write.
    appender = std::make_unique<dbf::Table::Appender>(
        w, std::min(kAppendFlushBytes, pending.size() + std::size_t(w.recordLength())));
    const std::size_t len = pending.size() / pendingCount;
    try {
        for (std::size_t off = 0; off < pending.size(); off += len)
            appender->appendRaw(std::string_view(pending).substr(off, len));
        appender->flush();
    } catch (...) {
        discard();
        throw;
    }
    pending.clear();
    pendingCount = 0;
    dropIndexes();  // new records: the indexes are made again when asked for
    if (changed.empty()) conn->markClean(this);
}

void DbfVtab::flush() {
    flushAppends();
    if (changed.empty()) return;
    try {
        dbf::Table& w = openWriter();
        if (changed.size() == 1) {
            // One record: one write.
            const auto& [recno, image] = *changed.begin();
            // The statement is done once its record is on the disk (a power
            // cut before would leave, say, a file sent but not marked so),
            // and what it may count on reaches the disk before it. A run
            // table's record waits for the run's next durable point.
            const bool flushNow = w.flushesEachChange();
            if (flushNow) dbf::flushWrittenTables();
            if (image[0] == '*')
                w.setDeleted(recno, true);
            else
                w.putImage(recno, image);
            if (flushNow) w.sync();
        } else {
            w.replaceRecords(changed);
        }
    } catch (...) {
        discard();
        throw;
    }
    indexChanges();
    changed.clear();
    conn->markClean(this);
}

std::string& DbfVtab::changedImage(dbf::Table& w, std::uint32_t recno) {
    if (auto it = changed.find(recno); it != changed.end()) return it->second;
    std::string image(std::size_t(w.recordLength()), '\0');
    if (w.readRecords(recno, 1, image.data(), image.size()) != 1 || image[0] == '*')
        throw DbError(ErrorKind::NoCurrentRecord,
                      "Table " + name + ": record " + std::to_string(recno + 1) + " is gone.", name, path);
    conn->markDirty(this);
    if (!keyIndexes.empty()) originals.emplace(recno, image);
    return changed.emplace(recno, std::move(image)).first->second;
}

void DbfVtab::discard() {
    dropIndexes();
    pending.clear();
    pendingCount = 0;
    changed.clear();
    // What the appender still holds goes with it, unwritten by the take-back below.
    appender.reset();
    if (appendFrom) {
        const std::uint32_t from = *appendFrom;
        appendFrom.reset();
        try {
            openWriter().truncate(from);
        } catch (const std::exception&) {
            // The statement's own failure is what its caller hears of.
        }
    }
    conn->markClean(this);
}

void DbfVtab::release() {
    pending.clear();
    pendingCount = 0;
    changed.clear();
    appendFrom.reset();
    appender.reset();
    std::string().swap(pending);
    conn->markClean(this);
}

void DbfVtab::closeWriter() {
    release();
    const bool wrote = writing;
    writing = false;
    if (wrote) writer->releaseWrites();
    // The indexes hold what the statement stored: they stay good for the
    // file as it is now (nobody else wrote while the statement held it).
    if (wrote && !keyIndexes.empty()) indexStamp = stampNow();
}

std::optional<DbfVtab::FileStamp> DbfVtab::stampNow() const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp s;
    s.dev = std::uint64_t(st.st_dev);
    s.ino = std::uint64_t(st.st_ino);
    s.size = std::uint64_t(st.st_size);
    s.mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctime = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.writes = dbf::changeCountOf(s.dev, s.ino);
    return s;
}

void DbfVtab::dropIndexes() {
    keyIndexes.clear();
    indexStamp.reset();
    originals.clear();
}

namespace {

// The list of `ix` a record image belongs in for field `field` of `tab`:
// null for a deleted record or a blank field.
std::vector<std::uint32_t>* listFor(const DbfVtab& tab, DbfVtab::KeyIndex& ix, const char* rec, int field) {
    if (rec[0] == '*') return nullptr;
    bool blank = false;
    sqlite3_int64 n = 0;
    if (!plainWholeNumber(rec + tab.offsets[std::size_t(field)], tab.fields[std::size_t(field)].length, blank, n))
        return &ix.odd;
    return blank ? nullptr : &ix.rows[n];
}

}  // namespace

const std::vector<std::uint32_t>* DbfVtab::candidates(int field, std::int64_t key,
                                                      std::vector<std::uint32_t>& scratch) {
    const auto now = stampNow();
    if (!now) return nullptr;
    if (!indexStamp || !(*indexStamp == *now)) {
        keyIndexes.clear();
        originals.clear();
        indexStamp = now;
    }
    auto it = keyIndexes.find(field);
    if (it == keyIndexes.end()) {
        // A field asked for once is scanned; from the second time on it is
        // indexed, together with the other fields asked for so far (one
        // read of the table makes them all).
        if (++keyAsks[field] < 2) return nullptr;
        std::map<int, KeyIndex> built;
        built[field];
        for (const auto& [asked, times] : keyAsks)
            if (times > 0 && !keyIndexes.count(asked)) built[asked];
        auto table = openReader();
        const std::size_t len = std::size_t(recordLength);
        const auto perBlock = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBlockBytes / len));
        auto block = std::make_unique_for_overwrite<char[]>(std::size_t(perBlock) * len);
        const std::uint32_t count = table->recordCount();
        for (std::uint32_t first = 0; first < count;) {
            const auto got = static_cast<std::uint32_t>(
                table->readRecords(first, std::min(perBlock, count - first), block.get(), std::size_t(perBlock) * len));
            if (got == 0) break;
            for (auto& [f, ix] : built)
                for (std::uint32_t i = 0; i < got; ++i)
                    if (auto* list = listFor(*this, ix, block.get() + std::size_t(i) * len, f))
                        list->push_back(first + i);
            first += got;
        }
        if (table->recordLength() != recordLength || !(stampNow() == now)) {
            // Changed while it was read: scanned this time.
            keyIndexes.clear();
            indexStamp.reset();
            return nullptr;
        }
        if (!keyIndexes.empty() && indexedRecords != count) keyIndexes.clear();  // made at another count
        indexedRecords = count;
        for (auto& [f, ix] : built) keyIndexes.insert_or_assign(f, std::move(ix));
        it = keyIndexes.find(field);
    }
    static const std::vector<std::uint32_t> kNone;
    const KeyIndex& ix = it->second;
    const auto found = ix.rows.find(key);
    const std::vector<std::uint32_t>& rows = found == ix.rows.end() ? kNone : found->second;
    if (ix.odd.empty()) return &rows;
    scratch.clear();
    std::merge(rows.begin(), rows.end(), ix.odd.begin(), ix.odd.end(), std::back_inserter(scratch));
    return &scratch;
}

void DbfVtab::indexChanges() {
    if (keyIndexes.empty()) return;
    for (auto& [field, ix] : keyIndexes) {
        for (const auto& [recno, image] : changed) {
            const auto was = originals.find(recno);
            if (was == originals.end()) {
                dropIndexes();
                return;
            }
            auto* from = listFor(*this, ix, was->second.data(), field);
            auto* to = listFor(*this, ix, image.data(), field);
            if (from == to) continue;
            if (from) {
                const auto at = std::lower_bound(from->begin(), from->end(), recno);
                if (at != from->end() && *at == recno) from->erase(at);
            }
            if (to) to->insert(std::lower_bound(to->begin(), to->end(), recno), recno);
        }
    }
    originals.clear();
}

double approxRowsOf(const std::vector<dbf::FieldDef>& fields, std::uintmax_t size) {
    int recordLength = 1;
    for (const auto& f : fields) recordLength += f.length;
    return std::max<double>(1.0, double(size) / double(recordLength));
}

void registerDbfModule(Connection& conn) {
    sqlite3_create_module_v2(conn.db(), "qmdbf", &kModule, &conn, nullptr);
}

}  // namespace qm::db::detail
