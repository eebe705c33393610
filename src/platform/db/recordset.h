// A cursor with the old database engine's recordset behaviour.
//
// Opened on one table it is a keyset: the record numbers chosen when it
// opened (optionally by a WHERE condition, in an ORDER BY order, both written
// by the caller in SQLite's dialect with bound values), whose fields are read
// from the file whenever the cursor reads them, so an UPDATE run through any
// Database on the folder is seen. It can Edit, AddNew and Delete.
// Opened on any other SELECT (a join, an aggregate...) it is a read-only
// snapshot of the rows.
//
// Positions: BOF before the first row, EOF after the last. A new cursor sits
// on its first row (or is BOF and EOF when empty). Reading fields, Edit and
// Delete need a current row (NoCurrentRecord, 3021). After Delete the cursor
// stays on the deleted row (RecordDeleted, 3167, on reads) until it moves.
// Logical fields read as bool, dates as 'YYYY-MM-DD'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace qm::db {

// Marks a row of a recordset; only meaningful for the recordset it came from.
struct Bookmark {
    std::int64_t key = -1;
    bool operator==(const Bookmark&) const = default;
};

enum class EditMode { None, Edit, AddNew };

class Recordset {
public:
    // A keyset over one table.
    static Recordset openTable(Database& db, std::string_view table, std::string_view where = {},
                               std::string_view orderBy = {}, const Params& params = {});
    // The whole table in stored order, as openTable(db, table), over the live
    // records `liveRecords` that the caller has just listed by reading
    // `file`, a handle on the table's file, while dbf::changeCount() stood at
    // `changes`: the file is not read again to list them. When `file` is not
    // the table's file in its catalogued layout, or a table was written
    // since, the table is listed as openTable lists it.
    static Recordset openListedTable(Database& db, std::string_view table, dbf::Table&& file,
                                     std::vector<std::uint32_t> liveRecords, std::uint64_t changes);
    // A read-only snapshot of any SELECT.
    static Recordset openSnapshot(Database& db, std::string_view selectSql, const Params& params = {});

    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    ~Recordset();

    bool updatable() const;

    // Navigation. MoveNext at EOF and MovePrevious at BOF are NoCurrentRecord;
    // MoveFirst/MoveLast on an empty recordset too. Move(n) goes n rows from
    // the current one (back when negative), stopping at BOF or EOF.
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void move(long rows);
    bool bof() const;
    bool eof() const;
    long recordCount() const;
    // 0-based position of the current row; -1 when there is none.
    long absolutePosition() const;

    Bookmark bookmark() const;
    // InvalidBookmark when the row is no longer in the recordset.
    void setBookmark(Bookmark b);

    // Finds a row whose values meet `condition` (an SQL expression over the
    // columns, with bound values). First/Last search the whole recordset,
    // Next/Previous from the current row on. When nothing matches, noMatch()
    // is true and the position stays where it was. Returns !noMatch().
    bool findFirst(std::string_view condition, const Params& params = {});
    bool findNext(std::string_view condition, const Params& params = {});
    bool findPrevious(std::string_view condition, const Params& params = {});
    bool findLast(std::string_view condition, const Params& params = {});
    bool noMatch() const;

    // Fields of the current row (or of the row being edited or added).
    const std::vector<dbf::FieldDef>& fields() const;
    // -1 when absent (case-blind).
    int fieldIndex(std::string_view name) const;
    Value get(std::string_view field) const;
    Value get(int index) const;
    std::string text(std::string_view field) const;
    std::int64_t integer(std::string_view field) const;
    double real(std::string_view field) const;
    bool boolean(std::string_view field) const;
    bool isNull(std::string_view field) const;
    // A text field of a table's current record as the file stores it: the
    // field's whole width, blanks and NULs at its end included (they are part
    // of a text that fills the field). Anything else (a snapshot's row, a
    // row being edited or added, another type of field) reads as text().
    std::string storedText(std::string_view field) const;

    // Editing (NotEditing without Edit/AddNew; ReadOnly on a snapshot). A value
    // too wide for its field is refused when it is set (TooWide).
    void set(std::string_view field, const Value& v);
    void set(int index, const Value& v);
    void edit();
    void addNew();
    // Writes the edit, or appends the new row (which joins the recordset at the
    // end; the current row stays what it was).
    void update();
    void cancelUpdate();
    EditMode editMode() const;
    // Marks the current record deleted.
    void deleteRecord();

private:
    struct State;
    explicit Recordset(std::unique_ptr<State>);
    // The state of a cursor over the table, its records not listed yet.
    static std::unique_ptr<State> tableState(Database& db, std::string_view table);
    // Opens the cursor once its records are listed (or its reader opened).
    static Recordset openedTable(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

}  // namespace qm::db
