// The folder as a database: which files are tables, how names resolve, and
// that statements see the files as they are now.
#include "db_fixture.h"

namespace qm::db::testing {
namespace {

// Each test puts dbf files in the fixture's folder, through makeFile or Database itself, then
// checks what statements, tableExists, tableNames and fields report. Several tests change the
// folder while a Database is open, either behind its back or through a second Database, so an
// answer remembered from opening would fail them. Failures are checked by the kind of DbError, and
// results on disk by looking for the files or opening them with dbf::Table.
class Tables : public DbTest {};

TEST_F(Tables, MissingFolderIsAnError) {
    try {
        // The constructor itself has to throw; a Database that put this off until its first
        // statement would reach the FAIL below.
        Database db(dir / "nowhere");
        FAIL() << "opened a missing folder";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::FolderMissing);
        EXPECT_EQ(e.number(), 3044);
    }
}

TEST_F(Tables, NamesResolveWithoutRegardToCase) {
    makeFile("ERRORS.DBF", {C("MSG", 10)}, {{T("upper")}});
    makeFile("rcvids.dbf", {C("DESTID", 10)}, {{T("lower")}});
    makeFile("Carrier.Dbf", {C("CAR_ABBR", 2)}, {{T("AB")}});
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT MSG FROM Errors"), Strings{"upper"});
    EXPECT_EQ(column(db, "SELECT errors.msg FROM ERRORS"), Strings{"upper"});
    EXPECT_EQ(column(db, "SELECT RCVIDS.DESTID FROM rcvIds"), Strings{"lower"});
    EXPECT_EQ(column(db, "SELECT car_abbr FROM CARRIER"), Strings{"AB"});
    EXPECT_TRUE(db.tableExists("errors"));
    // Names come back as the files spell them, without the extension, and sorted: Carrier was made
    // last but stands first.
    EXPECT_EQ(db.tableNames(), (Strings{"Carrier", "ERRORS", "rcvids"}));
}

TEST_F(Tables, NamesMayStartWithADigit) {
    Database db(dir);
    db.createTable("997RPT", {C("LINE", 20)});
    db.createTable("270", {C("CAR_ABBR", 5)});
    db.exec("INSERT INTO \"997RPT\" (LINE) VALUES (?)", {T("AK1*HC*1")});
    // Unquoted, 270 would be read as a number and not as a name. Double quotes and square brackets
    // both work as name quotes.
    db.exec("INSERT INTO \"270\" VALUES (?)", {T("AB")});
    EXPECT_EQ(column(db, "SELECT LINE FROM \"997RPT\""), Strings{"AK1*HC*1"});
    EXPECT_EQ(column(db, "SELECT CAR_ABBR FROM [270]"), Strings{"AB"});
    EXPECT_TRUE(std::filesystem::exists(dir / "997RPT.dbf"));
}

TEST_F(Tables, FilesAddedReplacedAndDeletedAfterOpeningAreSeen) {
    Database db(dir);
    EXPECT_FALSE(db.tableExists("HIST_TMP"));

    // The same Database has just answered that this table is missing, so that answer must not be
    // kept.
    makeFile("HIST_TMP.dbf", {C("UCN", 5)}, {{T("1")}, {T("2")}});
    EXPECT_EQ(column(db, "SELECT UCN FROM HIST_TMP"), (Strings{"1", "2"}));

    // Replaced by a file with another layout: the new columns are there.
    std::filesystem::remove(dir / "HIST_TMP.dbf");
    // The old file has to go first: on a file system that minds case the two spellings would be
    // two files for one table name. UCN also turns from text to number, so the lookup by I(7)
    // needs the new layout.
    makeFile("hist_tmp.DBF", {N("UCN", 5), C("EXTRA", 3)}, {{I(7), T("x")}});
    EXPECT_EQ(column(db, "SELECT EXTRA FROM HIST_TMP WHERE UCN = ?", {I(7)}), Strings{"x"});

    // Rows appended by another handle show up in the next statement.
    dbf::Table::open(dir / "hist_tmp.DBF").append({I(8), T("y")});
    // One row from makeFile and one from the append make 2.
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM HIST_TMP"), Strings{"2"});

    std::filesystem::remove(dir / "hist_tmp.DBF");
    EXPECT_FALSE(db.tableExists("HIST_TMP"));
    try {
        // The error must come from query() itself, before a row is asked for.
        db.query("SELECT * FROM HIST_TMP");
        FAIL() << "a deleted table was still queried";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TableMissing);
    }
}

TEST_F(Tables, AFolderUntouchedForLongStillShowsNewAndRemovedFiles) {
    // The folder's time is well in the past when the database first looks.
    makeFile("CARRIER.dbf", {C("CAR_ABBR", 2)}, {{T("AB")}});
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // Creating CARRIER.dbf has just renewed the folder's time, so it is set back after that and
    // before the Database looks.
    std::filesystem::last_write_time(dir, longAgo);
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT CAR_ABBR FROM CARRIER"), Strings{"AB"});
    EXPECT_FALSE(db.tableExists("RCVIDS"));

    makeFile("RCVIDS.dbf", {C("DESTID", 5)}, {{T("12345")}});
    EXPECT_EQ(column(db, "SELECT DESTID FROM RCVIDS"), Strings{"12345"});

    // The folder now bears the same time as at the first look, when RCVIDS did not exist. Going by
    // that time alone would bring back a listing without it.
    std::filesystem::last_write_time(dir, longAgo);
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM RCVIDS"), Strings{"1"});
    std::filesystem::remove(dir / "RCVIDS.dbf");
    EXPECT_FALSE(db.tableExists("RCVIDS"));
}

TEST_F(Tables, TwoDatabasesOnOneFolderSeeEachOthersWrites) {
    Database a(dir);
    Database b(dir);
    a.createTable("STATUS", {C("FILE", 20), C("SENT", 19)});
    a.exec("INSERT INTO STATUS (FILE) VALUES (?)", {T("AB0101.F01")});
    EXPECT_EQ(column(b, "SELECT FILE FROM STATUS WHERE SENT IS NULL"), Strings{"AB0101.F01"});
    // The name is given in lower case and still matches AB0101.F01. SENT is 19 wide, so the text
    // of Now() has to fit in that or the UPDATE would be refused.
    b.exec("UPDATE STATUS SET SENT = Now() WHERE FILE = ?", {T("ab0101.f01")});
    EXPECT_TRUE(column(a, "SELECT FILE FROM STATUS WHERE SENT IS NULL").empty());
    a.dropTable("status");
    EXPECT_FALSE(b.tableExists("STATUS"));
}

TEST_F(Tables, DefinitionsAsCalls) {
    Database db(dir);
    const std::vector<FieldDef> defs = {C("NAME", 30), N("AMOUNT", 10, 2), D("DOS1"), L("DONE"), M("NOTES")};
    db.createTable("RPTS", defs);
    const auto read = db.fields("rpts");
    // Stops the test on a mismatch, because the loop indexes `read` by the size of `defs`.
    ASSERT_EQ(read.size(), defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(read[i].name, defs[i].name);
        EXPECT_EQ(read[i].type, defs[i].type);
        EXPECT_EQ(read[i].length, defs[i].length);
        EXPECT_EQ(read[i].decimals, defs[i].decimals);
    }
    try {
        // Another case and another layout do not make it another table.
        db.createTable("Rpts", {C("X", 1)});
        FAIL() << "created a table twice";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Exists);
    }

    db.exec("INSERT INTO RPTS (NAME, NOTES) VALUES (?, ?)", {T("a"), T("a long memo")});
    // A table with a memo field is two files, the .dbf and a .dbt with the memo text. Both must
    // move together, or NOTES could not be read under the new name.
    db.renameTable("RPTS", "RptsOld");
    EXPECT_FALSE(db.tableExists("RPTS"));
    EXPECT_EQ(column(db, "SELECT NOTES FROM RPTSOLD"), Strings{"a long memo"});
    EXPECT_TRUE(std::filesystem::exists(dir / "RptsOld.dbt"));

    db.dropTable("rptsold");
    EXPECT_FALSE(std::filesystem::exists(dir / "RptsOld.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "RptsOld.dbt"));
    EXPECT_THROW(db.dropTable("RPTSOLD"), DbError);
}

TEST_F(Tables, TableNamesThatCannotBeFilesAreRefused) {
    Database db(dir);
    // An empty name, two that lead into other folders, one with a leading dot, and one that SQLite
    // reserves for its own schema table.
    for (const char* name : {"", "../x", "a/b", ".hidden", "sqlite_master"}) {
        try {
            db.createTable(name, {C("X", 1)});
            FAIL() << "accepted the name '" << name << "'";
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::BadName) << name;
        }
    }
}

TEST_F(Tables, PackRemovesDeletedRecords) {
    makeFile("T.dbf", {N("N", 3)}, {{I(1)}, {I(2)}, {I(3)}});
    Database db(dir);
    db.exec("DELETE FROM T WHERE N = ?", {I(2)});
    // DELETE just marks the record, so the file still counts 3. It is pack that takes the record
    // out and brings the count to 2.
    EXPECT_EQ(dbf::Table::open(dir / "T.dbf").recordCount(), 3u);
    db.pack("t");
    EXPECT_EQ(dbf::Table::open(dir / "T.dbf").recordCount(), 2u);
    EXPECT_EQ(column(db, "SELECT N FROM T"), (Strings{"1", "3"}));
}

}  // namespace
}  // namespace qm::db::testing
