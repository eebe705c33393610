// What the table layer flushes to the disk, and when: a one-record change of
// an ordinary table at once, with what it may count on before it; a run
// table's one-record changes (a claim excluded) at the run's next durable
// point; appends before a table that stands for them goes.
#include "db_fixture.h"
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

}  // namespace
}  // namespace qm::db::testing
