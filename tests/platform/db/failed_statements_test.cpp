// A statement whose writes fail half-way leaves its table as it was: the
// caller hears of the failure, the file holds the records it held before and
// no more, no work file is left beside it, and the same statement runs whole
// once the disk writes again.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "db_fixture.h"
#include "platform/dbf/file_io.h"
#include "support/temp_folder.h"

namespace qm::db::testing {
namespace {

constexpr int kRows = 40000;  // as the purge case counts them
constexpr int kNameWidth = 200;  // about 8 MB of records: appends go in more than one block

// Disk writes fail once the budget is spent, until the test ends.
struct FailingDisk {
    explicit FailingDisk(std::uint64_t bytes) { dbf::detail::failWritesAfter(bytes); }
    ~FailingDisk() { dbf::detail::stopFailingWrites(); }
};

struct Case {
    const char* name;
    const char* sql;
    const char* afterwards;  // a count that shows the statement ran whole
    std::int64_t expected;
    std::uint64_t failAfter;  // bytes written before the disk fails; 0: half the table's size
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FailedStatements : public DbTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        DbTest::SetUp();
        makeFile("HISTORY.dbf", {N("N", 8), C("LNAME", kNameWidth), D("DATE_SENT")});
        Database db(dir);
        db.exec("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
                "INSERT INTO HISTORY (N, LNAME, DATE_SENT) SELECT n, 'NAME ' || n, '2026-01-02' FROM c",
                {I(kRows)});
    }
    std::string fileBytes() const { return testsupport::readBytes(dir / "HISTORY.dbf"); }
    // Everything in the folder but the table itself.
    Strings otherFiles() const {
        Strings out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "HISTORY.dbf") out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_P(FailedStatements, LeaveTheTableAsItWas) {
    const Case& c = GetParam();
    const std::string before = fileBytes();
    const std::size_t recordsEnd = before.size() - 1;  // the end-of-file mark follows them
    {
        FailingDisk disk(c.failAfter ? c.failAfter : before.size() / 2);
        Database db(dir);
        EXPECT_THROW(db.exec(c.sql), DbError);
    }
    // Every record byte as it was, and nothing after them. (A disk that fails
    // every write keeps the header's count of a take-back from being
    // written; the file's length then says how many records it holds.)
    const std::string after = fileBytes();
    constexpr std::size_t kAfterCount = 8;  // the header's date and record count come first
    EXPECT_TRUE(after.substr(kAfterCount, recordsEnd - kAfterCount) == before.substr(kAfterCount, recordsEnd - kAfterCount))
        << "the records changed";
    EXPECT_LE(after.size(), before.size());
    EXPECT_EQ(otherFiles(), Strings{});
    Database db(dir);
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM HISTORY"), Strings{std::to_string(kRows)});

    EXPECT_EQ(db.exec(c.sql), c.expected);
    EXPECT_EQ(column(db, c.afterwards), Strings{std::to_string(c.expected)});
}

INSTANTIATE_TEST_SUITE_P(
    HalfWritten, FailedStatements,
    ::testing::Values(
        // Deletion flags and changed fields fail after some thousand records.
        Case{"Purge", "DELETE FROM HISTORY WHERE N % 2 = 0", "SELECT 40000 - COUNT(*) FROM HISTORY", kRows / 2,
             10000},
        Case{"Stamp", "UPDATE HISTORY SET DATE_SENT = '2026-03-04', LNAME = LNAME || ' SENT' WHERE N > 100",
             "SELECT COUNT(*) FROM HISTORY WHERE DATE_SENT = '2026-03-04' AND LNAME LIKE '% SENT'", kRows - 100,
             1000000},
        // The first block of appended records is written, the second fails.
        Case{"Append", "INSERT INTO HISTORY (N, LNAME) SELECT N + 1000000, LNAME FROM HISTORY",
             "SELECT COUNT(*) FROM HISTORY WHERE N > 1000000", kRows, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::db::testing
