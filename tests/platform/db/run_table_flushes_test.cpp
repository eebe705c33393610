// What the table layer flushes to the disk, and when: a one-record change of
// an ordinary table at once, with what it may count on before it; a run
// table's one-record changes (a claim excluded) at the run's next durable
// point; appends before a table that stands for them goes.
#include "db_fixture.h"
#include "common/tables/history_tables.h"
#include "common/tables/raw_tables.h"
#include "common/tables/run_tables.h"
#include "platform/dbf/file_io.h"

namespace qm::db::testing {
namespace {

class TableFlushes : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        makeFile("HIST_TMP.dbf", {N("UCN", 6), L("EXCLUDED")}, {{I(1), Null}, {I(2), Null}, {I(3), Null}, {I(4), Null}});
        makeFile("STATUS.dbf", {C("FILE", 20), C("STATUS", 20)}, {{T("A.ANS"), T("SELECTED")}});
        makeFile("RAW_ANSI.dbf", {C("LINE", 20)});
        dbf::markRunTable(dir / "HIST_TMP.dbf");
        dbf::flushWrittenTables();
    }
    static std::uint64_t flushes() { return dbf::detail::flushCount(); }
};

TEST_F(TableFlushes, ARunTablesOneRecordChangesWaitForTheRunsNextDurablePoint) {
    Database db(dir);
    const std::uint64_t before = flushes();
    for (std::int64_t ucn = 1; ucn <= 3; ++ucn) db.exec("UPDATE HIST_TMP SET EXCLUDED = 1 WHERE UCN = ?", {ucn});
    EXPECT_EQ(flushes(), before) << "each exclusion flushed the run table";
    // A mark of an ordinary table counts on them: they reach the disk first.
    db.exec("UPDATE STATUS SET STATUS = 'Ready to Send!' WHERE FILE = 'A.ANS'");
    EXPECT_EQ(flushes(), before + 2);
    EXPECT_EQ(db.queryAll("SELECT Count(*) FROM HIST_TMP WHERE EXCLUDED = 1").rows.at(0).at(0), Value(I(3)));
}

TEST_F(TableFlushes, AppendsReachTheDiskBeforeATableThatStandsForThemGoes) {
    Database db(dir);
    db.exec("INSERT INTO STATUS (FILE, STATUS) VALUES ('B.ANS', 'Ready to Send!')");
    db.exec("INSERT INTO RAW_ANSI (LINE) VALUES ('ISA')");
    const std::uint64_t before = flushes();
    db.dropTable("HIST_TMP");
    // STATUS and RAW_ANSI, then the folder after the removal.
    EXPECT_GE(flushes(), before + 3);
    // Nothing is left to flush at the next point.
    const std::uint64_t after = flushes();
    dbf::flushWrittenTables();
    EXPECT_EQ(flushes(), after);
}

TEST_F(TableFlushes, AWorkTableIsNeverFlushed) {
    dbf::markWorkTable(dir / "RAW_ANSI.dbf");
    Database db(dir);
    db.exec("INSERT INTO RAW_ANSI (LINE) VALUES ('ISA')");
    const std::uint64_t before = flushes();
    dbf::flushWrittenTables();
    EXPECT_EQ(flushes(), before);
}

// A run's own tables are made without a flush each: a work table never
// reaches the disk by itself, a run table's header goes with the run's next
// durable point, and removing a work table flushes no folder. Every other
// table's header is on the disk before its name.
TEST_F(TableFlushes, ARunsOwnTablesAreMadeWithoutAFlushEach) {
    std::filesystem::remove(dir / "HIST_TMP.dbf");
    std::filesystem::remove(dir / "RAW_ANSI.dbf");
    const std::uint64_t before = flushes();
    common::tables::CreateRawANSITable(dir);
    common::tables::CreateTempHXTable(dir);
    common::tables::CreateErrorTable(dir);
    EXPECT_EQ(flushes(), before) << "a run's table was flushed when it was made";
    {
        Database db(dir);
        db.exec("INSERT INTO RAW_ANSI (LOOP) VALUES ('ISA')");
        db.dropTable("Errors");
    }
    EXPECT_EQ(flushes(), before) << "a work table's rows or removal were flushed";
    // The run's durable point takes the run table's header with it, and its
    // name in the folder, once.
    dbf::flushWrittenTables();
    EXPECT_EQ(flushes(), before + 2);
    dbf::flushWrittenTables();
    EXPECT_EQ(flushes(), before + 2);
    // A table made at the same path after a work table went is flushed as
    // any other.
    {
        Database db(dir);
        db.dropTable("RAW_ANSI");
    }
    const std::uint64_t made = flushes();
    dbf::Table::create(dir / "RAW_ANSI.dbf", {dbf::FieldDef{"LINE", dbf::FieldType::Character, 20, 0}});
    EXPECT_EQ(flushes(), made + 1);
}

// A run or work table a power cut left without its header (its name on the
// disk, its bytes not) is told apart from a damaged table.
TEST_F(TableFlushes, ATableWhoseMakingNeverReachedTheDiskIsKnown) {
    testsupport::writeBytes(dir / "CUT.dbf", "");
    testsupport::writeBytes(dir / "HALF.dbf", std::string(20, '\x03'));
    EXPECT_TRUE(dbf::cutShortWhenMade(dir / "CUT.dbf"));
    EXPECT_TRUE(dbf::cutShortWhenMade(dir / "HALF.dbf"));
    EXPECT_FALSE(dbf::cutShortWhenMade(dir / "STATUS.dbf"));
    EXPECT_FALSE(dbf::cutShortWhenMade(dir / "NONE.dbf"));
}

}  // namespace
}  // namespace qm::db::testing
