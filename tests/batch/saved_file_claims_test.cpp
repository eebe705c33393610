// The claims of a partially edited file are claimed in the practice as it
// is saved (this program's billing-history row under the carrier's batch).
// A saved file that was replaced or is gone gives its claims back when the
// carrier's next file is saved, and the run that finishes a saved claim
// records it under its own batch and lets the saved file's row go.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "batch/finished_claims.h"
#include "common/shared_values.h"
#include "common/tables/history_tables.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace stdfs = std::filesystem;

class SavedFileClaimsTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(data_);
        stdfs::create_directories(alta_);
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", alta_);
        shared_.DataFolder = data_.string();
        shared_.IsAltaPoint = true;
        shared_.APTableType = "ADS_CDX";
        shared_.APDataFolder = alta_.string();
        shared_.APPracticePrefix = "ABC";
        db::Database(alta_).exec("DELETE FROM ABC24");
    }

    // The run's claim table anew, one row a claim: chart number, carrier,
    // batch, excluded, finished file.
    struct Claim {
        const char* chart;
        const char* carrier;
        const char* batch;
        bool excluded;
        const char* finished;
    };
    void runTable(const std::vector<Claim>& claims) {
        if (const auto old = fs::findCaseBlind(data_, "HIST_TMP.dbf"))
            stdfs::remove(*old);
        common::tables::CreateTempHXTable(data_);
        for (const Claim& c : claims)
            db::Database(data_).exec(
                "INSERT INTO HIST_TMP (CHARTNO, CAR_ABBR, BATCH, EXCLUDED, ELEXFXD) VALUES (?, ?, ?, ?, ?)",
                {std::string(c.chart), std::string(c.carrier), std::string(c.batch), std::int64_t{c.excluded},
                 std::string(c.finished)});
    }

    stdfs::path savedFile(const char* name) {
        const stdfs::path file = data_ / name;
        fs::writeFile(file, "ISA~");
        return file;
    }

    // The practice's billing-history rows: invoice and batch.
    std::vector<std::pair<std::int64_t, std::int64_t>> rows() {
        const db::RowSet r = db::Database(alta_).queryAll("SELECT INVOICE, BATCH FROM ABC24 ORDER BY INVOICE, BATCH");
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        for (std::size_t i = 0; i < r.rows.size(); ++i)
            out.emplace_back(std::get<std::int64_t>(r.at(i, "INVOICE")), std::get<std::int64_t>(r.at(i, "BATCH")));
        return out;
    }

    testsupport::TempFolder root_{"qm-saved-claims"};
    stdfs::path data_ = root_.path() / "data";
    stdfs::path alta_ = root_.path() / "alta";
    common::SharedValues shared_;
};

using Rows = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST_F(SavedFileClaimsTest, SavedReplacedAndFinishedClaimsKeepOneRowEach) {
    // MC is saved under batch 7: its excluded claim and BS's claim stay out.
    runTable({{"SMITH01-1001", "MC", " 7", false, ""},
              {"JONES01-1002", "MC", " 7", false, ""},
              {"DOE01-1003", "MC", " 7", true, ""},
              {"KIDD01-1004", "BS", " 6", false, ""}});
    const stdfs::path first = savedFile("MC261215.pef");
    RecordSavedFileClaims(shared_, "MC", 7, first);
    EXPECT_EQ(rows(), (Rows{{1001, 7}, {1002, 7}}));

    // Taken up again (batch 9), its user leaves 1002 out and saves once
    // more over the first file: 1001 moves to batch 9, 1002 is given back.
    runTable({{"SMITH01-1001", "MC", " 9", false, ""}, {"JONES01-1002", "MC", " 9", true, ""}});
    stdfs::remove(first);
    RecordSavedFileClaims(shared_, "MC", 9, savedFile("MC261216.pef"));
    EXPECT_EQ(rows(), (Rows{{1001, 9}}));
    ASSERT_EQ(SavedFileClaims(data_).size(), 1u);

    // Finished under batch 11: one row, the run's own, and the list is gone.
    runTable({{"SMITH01-1001", "MC", " 11", false, "MC261216.F00"}});
    RecordFinishedFileClaims(shared_, "MC261216.F00", 11);
    EXPECT_EQ(rows(), (Rows{{1001, 11}}));
    EXPECT_TRUE(SavedFileClaims(data_).empty());
    EXPECT_FALSE(fs::findCaseBlind(data_, ".APSaved.claims"));
}

// Two practices number their bills alike: a saved file of one practice
// neither takes nor gives back the other practice's claims.
TEST_F(SavedFileClaimsTest, AnotherPracticesSavedClaimsAreLeftAlone) {
    runTable({{"SMITH01-1001", "MC", " 7", false, ""}});
    RecordSavedFileClaims(shared_, "MC", 7, savedFile("MC261215.pef"));
    // The other practice's saved file is gone, and it finishes 1001 itself.
    const std::vector<SavedClaim> mine = SavedFileClaims(data_);
    shared_.APPracticePrefix = "XYZ";
    db::Database(alta_).exec("DELETE FROM XYZ24");
    runTable({{"ZED01-1001", "MC", " 8", false, "MC261215.F01"}});
    RecordFinishedFileClaims(shared_, "MC261215.F01", 8);
    shared_.APPracticePrefix = "ABC";
    EXPECT_EQ(rows(), (Rows{{1001, 7}}));
    EXPECT_EQ(SavedFileClaims(data_).size(), mine.size());
}

}  // namespace
}  // namespace qm::batch
