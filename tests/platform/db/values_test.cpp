// How field values look to SQL: blanks, case, types, order.
#include "db_fixture.h"

namespace qm::db::testing {
namespace {

// Tests how SQL sees and changes the fields of one small table, STATUS, which SetUp writes anew
// for each test. Its three rows mix filled and blank fields, upper and lower case, and two
// spellings of dates, and most tests here read them through Database. Where the stored form
// matters, dbf::Table opens the file directly, so a wrong conversion on the way in cannot be
// hidden by one on the way out.
class Values : public DbTest {
protected:
    // Overriding replaces the base SetUp, so it has to be called here, before the file is made.
    void SetUp() override {
        DbTest::SetUp();
        // Stored order is b.f01, A.F02, c.F03: records 0 to 2 for dbf::Table, rowid 1 to 3 for
        // SQL. SENT is Null in the first row and empty text in the third, and both are stored as
        // blanks.
        makeFile("STATUS.dbf", {C("FILE", 12), C("SENT", 19), N("TRIES", 3), N("CHARGE", 8, 2), D("DOS"), L("DONE")},
                 {{T("b.f01"), Null, I(1), 12.5, T("20050107"), true},
                  {T("A.F02"), T("2005-01-02"), Null, Null, Null, false},
                  {T("c.F03"), T(""), I(3), 40.0, T("2004-12-31"), Null}});
    }
};

// Blank is NULL: `IS NULL` finds blank fields, `= ''` finds nothing (the
// engine stores no empty text). Statements test "null or empty" with both.
TEST_F(Values, BlankFieldsReadAsNull) {
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE SENT IS NULL"), (Strings{"b.f01", "c.F03"}));
    EXPECT_TRUE(column(db, "SELECT FILE FROM STATUS WHERE SENT = ''").empty());
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE SENT IS NULL OR SENT = ?", {T("")}),
              (Strings{"b.f01", "c.F03"}));
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE SENT IS NOT NULL"), Strings{"A.F02"});
    EXPECT_EQ(column(db, "SELECT TRIES FROM STATUS"), (Strings{"1", "<null>", "3"}));

    // Writing '' or NULL writes blanks.
    db.exec("UPDATE STATUS SET SENT = ?, DOS = ? WHERE FILE = ?", {T(""), Null, T("A.F02")});
    // raw counts from zero: record 1 is A.F02 and field 1 is SENT, 19 characters wide.
    EXPECT_EQ(dbf::Table::open(dir / "STATUS.dbf").raw(1, 1), std::string(19, ' '));
    // Two rows had a blank SENT from the start, and the UPDATE adds the third.
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM STATUS WHERE SENT IS NULL"), Strings{"3"});
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE DOS IS NULL"), Strings{"A.F02"});
}

TEST_F(Values, TextComparesWithoutRegardToCase) {
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE FILE = ?", {T("A.f02")}), Strings{"A.F02"});
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE FILE = 'B.F01'"), Strings{"b.f01"});
    // Without regard to case b.f01 begins like B and is longer, so it comes after it, while A.F02
    // comes before.
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE FILE > ? ORDER BY FILE", {T("B")}),
              (Strings{"b.f01", "c.F03"}));
    // The pattern wants f0 and then exactly one character at the end. F02 and F03 match just
    // because LIKE ignores case too.
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE FILE LIKE ?", {T("%f0_")}).size(), 3u);
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS ORDER BY FILE DESC"), (Strings{"c.F03", "b.f01", "A.F02"}));
}

TEST_F(Values, RowsComeBackInStoredOrder) {
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS"), (Strings{"b.f01", "A.F02", "c.F03"}));
    // This name would sort ahead of the others, so finding it after them shows that rows come in
    // file order and not by value.
    db.exec("INSERT INTO STATUS (FILE) VALUES (?)", {T("0first")});
    db.exec("INSERT INTO STATUS (FILE) SELECT ? UNION ALL SELECT ?", {T("z"), T("y")});
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS"), (Strings{"b.f01", "A.F02", "c.F03", "0first", "z", "y"}));
}

TEST_F(Values, TypesOfEachFieldKind) {
    Database db(dir);
    // A numeric field without decimals gives an integer, one with decimals a real, a logical 1 or
    // 0, and a date text with hyphens, although the file holds eight digits.
    RowSet r = db.queryAll("SELECT TRIES, CHARGE, DOS, DONE, typeof(TRIES), typeof(CHARGE) FROM STATUS");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0][0], Value(std::int64_t(1)));
    EXPECT_EQ(r.rows[0][1], Value(12.5));
    EXPECT_EQ(r.rows[0][2], Value(T("2005-01-07")));
    EXPECT_EQ(r.rows[0][3], Value(std::int64_t(1)));
    EXPECT_EQ(r.rows[1][3], Value(std::int64_t(0)));
    EXPECT_TRUE(dbf::isNull(r.rows[2][3]));
    EXPECT_EQ(r.rows[0][4], Value(T("integer")));
    EXPECT_EQ(r.rows[0][5], Value(T("real")));

    // Dates written year first sort as text in calendar order. 2004-12-31 falls before the limit,
    // and the blank date of A.F02 matches no comparison.
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE DOS >= ? ORDER BY DOS", {T("2005-01-01")}), Strings{"b.f01"});
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE DONE = 1"), Strings{"b.f01"});
    // The blank DONE of c.F03 is NULL, not false, so it is not found here.
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE DONE = 0"), Strings{"A.F02"});

    // Dates are accepted as YYYY-MM-DD, YYYYMMDD or the date part of Now();
    // logicals as 1/0 (or -1) and T/F.
    db.exec("UPDATE STATUS SET DOS = ?, DONE = ? WHERE FILE = 'c.f03'", {T("20060203"), I(-1)});
    db.exec("UPDATE STATUS SET DOS = Now(), DONE = 'F' WHERE FILE = 'a.f02'");
    // ORDER BY FILE puts A.F02 in row 0 and c.F03 in row 1, whatever order the IN list has.
    RowSet after = db.queryAll("SELECT DOS, DONE FROM STATUS WHERE FILE IN ('c.F03', 'A.F02') ORDER BY FILE");
    EXPECT_EQ(after.rows[0][0], Value(column(db, "SELECT Date()")[0]));
    EXPECT_EQ(after.rows[0][1], Value(std::int64_t(0)));
    EXPECT_EQ(after.rows[1][0], Value(T("2006-02-03")));
    // The -1 was stored as true, and true reads back as 1.
    EXPECT_EQ(after.rows[1][1], Value(std::int64_t(1)));
    EXPECT_EQ(dbf::Table::open(dir / "STATUS.dbf").raw(2, 4), "20060203");
}

TEST_F(Values, ValuesTheFieldCannotHoldAreRefused) {
    Database db(dir);
    // FILE takes 12 characters and the first text has 13; TRIES takes 3 digits and 1000 needs 4.
    // 2005-02-30 has the right form but is no day of the calendar, so it is a bad value too.
    const struct {
        const char* sql;
        Params params;
        ErrorKind kind;
    } cases[] = {
        {"UPDATE STATUS SET FILE = ?", {T("thirteen char")}, ErrorKind::TooWide},
        {"INSERT INTO STATUS (FILE) VALUES (?)", {T("much too long for it")}, ErrorKind::TooWide},
        {"UPDATE STATUS SET TRIES = ?", {I(1000)}, ErrorKind::TooWide},
        {"UPDATE STATUS SET TRIES = ?", {T("many")}, ErrorKind::BadValue},
        {"UPDATE STATUS SET DOS = ?", {T("01/02/2005")}, ErrorKind::BadValue},
        {"UPDATE STATUS SET DOS = ?", {T("2005-02-30")}, ErrorKind::BadValue},
        {"UPDATE STATUS SET DONE = ?", {T("maybe")}, ErrorKind::BadValue},
    };
    for (const auto& c : cases) {
        try {
            db.exec(c.sql, c.params);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.sql << " was accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.sql << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("STATUS"), std::string::npos) << e.what();
        }
    }
    // Nothing was cut or written.
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS"), (Strings{"b.f01", "A.F02", "c.F03"}));
    // The UPDATEs have no WHERE, so an accepted TRIES would show in each row.
    EXPECT_EQ(column(db, "SELECT TRIES FROM STATUS"), (Strings{"1", "<null>", "3"}));
}

// An UPDATE checks all new values of a row before it writes any of them.
TEST_F(Values, AnUpdateWritesARowWholeOrNotAtAll) {
    Database db(dir);
    // SENT comes first and would fit; TRIES has room for 3 digits, not for 5000. Writing field by
    // field would leave 'done' behind.
    EXPECT_THROW(db.exec("UPDATE STATUS SET SENT = 'done', TRIES = 5000 WHERE FILE = 'b.f01'"), DbError);
    EXPECT_EQ(column(db, "SELECT SENT FROM STATUS WHERE FILE = 'b.f01'"), Strings{"<null>"});
}

// An INSERT that fails leaves none of its rows behind.
TEST_F(Values, AFailedInsertAppendsNothing) {
    Database db(dir);
    // The third row is one character too wide.
    EXPECT_THROW(db.exec("INSERT INTO STATUS (FILE) SELECT FILE || CASE WHEN TRIES = 3 THEN ? ELSE '' END "
                         "FROM STATUS",
                         {T("xxxxxxxx")}),
                 DbError);
    // c.F03 plus eight x's is 13 characters for a field of 12, while the two rows before it fit.
    // recordCount includes records marked as deleted, so 3 also rules out rows that were appended
    // and then marked.
    EXPECT_EQ(dbf::Table::open(dir / "STATUS.dbf").recordCount(), 3u);
}

TEST_F(Values, TextIsKeptByteForByte) {
    Database db(dir);
    db.createTable("RAW", {C("RAWDATA", 30)});
    // \xC9 stands in a literal of its own because a hex escape takes in each hex digit that
    // follows, and the C of COLE is one. Followed by that C, the byte is not valid UTF-8, so
    // treating the text as such could change it.
    const std::string data = std::string("NM1") + char(29) + "85" + char(29) + "\xC9" + "COLE" + char(28);
    db.exec("INSERT INTO RAW VALUES (?)", {data});
    EXPECT_EQ(column(db, "SELECT RAWDATA FROM RAW WHERE RAWDATA = ?", {data}), Strings{data});
    // Len must count each byte as one, 13 here, control characters and \xC9 included.
    EXPECT_EQ(column(db, "SELECT Len(RAWDATA) FROM RAW"), Strings{std::to_string(data.size())});
}

TEST_F(Values, DeletedRecordsAreInvisible) {
    Database db(dir);
    EXPECT_EQ(db.exec("DELETE FROM STATUS WHERE TRIES = ?", {I(1)}), 1);
    EXPECT_TRUE(dbf::Table::open(dir / "STATUS.dbf").isDeleted(0));
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS"), (Strings{"A.F02", "c.F03"}));
    // rowid is the record number counted from 1. Deleting the first record does not renumber the
    // others.
    EXPECT_EQ(column(db, "SELECT rowid FROM STATUS"), (Strings{"2", "3"}));
    // Asking for a record by its number must heed the deletion mark just as a full read does.
    EXPECT_TRUE(column(db, "SELECT FILE FROM STATUS WHERE rowid = 1").empty());
    EXPECT_EQ(column(db, "SELECT FILE FROM STATUS WHERE rowid = ?", {I(3)}), Strings{"c.F03"});
}

}  // namespace
}  // namespace qm::db::testing
