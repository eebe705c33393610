// A statement that changes a few records of a large table pays for those
// records only: they are written in place (the file stays), and the bytes
// written are in proportion to the change, not to the table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "db_fixture.h"
#include "platform/dbf/file_io.h"

namespace qm::db::testing {
namespace {

constexpr int kRows = 4000;
constexpr int kPerClaim = 20;
constexpr std::size_t kHeader = 32 + 3 * 32 + 1;
constexpr std::size_t kRecord = 1 + 8 + 120 + 1;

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
    {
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
    }  // the table's last handle goes, and the journal kept for its next change
    Strings files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, Strings{"WORK.dbf"});
}

// A claim's rows are found again and again while the table changes under
// every kind of writer: the answers are those of a scan.
TEST_F(FewRecords, ClaimLookupsFollowEveryChange) {
    Database db(dir);
    const auto claimRows = [&](std::int64_t claim) {
        return column(db, "SELECT SEGMENT FROM WORK WHERE CLAIM = ?", {I(claim)});
    };
    const auto scanned = [&](std::int64_t claim) {
        return column(db, "SELECT SEGMENT FROM WORK WHERE CLAIM + 0 = ?", {I(claim)});
    };
    struct Change {
        const char* name;
        std::function<void()> make;
        std::int64_t claim;  // whose rows to look up afterwards
    };
    const std::vector<Change> changes = {
        {"own update of the field", [&] { db.exec("UPDATE WORK SET CLAIM = 3 WHERE CLAIM = 4 AND SEGMENT LIKE '%1'"); }, 3},
        {"own update of another field", [&] { db.exec("UPDATE WORK SET EXCLUDED = 1 WHERE CLAIM = ?", {I(3)}); }, 3},
        {"own delete", [&] { db.exec("DELETE FROM WORK WHERE CLAIM = ? AND SEGMENT LIKE '%2'", {I(3)}); }, 3},
        {"own insert", [&] { db.exec("INSERT INTO WORK (CLAIM, SEGMENT) VALUES (3, 'ADDED')"); }, 3},
        {"another database", [&] { Database(dir).exec("UPDATE WORK SET CLAIM = 3 WHERE CLAIM = 5"); }, 3},
        {"the codec", [&] { dbf::Table::open(dir / "WORK.dbf").put(1, 0, std::int64_t(3)); }, 3},
        {"every row of the field", [&] { db.exec("UPDATE WORK SET CLAIM = CLAIM + 1"); }, 4},
        // "     4.0" in a whole-number field, as another program may store it.
        {"a stored odd value", [&] { testsupport::patchBytes(dir / "WORK.dbf", kHeader + 2 * kRecord + 1, "     4.0"); }, 4},
    };
    // A second field asked for before the first is indexed: both are made
    // by one read and both follow the changes.
    const auto excludedRows = [&] { return column(db, "SELECT SEGMENT FROM WORK WHERE EXCLUDED = ?", {I(1)}); };
    const auto excludedScanned = [&] {
        return column(db, "SELECT SEGMENT FROM WORK WHERE EXCLUDED + 0 = ?", {I(1)});
    };
    EXPECT_EQ(excludedRows(), excludedScanned());
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(claimRows(3), scanned(3));  // the second pass is indexed
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(claimRows(c.claim), scanned(c.claim));
        EXPECT_FALSE(claimRows(c.claim).empty());
        EXPECT_EQ(claimRows(c.claim + 1), scanned(c.claim + 1));
        EXPECT_EQ(excludedRows(), excludedScanned());
    }
}

}  // namespace
}  // namespace qm::db::testing
