// The statement kinds the program runs, on real files.

#include "db_fixture.h"

namespace qm::db::testing {
namespace {

// The NSF records are stored out of sequence, with a null carrier on the first and last and both
// AB and ab in between. CARRIER and MCARRIER share AB and EF; CD is in CARRIER alone and GH in
// MCARRIER alone, which the outer joins below rely on.
class Statements : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        makeFile("RAW_NSF.dbf", {C("CARRIER", 2), N("PRVHL", 5), N("CLAIM", 5), C("RAWDATA", 20)},
                 {{Null, I(0), I(0), T("AA0HEADER")},
                  {T("AB"), I(2), I(2), T("CA0second")},
                  {T("XC"), I(1), I(1), T("CA0other")},
                  {T("ab"), I(1), I(1), T("FA0detail")},
                  {T("AB"), I(1), I(1), T("CA0first")},
                  {Null, I(9), I(9), T("ZA0TRAILER")}});
        makeFile("CARRIER.dbf", {C("CAR_ABBR", 2), C("CAR_NAME", 20)},
                 {{T("AB"), T("Alpha Blue")}, {T("CD"), T("Cedar")}, {T("EF"), T("Elm Fund")}});
        makeFile("MCARRIER.dbf", {C("CAR_ABBR", 2), C("CAR_ABBRNM", 20), N("AVAIL_FOR", 2)},
                 {{T("EF"), T("ef name"), I(1)}, {T("AB"), T("ab name"), I(2)}, {T("GH"), T("gh name"), I(1)}});
    }
};

TEST_F(Statements, SelectIntoKeepsOrderAndFieldLayouts) {
    Database db(dir);
    // The comparison ignores case, so AB takes in the ab row and just XC is dropped, leaving five.
    // CA0first and FA0detail tie on PRVHL 1 and CLAIM 1, and the first two letters of RAWDATA
    // settle their order.
    const auto n = db.selectInto("ABNSF",
                                 "SELECT RAW_NSF.* FROM RAW_NSF WHERE RAW_NSF.CARRIER IS NULL OR RAW_NSF.CARRIER = ? "
                                 "ORDER BY RAW_NSF.PRVHL, RAW_NSF.CLAIM, LEFT(RAW_NSF.RAWDATA, 2)",
                                 {T("AB")});
    EXPECT_EQ(n, 5);
    // Stored order is the ORDER BY's, read back without one.
    EXPECT_EQ(column(db, "SELECT RAWDATA FROM ABNSF"),
              (Strings{"AA0HEADER", "CA0first", "FA0detail", "CA0second", "ZA0TRAILER"}));
    const auto src = db.fields("RAW_NSF");
    const auto dst = db.fields("ABNSF");
    ASSERT_EQ(dst.size(), src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        EXPECT_EQ(dst[i].name, src[i].name);
        EXPECT_EQ(dst[i].type, src[i].type);
        EXPECT_EQ(dst[i].length, src[i].length);
        EXPECT_EQ(dst[i].decimals, src[i].decimals);
    }
    try {
        // abnsf is the table made above: names match without regard to case, and SELECT INTO does
        // not overwrite.
        db.selectInto("abnsf", "SELECT * FROM RAW_NSF");
        FAIL() << "SELECT INTO replaced a table";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Exists);
    }
}

TEST_F(Statements, SelectIntoInfersExpressionColumns) {
    Database db(dir);
    // The groups are null (2 rows), AB with ab (3) and XC (1), in that order since nulls sort
    // first. CAR_ABBR has no repeats, so the join does not inflate the counts. XC and null find no
    // carrier, so their labels are null.
    db.selectInto("SUMMARY",
                  "SELECT CARRIER, COUNT(*) AS CountOfUCN, SUM(PRVHL) / 4.0 AS AVG_HL, "
                  "'Carrier ' || CAR_NAME AS Label FROM RAW_NSF LEFT JOIN CARRIER ON CARRIER.CAR_ABBR = CARRIER "
                  "GROUP BY CARRIER ORDER BY CARRIER");
    const auto f = db.fields("SUMMARY");
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].type, FieldType::Character);
    EXPECT_EQ(f[0].length, 2);  // from RAW_NSF.CARRIER
    EXPECT_EQ(f[1].name, "COUNTOFUCN");
    EXPECT_EQ(f[1].type, FieldType::Numeric);
    EXPECT_EQ(f[1].decimals, 0);
    EXPECT_EQ(f[2].type, FieldType::Numeric);
    // The average needs decimals: XC's PRVHL of 1 gives 0.25, which a whole-number field would
    // lose.
    EXPECT_GT(f[2].decimals, 0);
    EXPECT_EQ(f[3].name, "LABEL");
    EXPECT_EQ(f[3].type, FieldType::Character);
    // The width follows the text, 8 characters of prefix and 10 of Alpha Blue, not the 20 of
    // CAR_NAME.
    EXPECT_EQ(f[3].length, 18);  // "Carrier Alpha Blue"
    EXPECT_EQ(column(db, "SELECT COUNTOFUCN FROM SUMMARY"), (Strings{"2", "3", "1"}));
    EXPECT_EQ(column(db, "SELECT AVG_HL FROM SUMMARY WHERE CARRIER = 'XC'"), Strings{"0.25"});
}

TEST_F(Statements, InsertSelectMatchesColumnsByName) {
    Database db(dir);
    // An older layout: fewer fields, in another order.
    makeFile("TEMPCAR.dbf", {C("CAR_NAME", 20), C("car_abbr", 2)}, {{T("Old One"), T("OO")}});
    // TEMPCAR lists its fields the other way round. Matched by position, Old One would go to the
    // two-character CAR_ABBR.
    EXPECT_EQ(db.appendSelect("CARRIER", "SELECT TEMPCAR.* FROM TEMPCAR"), 1);
    EXPECT_EQ(column(db, "SELECT CAR_ABBR || '/' || CAR_NAME FROM CARRIER WHERE CAR_ABBR = 'OO'"),
              Strings{"OO/Old One"});

    // A source column the target lacks is 3127.
    makeFile("WIDER.dbf", {C("CAR_ABBR", 2), C("BBSPHONE", 10)}, {{T("WW"), T("555")}});
    try {
        db.appendSelect("CARRIER", "SELECT WIDER.* FROM WIDER");
        FAIL() << "an unknown field was appended";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InsertFieldMissing);
        EXPECT_EQ(e.number(), 3127);
        EXPECT_NE(std::string(e.what()).find("BBSPHONE"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("CARRIER"), std::string::npos);
    }
    // Written as SQL it is the same error.
    try {
        db.exec("INSERT INTO CARRIER (CAR_ABBR, BBSPHONE) VALUES (?, ?)", {T("WW"), T("555")});
        FAIL() << "an unknown field was inserted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InsertFieldMissing);
        EXPECT_EQ(e.number(), 3127);
    }
    // Three at the start plus OO; neither refused insert left a row.
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM CARRIER"), Strings{"4"});
}

TEST_F(Statements, UpdateAndDeleteCountRows) {
    Database db(dir);
    // Matches both AB rows and the ab row, so no old spelling is left for the DISTINCT below to
    // show.
    EXPECT_EQ(db.exec("UPDATE RAW_NSF SET CARRIER = ? WHERE CARRIER = ?", {T("QQ"), T("ab")}), 3);
    EXPECT_EQ(column(db, "SELECT DISTINCT CARRIER FROM RAW_NSF WHERE CARRIER IS NOT NULL AND CARRIER <> ?", {T("XC")}),
              Strings{"QQ"});
    EXPECT_EQ(db.exec("UPDATE RAW_NSF SET PRVHL = PRVHL + 10"), 6);
    // CA0other and CA0first have 8 characters and go; CA0second has 9 and stays, as the limit is
    // below 9. Len does not count the padding of the 20-wide field.
    EXPECT_EQ(db.exec("DELETE FROM RAW_NSF WHERE Left(RAWDATA, 3) = ? AND Len(RAWDATA) < ?", {T("CA0"), I(9)}), 2);
    EXPECT_EQ(column(db, "SELECT RAWDATA FROM RAW_NSF WHERE PRVHL >= 10"),
              (Strings{"AA0HEADER", "CA0second", "FA0detail", "ZA0TRAILER"}));
}

// A reader left open while other statements run: tables appear, rows are
// appended to the table being read, and another Database sees them at once.
TEST_F(Statements, StatementsRunWhileAReaderIsOpen) {
    Database db(dir);
    Database other(dir);
    Rows rows = db.query("SELECT CAR_ABBR FROM CARRIER");
    // The reader is on its first row before anything changes, so the statements below run in the
    // middle of its scan.
    ASSERT_TRUE(rows.next());
    makeFile("NEWONE.dbf", {C("X", 3)});
    // NEWONE was made after db was opened, and is found without reopening it.
    db.exec("INSERT INTO NEWONE VALUES (?)", {T("new")});
    db.exec("INSERT INTO CARRIER (CAR_ABBR) VALUES (?)", {T("ZZ")});
    EXPECT_EQ(column(other, "SELECT X FROM NEWONE"), Strings{"new"});
    EXPECT_EQ(column(other, "SELECT COUNT(*) FROM CARRIER"), Strings{"4"});
    std::vector<std::string> seen = {rows.text(0)};
    while (rows.next()) seen.push_back(rows.text(0));
    EXPECT_EQ(seen, (Strings{"AB", "CD", "EF"}));  // the rows there when it started
}

TEST_F(Statements, InsertSelectFromTheSameTableCopiesEachRowOnce) {
    Database db(dir);
    // The select reads the rows that were there at the start. If it also saw those being appended,
    // it would go on feeding itself.
    EXPECT_EQ(db.exec("INSERT INTO CARRIER SELECT * FROM CARRIER"), 3);
    // CD now occurs twice, so two more are added, which makes eight rows.
    EXPECT_EQ(db.appendSelect("CARRIER", "SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = ?", {T("CD")}), 2);
    EXPECT_EQ(column(db, "SELECT CAR_ABBR FROM CARRIER"), (Strings{"AB", "CD", "EF", "AB", "CD", "EF", "CD", "CD"}));
}

TEST_F(Statements, Joins) {
    Database db(dir);
    // LEFT JOIN keeps the left rows; IS NULL makes it an anti-join.
    RowSet left = db.queryAll(
        "SELECT MCARRIER.CAR_ABBR, CARRIER.CAR_NAME FROM MCARRIER LEFT JOIN CARRIER "
        "ON MCARRIER.CAR_ABBR = CARRIER.CAR_ABBR");
    // The rows come in MCARRIER's file order: EF, AB, GH. GH has no carrier, so its CAR_NAME is
    // null.
    ASSERT_EQ(left.rows.size(), 3u);
    EXPECT_EQ(left.rows[0][1], Value(T("Elm Fund")));
    EXPECT_TRUE(dbf::isNull(left.rows[2][1]));
    EXPECT_EQ(column(db, "SELECT DISTINCT MCARRIER.CAR_ABBR FROM MCARRIER LEFT JOIN CARRIER "
                         "ON MCARRIER.CAR_ABBR = CARRIER.CAR_ABBR WHERE CARRIER.CAR_ABBR IS NULL"),
              Strings{"GH"});
    // The mirror case: RIGHT JOIN keeps CARRIER's rows, and the null test leaves the one MCARRIER
    // lacks.
    EXPECT_EQ(column(db, "SELECT CARRIER.CAR_ABBR FROM MCARRIER RIGHT JOIN CARRIER "
                         "ON MCARRIER.CAR_ABBR = CARRIER.CAR_ABBR WHERE MCARRIER.CAR_ABBR IS NULL"),
              Strings{"CD"});
}

TEST_F(Statements, JoinColumnsOfTheSameNameAreReachableQualified) {
    Database db(dir);
    // AB and EF are in both tables. EF comes first because its AVAIL_FOR is 1 against AB's 2.
    Rows rows = db.query(
        "SELECT CARRIER.*, MCARRIER.* FROM CARRIER INNER JOIN MCARRIER ON CARRIER.CAR_ABBR = MCARRIER.CAR_ABBR "
        "ORDER BY MCARRIER.AVAIL_FOR, MCARRIER.CAR_ABBRNM");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text("CAR_ABBR"), "EF");
    EXPECT_EQ(rows.text("mcarrier.car_abbrnm"), "ef name");
    EXPECT_EQ(rows.integer("MCARRIER.AVAIL_FOR"), 1);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text("CARRIER.CAR_NAME"), "Alpha Blue");
    EXPECT_FALSE(rows.next());
    EXPECT_THROW(rows.text(0), DbError);
}

TEST_F(Statements, GroupByAndAggregates) {
    Database db(dir);
    // Three AB rows against one XC, so AB leads. Its claims are 2, 1 and 1, which makes TOP 2.
    RowSet r = db.queryAll(
        "SELECT CARRIER, COUNT(CARRIER) AS N, MAX(CLAIM) AS TOP FROM RAW_NSF WHERE CARRIER IS NOT NULL "
        "GROUP BY CARRIER ORDER BY N DESC");
    ASSERT_EQ(r.rows.size(), 2u);  // "AB" and "ab" are one group
    EXPECT_EQ(r.at(0, "N"), Value(std::int64_t(3)));
    EXPECT_EQ(r.at(0, "top"), Value(std::int64_t(2)));
    // BETWEEN includes both ends: the PRVHL values 2, 1, 1 and 1 count, 0 and 9 do not.
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM RAW_NSF WHERE PRVHL BETWEEN ? AND ?", {I(1), I(2)}), Strings{"4"});
}

TEST_F(Statements, ErrorsNameWhatIsMissing) {
    Database db(dir);
    const struct {
        const char* sql;
        ErrorKind kind;
        int number;
        const char* named;
    } cases[] = {
        {"SELECT * FROM NOPE", ErrorKind::TableMissing, 3078, "NOPE"},
        {"UPDATE Nope SET X = 1", ErrorKind::TableMissing, 3078, "Nope"},
        {"SELECT TEMPCAR FROM CARRIER", ErrorKind::ColumnMissing, 3265, "TEMPCAR"},
        {"SELECT CARRIER.BBSPHONE FROM CARRIER", ErrorKind::ColumnMissing, 3265, "BBSPHONE"},
        {"UPDATE CARRIER SET BBSPHONE = 1", ErrorKind::ColumnMissing, 3265, "BBSPHONE"},
        {"INSERT INTO CARRIER (PHONE) VALUES (1)", ErrorKind::InsertFieldMissing, 3127, "PHONE"},
        {"SELEC * FROM CARRIER", ErrorKind::Sql, 3075, "SELEC"},
        {"SELECT 1; DELETE FROM CARRIER", ErrorKind::Sql, 3075, "one statement"},
        {"SELECT * FROM CARRIER WHERE CAR_ABBR = \"AB\"", ErrorKind::ColumnMissing, 3265, "AB"},
        {"ATTACH DATABASE 'other.db' AS other", ErrorKind::Sql, 3075, "ATTACH"},
    };
    // Double quotes mark a name in SQL, so "AB" is a missing column and not a string. The text
    // with two statements is refused as a whole, and the count after the loop shows that its
    // DELETE did not run.
    for (const auto& c : cases) {
        try {
            db.exec(c.sql);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.sql << " ran";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.sql << ": " << e.what();
            EXPECT_EQ(e.number(), c.number) << c.sql;
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM CARRIER"), Strings{"3"});
    EXPECT_THROW(db.exec("SELECT ? FROM CARRIER"), DbError);  // a value missing
}

TEST_F(Statements, ACorruptFileIsReportedAsCorrupt) {
    // Written before the Database opens, so a damaged file in the folder must stop neither the
    // opening nor the use of other tables.
    qm::testsupport::writeBytes(dir / "BROKEN.dbf", "this is not a table");
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM CARRIER"), Strings{"3"});  // the others still work
    try {
        db.query("SELECT * FROM broken");
        FAIL() << "a corrupt file was read";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
        EXPECT_NE(std::string(e.what()).find("BROKEN.dbf"), std::string::npos) << e.what();
    }
    EXPECT_THROW(db.fields("BROKEN"), DbError);
}

TEST_F(Statements, ATruncatedFileReadsTheRecordsItHolds) {
    Database db(dir);
    const auto size = std::filesystem::file_size(dir / "CARRIER.dbf");
    // A record is 1 + 2 + 20 = 23 bytes, so cutting 10 damages the third and leaves the first two
    // whole. The header still counts three; the partial record is left out without an error.
    std::filesystem::resize_file(dir / "CARRIER.dbf", size - 10);  // cuts into the last record
    EXPECT_EQ(column(db, "SELECT CAR_ABBR FROM CARRIER"), (Strings{"AB", "CD"}));
}

}  // namespace
}  // namespace qm::db::testing
