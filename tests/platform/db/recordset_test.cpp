// The DAO-style cursor over real files.
#include "db_fixture.h"
#include "platform/db/recordset.h"

namespace qm::db::testing {
namespace {

// Each test starts from the same six-record ABANSI table. SEGINDEX 5500 and 16200 occur under both
// claim 1 and claim 2, so neither field alone picks out one of those rows. Without an ORDER BY,
// cursor positions are the file order, from 0 for ISA*00 to 5 for IEA*1.
class Cursor : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        makeFile("ABANSI.dbf", {N("SEGINDEX", 5), N("CLAIM", 3), C("RAWDATA", 20), L("EXCLUDED")},
                 {{I(100), I(0), T("ISA*00"), false},
                  {I(5500), I(1), T("CLM*1"), false},
                  {I(16200), I(1), T("SV1*HC:99213"), false},
                  {I(5500), I(2), T("CLM*2"), false},
                  {I(16200), I(2), T("SV1*HC:99214"), false},
                  {I(24000), I(0), T("IEA*1"), false}});
    }

    static std::string raw(Recordset& rs) { return rs.text("RAWDATA"); }
};

TEST_F(Cursor, NavigationAndPositions) {
    Database db(dir);
    Recordset rs = Recordset::openTable(db, "abansi");
    EXPECT_TRUE(rs.updatable());
    EXPECT_EQ(rs.recordCount(), 6);
    EXPECT_FALSE(rs.bof());
    EXPECT_EQ(raw(rs), "ISA*00");
    EXPECT_EQ(rs.absolutePosition(), 0);

    rs.moveLast();
    EXPECT_EQ(raw(rs), "IEA*1");
    // One step past the last row is allowed and lands on EOF, which has no position and no field
    // to read. A further moveNext from there throws.
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), -1);
    try {
        rs.get("RAWDATA");
        FAIL() << "read a field at EOF";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NoCurrentRecord);
        EXPECT_EQ(e.number(), 3021);
    }
    EXPECT_THROW(rs.moveNext(), DbError);

    // Stepping back from EOF lands on the last row, position 5. Then -4 gives 1 and +2 gives 3,
    // while -10 overshoots and stops at BOF without an error; the step back from BOF is what
    // throws.
    rs.movePrevious();
    EXPECT_EQ(raw(rs), "IEA*1");
    rs.move(-4);
    EXPECT_EQ(raw(rs), "CLM*1");
    rs.move(2);
    EXPECT_EQ(raw(rs), "CLM*2");
    rs.move(-10);
    EXPECT_TRUE(rs.bof());
    EXPECT_THROW(rs.movePrevious(), DbError);
    rs.moveNext();
    EXPECT_EQ(raw(rs), "ISA*00");
    rs.move(10);
    EXPECT_TRUE(rs.eof());
    rs.moveFirst();
    EXPECT_EQ(rs.integer("segindex"), 100);
    EXPECT_EQ(rs.get(0), Value(std::int64_t(100)));
    EXPECT_EQ(rs.get("EXCLUDED"), Value(false));
    try {
        rs.get("NOPE");
        FAIL() << "read a missing field";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), 3265);
    }
}

TEST_F(Cursor, WhereAndOrderChooseTheKeyset) {
    Database db(dir);
    // CLAIM > 0 drops the ISA and IEA rows. The other four sort by claim, then by falling
    // SEGINDEX, so 16200 comes before 5500 within each claim.
    Recordset rs = Recordset::openTable(db, "ABANSI", "CLAIM > ?", "CLAIM, SEGINDEX DESC", {I(0)});
    ASSERT_EQ(rs.recordCount(), 4);
    std::vector<std::string> seen;
    for (; !rs.eof(); rs.moveNext()) seen.push_back(raw(rs));
    EXPECT_EQ(seen, (Strings{"SV1*HC:99213", "CLM*1", "SV1*HC:99214", "CLM*2"}));

    // An empty set is at BOF and EOF at once. Opening it is no error, but moving to its last row
    // is.
    Recordset none = Recordset::openTable(db, "ABANSI", "CLAIM = 99");
    EXPECT_TRUE(none.bof());
    EXPECT_TRUE(none.eof());
    EXPECT_EQ(none.recordCount(), 0);
    EXPECT_THROW(none.moveLast(), DbError);
}

TEST_F(Cursor, FieldsAreReadLiveAfterAnUpdateFromAnotherDatabase) {
    Database db(dir);
    Database other(dir);
    Recordset rs = Recordset::openTable(db, "ABANSI", "CLAIM > 0");
    EXPECT_FALSE(rs.boolean("EXCLUDED"));
    // rs stays on CLM*1 while the other Database changes that record, and the next read shows the
    // new value without a move or a reopening.
    other.exec("UPDATE ABANSI SET EXCLUDED = 1 WHERE CLAIM = ?", {I(1)});
    EXPECT_TRUE(rs.boolean("EXCLUDED"));
    rs.move(2);
    EXPECT_FALSE(rs.boolean("EXCLUDED"));  // claim 2
    db.exec("UPDATE ABANSI SET RAWDATA = 'CLM*2*X' WHERE CLAIM = 2 AND SEGINDEX = 5500");
    EXPECT_EQ(raw(rs), "CLM*2*X");
}

TEST_F(Cursor, WholeTableListsLiveRowsInFileOrder) {
    Database db(dir);
    db.exec("DELETE FROM ABANSI WHERE SEGINDEX = 16200");
    Recordset rs = Recordset::openTable(db, "ABANSI");
    Strings seen;
    for (; !rs.eof(); rs.moveNext()) seen.push_back(raw(rs));
    EXPECT_EQ(seen, (Strings{"ISA*00", "CLM*1", "CLM*2", "IEA*1"}));
}

// A caller that has just read the file hands its list of live records over;
// once any table was written since, the table is listed anew.
TEST_F(Cursor, ListedRecordsServeOnlyWhileNothingWasWritten) {
    Database db(dir);
    db.exec("DELETE FROM ABANSI WHERE SEGINDEX = 16200");
    // Listed numbers count records from zero, deleted ones included: 0 is ISA*00 and 3 is CLM*2,
    // while rowid in SQL counts from one. The change count must be the one taken when the list was
    // made, as it decides whether the list still holds.
    const auto rowsOf = [&](std::vector<std::uint32_t> listed, std::uint64_t changes) {
        Recordset rs = Recordset::openListedTable(
            db, "ABANSI", dbf::Table::open(db.tablePath("ABANSI"), dbf::Table::Mode::ReadOnly), std::move(listed),
            changes);
        Strings seen;
        for (; !rs.eof(); rs.moveNext()) seen.push_back(raw(rs));
        return seen;
    };
    // As listed (here a part of the live records, to tell the lists apart).
    EXPECT_EQ(rowsOf({0, 3}, dbf::changeCount()), (Strings{"ISA*00", "CLM*2"}));
    // Taken ahead of the UPDATE, so it is out of date by the time the table is opened. The list
    // {0, 3} is then set aside and the four live records come back, with the new text.
    const std::uint64_t before = dbf::changeCount();
    db.exec("UPDATE ABANSI SET RAWDATA = 'CLM*ONE' WHERE CLAIM = 1");
    EXPECT_EQ(rowsOf({0, 3}, before), (Strings{"ISA*00", "CLM*ONE", "CLM*2", "IEA*1"}));
}

TEST_F(Cursor, EditUpdateAddNewDelete) {
    Database db(dir);
    Recordset rs = Recordset::openTable(db, "ABANSI");
    EXPECT_THROW(rs.set("RAWDATA", T("x")), DbError);  // no Edit

    rs.move(1);
    rs.edit();
    rs.set("rawdata", T("CLM*1*EDITED"));
    rs.set("EXCLUDED", true);
    EXPECT_EQ(raw(rs), "CLM*1*EDITED");  // the edit buffer
    // Position 1 is rowid 2. Until update() the new values are in the cursor's buffer alone, so
    // SQL still reads the old text.
    EXPECT_EQ(column(db, "SELECT RAWDATA FROM ABANSI WHERE rowid = 2"), Strings{"CLM*1"});
    rs.update();
    EXPECT_EQ(column(db, "SELECT RAWDATA || '/' || EXCLUDED FROM ABANSI WHERE rowid = 2"), Strings{"CLM*1*EDITED/1"});

    rs.edit();
    rs.set("RAWDATA", T("discarded"));
    rs.cancelUpdate();
    EXPECT_EQ(raw(rs), "CLM*1*EDITED");

    // Too wide is refused when set.
    rs.edit();
    // The text has 21 characters and RAWDATA holds 20. The error comes from set, ahead of any
    // update().
    try {
        rs.set("RAWDATA", T("twenty-one characters"));
        FAIL() << "a too wide value was accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TooWide);
    }
    rs.cancelUpdate();

    // addNew fills a buffer for a record that does not exist yet; update appends it to the file
    // and to the end of this cursor's rows. CLAIM is not set, so it reads back as null.
    rs.addNew();
    rs.set("SEGINDEX", I(24100));
    rs.set("RAWDATA", T("NEW"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 7);
    EXPECT_EQ(raw(rs), "CLM*1*EDITED");  // still on the row it was on
    rs.moveLast();
    EXPECT_EQ(raw(rs), "NEW");
    EXPECT_TRUE(rs.isNull("CLAIM"));
    EXPECT_EQ(column(db, "SELECT RAWDATA FROM ABANSI").back(), "NEW");

    // Delete: the cursor stays on the deleted row until it moves.
    rs.moveFirst();
    rs.moveNext();
    // The count falls from 7 to 6 at once, though the cursor still sits on the deleted row. Once
    // it moves off, the row is passed over in both directions: SV1*HC:99213 is next, and ISA*00
    // comes right before that.
    rs.deleteRecord();
    try {
        rs.get("RAWDATA");
        FAIL() << "read a deleted record";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordDeleted);
    }
    EXPECT_EQ(rs.recordCount(), 6);
    rs.moveNext();
    EXPECT_EQ(raw(rs), "SV1*HC:99213");
    rs.movePrevious();
    EXPECT_EQ(raw(rs), "ISA*00");
    // The deleted row held CLM*1*EDITED, which this pattern would match; in LIKE the star is an
    // ordinary character.
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM ABANSI WHERE RAWDATA LIKE 'CLM*1%'"), Strings{"0"});
}

TEST_F(Cursor, FindFirstNextAndNoMatch) {
    Database db(dir);
    Recordset rs = Recordset::openTable(db, "ABANSI");
    EXPECT_TRUE(rs.findFirst("SEGINDEX = ? AND CLAIM = ?", {I(16200), I(2)}));
    EXPECT_EQ(raw(rs), "SV1*HC:99214");
    // The cursor is at position 4 here, so reaching position 1 shows that findFirst starts from
    // the top.
    EXPECT_TRUE(rs.findFirst("rawdata = 'clm*1'"));  // case-blind, like the engine
    EXPECT_EQ(rs.absolutePosition(), 1);
    // findNext begins after the current row: position 1 holds 5500 too, but the answer is position
    // 3. No other 5500 follows, so the next call fails.
    EXPECT_TRUE(rs.findNext("SEGINDEX = ?", {I(5500)}));
    EXPECT_EQ(raw(rs), "CLM*2");
    EXPECT_FALSE(rs.findNext("SEGINDEX = ?", {I(5500)}));
    EXPECT_TRUE(rs.noMatch());
    EXPECT_EQ(raw(rs), "CLM*2");  // a failed find does not move
    // Searching back from position 3 meets position 2 first, and the success clears noMatch.
    EXPECT_TRUE(rs.findPrevious("SEGINDEX = 16200"));
    EXPECT_EQ(raw(rs), "SV1*HC:99213");
    EXPECT_FALSE(rs.noMatch());
    EXPECT_TRUE(rs.findLast("SEGINDEX = 16200"));
    EXPECT_EQ(raw(rs), "SV1*HC:99214");
    EXPECT_FALSE(rs.findFirst("CLAIM = 7"));
    EXPECT_EQ(raw(rs), "SV1*HC:99214");
    EXPECT_THROW(rs.findFirst("NOPE = 1"), DbError);

    // Finds see live values too.
    db.exec("UPDATE ABANSI SET CLAIM = 7 WHERE SEGINDEX = 100");
    EXPECT_TRUE(rs.findFirst("CLAIM = 7"));
    EXPECT_EQ(raw(rs), "ISA*00");
}

// Far from the starting row a find scans the table once; the answer is the same.
TEST_F(Cursor, FindsFarFromTheStart) {
    std::vector<std::vector<Value>> rows;
    // HIT falls on SEGINDEX 49, 99, 149 and 199, whose claims are 0, 1, 2 and 3. The keyset below
    // leaves out claim 4, so it keeps all four.
    for (int i = 0; i < 200; ++i) rows.push_back({I(i), I(i % 7), T(i % 50 == 49 ? "HIT" : "miss"), false});
    makeFile("MANY.dbf", {N("SEGINDEX", 5), N("CLAIM", 3), C("RAWDATA", 20), L("EXCLUDED")}, rows);
    Database db(dir);
    Recordset rs = Recordset::openTable(db, "MANY", "CLAIM <> ?", "SEGINDEX DESC", {I(4)});
    EXPECT_TRUE(rs.findFirst("RAWDATA = ?", {T("hit")}));
    EXPECT_EQ(rs.integer("SEGINDEX"), 199);
    EXPECT_TRUE(rs.findNext("RAWDATA = 'HIT'"));
    EXPECT_EQ(rs.integer("SEGINDEX"), 149);
    EXPECT_TRUE(rs.findNext("RAWDATA = 'HIT'"));
    EXPECT_EQ(rs.integer("SEGINDEX"), 99);  // 99 % 7 == 1
    // Next means further down the descending order, toward smaller numbers. 149 and 199 match but
    // lie behind the cursor, so it stays on 99.
    EXPECT_FALSE(rs.findNext("RAWDATA = 'HIT' AND SEGINDEX > 99"));
    EXPECT_EQ(rs.integer("SEGINDEX"), 99);
    EXPECT_FALSE(rs.findFirst("CLAIM = 4"));  // such rows exist, but not in the keyset
    EXPECT_EQ(rs.integer("SEGINDEX"), 99);
    EXPECT_TRUE(rs.findLast("RAWDATA = 'HIT'"));
    EXPECT_EQ(rs.integer("SEGINDEX"), 49);
    // From 49 the search climbs back through rising numbers, so the first above 190 is 191, not
    // 199. Its claim is 2, so it is in the keyset.
    EXPECT_TRUE(rs.findPrevious("SEGINDEX > ?", {I(190)}));
    EXPECT_EQ(rs.integer("SEGINDEX"), 191);
    db.exec("UPDATE MANY SET RAWDATA = 'HIT' WHERE SEGINDEX = 5");
    EXPECT_TRUE(rs.findLast("RAWDATA = 'HIT'"));
    EXPECT_EQ(rs.integer("SEGINDEX"), 5);
}

TEST_F(Cursor, Bookmarks) {
    Database db(dir);
    Recordset rs = Recordset::openTable(db, "ABANSI", {}, "RAWDATA");
    rs.move(3);
    const Bookmark mark = rs.bookmark();
    const std::string there = raw(rs);
    rs.moveFirst();
    rs.setBookmark(mark);
    EXPECT_EQ(raw(rs), there);
    rs.deleteRecord();
    // Leaves the deleted row first, so what fails below is the return to it.
    rs.moveFirst();
    try {
        rs.setBookmark(mark);
        FAIL() << "went to a deleted row's bookmark";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidBookmark);
    }
}

TEST_F(Cursor, ASnapshotOfAJoinIsReadOnly) {
    makeFile("ANSIICMD.dbf", {N("SEGINDEX", 5), C("CMD", 10)}, {{I(5500), T("first")}, {I(5500), T("second")}});
    Database db(dir);
    // Claim 1 has two rows. 5500 matches both commands and 16200 matches none, so the join gives
    // three rows: first, second, then one with nulls for ANSIICMD's columns.
    Recordset rs = Recordset::openSnapshot(
        db, "SELECT ABANSI.*, ANSIICMD.CMD, ANSIICMD.SEGINDEX FROM ABANSI LEFT JOIN ANSIICMD "
            "ON ABANSI.SEGINDEX = ANSIICMD.SEGINDEX WHERE ABANSI.CLAIM = ? ORDER BY ABANSI.rowid, ANSIICMD.CMD",
        {I(1)});
    EXPECT_FALSE(rs.updatable());
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.text("CMD"), "first");
    EXPECT_EQ(rs.get("EXCLUDED"), Value(false));  // a logical field stays logical
    EXPECT_EQ(rs.fields()[2].type, FieldType::Character);
    EXPECT_EQ(rs.fields()[2].length, 20);
    EXPECT_FALSE(rs.isNull("ANSIICMD.SEGINDEX"));
    rs.moveLast();
    EXPECT_TRUE(rs.isNull("CMD"));
    EXPECT_TRUE(rs.isNull("ANSIICMD.SEGINDEX"));
    EXPECT_EQ(rs.integer("SEGINDEX"), 16200);  // the first column of that name

    EXPECT_TRUE(rs.findFirst("CMD = ?", {T("SECOND")}));
    EXPECT_EQ(rs.absolutePosition(), 1);
    // The match at position 1 is the current row and does not count again.
    EXPECT_FALSE(rs.findNext("CMD = 'second'"));
    EXPECT_EQ(rs.absolutePosition(), 1);

    try {
        rs.edit();
        FAIL() << "edited a snapshot";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::ReadOnly);
        EXPECT_EQ(e.number(), 3027);
    }
    // Changes the file under the open snapshot, whose rows keep the values they were fetched with,
    // unlike a cursor from openTable.
    db.exec("UPDATE ABANSI SET RAWDATA = 'changed'");
    rs.moveFirst();
    EXPECT_EQ(rs.text("RAWDATA"), "CLM*1");  // a snapshot
}

}  // namespace
}  // namespace qm::db::testing
