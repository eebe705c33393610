// A statement that changes a few records of a large table pays for those
// records only: they are written in place (the file stays), and the bytes
// written are in proportion to the change, not to the table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "db_fixture.h"
#include "platform/dbf/file_io.h"

namespace qm::db::testing {
namespace {

constexpr int kRows = 4000;
constexpr int kPerClaim = 20;

struct WriteBudget {
    explicit WriteBudget(std::uint64_t bytes) { dbf::detail::failWritesAfter(bytes); }
    ~WriteBudget() { dbf::detail::stopFailingWrites(); }
};

class FewRecords : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        makeFile("WORK.dbf", {N("CLAIM", 8), C("SEGMENT", 120), N("EXCLUDED", 1)});
        Database db(dir);
        db.exec("WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < ?) "
                "INSERT INTO WORK (CLAIM, SEGMENT) SELECT n / ?, 'SEGMENT ' || n FROM c",
                {I(kRows), I(kPerClaim)});
    }
    ino_t inode() const {
        struct stat st {};
        ::stat((dir / "WORK.dbf").c_str(), &st);
        return st.st_ino;
    }
};

TEST_F(FewRecords, AreWrittenInPlaceWithBytesInProportionToTheChange) {
    const ino_t before = inode();
    const auto size = std::filesystem::file_size(dir / "WORK.dbf");
    Database db(dir);
    {
        // Less than a tenth of the table may be written.
        WriteBudget budget(size / 10);
        EXPECT_EQ(db.exec("UPDATE WORK SET EXCLUDED = 1 WHERE CLAIM = ?", {I(7)}), kPerClaim);
        EXPECT_EQ(db.exec("DELETE FROM WORK WHERE CLAIM = ?", {I(9)}), kPerClaim);
    }
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM WORK WHERE EXCLUDED = 1"), Strings{std::to_string(kPerClaim)});
    EXPECT_EQ(column(db, "SELECT MIN(CLAIM) || '-' || MAX(CLAIM) FROM WORK WHERE EXCLUDED = 1"), Strings{"7-7"});
    EXPECT_EQ(column(db, "SELECT COUNT(*) FROM WORK"), Strings{std::to_string(kRows - kPerClaim)});
    Strings files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, Strings{"WORK.dbf"});
}

}  // namespace
}  // namespace qm::db::testing
