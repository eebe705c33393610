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
#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "common/shared_values.h"
#include "platform/apdb/dbf_connection.h"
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
    void runTable(const std::vector<Claim>& claims) { runTable(data_, claims); }
    void runTable(const stdfs::path& data, const std::vector<Claim>& claims) {
        if (const auto old = fs::findCaseBlind(data, "HIST_TMP.dbf"))
            stdfs::remove(*old);
        common::tables::CreateTempHXTable(data);
        for (const Claim& c : claims)
            db::Database(data).exec(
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

// A carrier's claims are claimed before its finished file takes its name:
// a run killed between the two leaves claims every other run sees (not
// marked yet), and the next start lets go of those whose file never took
// its name while it marks the finished ones.
TEST_F(SavedFileClaimsTest, ClaimsAreRecordedBeforeTheFileTakesItsNameAndLetGoWhenItNeverDid) {
    KeepRunPractice(data_, PracticeKey(shared_));
    runTable({{"SMITH01-1001", "MC", " 1", false, "MC261215.F00"},
              {"JONES01-1002", "BS", " 2", false, ""},
              {"DOE01-1003", "BS", " 2", true, ""}});
    RecordFinishedFileClaims(shared_, "MC261215.F00", 1);
    RecordCarrierClaims(shared_, "BS", 2);  // killed before BS's file took its name
    EXPECT_EQ(rows(), (Rows{{1001, 1}, {1002, 2}}));
    apdb::DbfConnection connection(alta_);
    PracticeClaimKeys keys(connection, shared_);
    const std::vector<ClaimKey> seen = keys.of(1002);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].marked);
    EXPECT_EQ(seen[0].run, RunKey(data_));

    KeepRunMarksAnswer(data_, true);
    const auto marked = SettleLeftOverMarks(shared_, nullptr, nullptr);
    EXPECT_EQ(marked, (RecordedClaims{{1001, 1}}));
    EXPECT_EQ(rows(), (Rows{{1001, 1}}));
    EXPECT_TRUE(keys.of(1002).empty());
}

// Killed as its first file was about to take its name: no claim went out,
// so no question is put, and the recorded claims are let go all the same.
TEST_F(SavedFileClaimsTest, ClaimsOfARunKilledBeforeItsFirstFileTookItsNameAreLetGoWithoutAQuestion) {
    KeepRunPractice(data_, PracticeKey(shared_));
    runTable({{"JONES01-1002", "BS", " 2", false, ""}});
    RecordCarrierClaims(shared_, "BS", 2);
    EXPECT_EQ(rows(), (Rows{{1002, 2}}));
    EXPECT_TRUE(SettleLeftOverMarks(shared_, nullptr, nullptr).empty());
    EXPECT_EQ(rows(), Rows{});
}

// Two data folders on one practice number their batches alike: A finishes
// a file of batch 1 with invoice 1001 and is interrupted; the night passes;
// B sends 1001 in its own batch 1. Each run's claim is known by its key:
// A's file is flagged in the out-box (B claimed 1001 since), and A's
// take-back leaves B's billing-history row, which goes with B's own.
TEST_F(SavedFileClaimsTest, TwoDataFoldersWithEqualBatchNumbersKeepTheirOwnClaims) {
    KeepRunPractice(data_, PracticeKey(shared_));
    runTable({{"SMITH01-1001", "MC", " 1", false, "MC261215.F00"}});
    RecordFinishedFileClaims(shared_, "MC261215.F00", 1);
    EXPECT_TRUE(ClaimsMarkedElsewhere(shared_, "1").empty());
    // The night.
    db::Database(alta_).exec("UPDATE ABC24 SET DATE = '2026-12-14'");
    db::Database(alta_).exec("UPDATE ABCQC SET CLAIMED = '2026-12-14'");

    const stdfs::path other = root_.path() / "other";
    stdfs::create_directories(other);
    common::SharedValues b;
    b.DataFolder = other.string();
    b.IsAltaPoint = true;
    b.APTableType = shared_.APTableType;
    b.APDataFolder = shared_.APDataFolder;
    b.APPracticePrefix = shared_.APPracticePrefix;
    KeepRunPractice(other, PracticeKey(b));
    runTable(other, {{"SMITH01-1001", "MC", " 1", false, "MC261216.F00"}});
    RecordFinishedFileClaims(b, "MC261216.F00", 1);
    EXPECT_EQ(rows(), (Rows{{1001, 1}}));
    EXPECT_EQ(ClaimsMarkedElsewhere(shared_, "1"), (std::vector<std::string>{"SMITH01-1001 (batch 1)"}));
    EXPECT_TRUE(ClaimsMarkedElsewhere(b, "1").empty());  // A claimed it before B

    // A's user refuses the marks at the next start: the row goes (B's
    // marks write it again), A's and B's keys keep the claim claimed.
    KeepRunMarksAnswer(data_, false);
    SettleLeftOverMarks(shared_, nullptr, nullptr);
    EXPECT_EQ(rows(), Rows{});
    KeepRunMarksAnswer(other, false);
    SettleLeftOverMarks(b, nullptr, nullptr);
    EXPECT_EQ(rows(), Rows{});
}

// A practice file of an earlier build holds the practice alone: its run has
// no key, and its rows are read as before (by invoice and batch).
TEST_F(SavedFileClaimsTest, AnEarlierBuildsRunTableHasNoKeyAndItsRowsGoAsBefore) {
    ASSERT_TRUE(fs::writeFile(data_ / ".HIST_TMP.practice", PracticeKey(shared_) + "\r\n"));
    EXPECT_EQ(RunPractice(data_), PracticeKey(shared_));
    EXPECT_EQ(RunKey(data_), "");
    runTable({{"SMITH01-1001", "MC", " 3", false, "MC261215.F00"}});
    RecordFinishedFileClaims(shared_, "MC261215.F00", 3);
    EXPECT_EQ(rows(), (Rows{{1001, 3}}));
    KeepRunMarksAnswer(data_, false);
    SettleLeftOverMarks(shared_, nullptr, nullptr);
    EXPECT_EQ(rows(), Rows{});
    // A new table gets a key of the data folder.
    KeepRunPractice(data_, PracticeKey(shared_));
    EXPECT_EQ(RunKey(data_).rfind(DataFolderKey(data_) + ".", 0), 0u);
}

// A copy of a data folder (or one restored from a backup) keeps the key
// file of the folder it was copied from: it gets a key of its own, so that
// the two never take each other's runs for their own; the folder itself,
// renamed, keeps its key, and an earlier build's key file stays the folder's.
TEST(DataFolderKeys, ACopiedDataFolderGetsAKeyOfItsOwn) {
    testsupport::TempFolder tmp("qm-folder-key");
    const stdfs::path a = tmp.path() / "a", copy = tmp.path() / "copy", moved = tmp.path() / "moved";
    stdfs::create_directories(a);
    const std::string key = DataFolderKey(a);
    EXPECT_EQ(DataFolderKey(a), key);
    stdfs::copy(a, copy, stdfs::copy_options::recursive);
    const std::string copied = DataFolderKey(copy);
    EXPECT_NE(copied, key);
    EXPECT_EQ(DataFolderKey(copy), copied);
    EXPECT_EQ(DataFolderKey(a), key);
    stdfs::rename(a, moved);
    EXPECT_EQ(DataFolderKey(moved), key);

    const stdfs::path earlier = tmp.path() / "earlier";
    stdfs::create_directories(earlier);
    ASSERT_TRUE(fs::writeFile(earlier / ".APFolder.key", "0123abcd\r\n"));
    EXPECT_EQ(DataFolderKey(earlier), "0123abcd");
    EXPECT_EQ(DataFolderKey(earlier), "0123abcd");
}

// A list of the run's claims that is there and cannot be read (here a folder
// in its place) is no empty list: the run's own rows would be taken for
// another run's and written again, and the take-backs written over. Each
// read fails naming the list, and the take-backs are kept as they are.
TEST(RunClaimLists, AListThatCannotBeReadIsNeverTakenForEmpty) {
    testsupport::TempFolder tmp("qm-run-lists");
    const stdfs::path good = tmp.path() / "good", bad = tmp.path() / "bad";
    stdfs::create_directories(good);
    ASSERT_TRUE(fs::writeFile(good / ".HIST_TMP.recorded", "1002\t7\r\n"));
    ASSERT_TRUE(KeepPendingTakeBacks(good, "practice", "run", {{1004, 7}}));
    EXPECT_EQ(RunRecordedClaims(good), (RecordedClaims{{1002, 7}}));
    EXPECT_EQ(PendingTakeBacks(good).size(), 1u);
    EXPECT_TRUE(SavedFileClaims(good).empty());  // not there: none

    for (const char* name : {".HIST_TMP.recorded", ".APSaved.claims", "APTakeBacks.txt"})
        stdfs::create_directories(bad / name);
    const auto failsNaming = [](const auto& read, const char* name) {
        try {
            read();
            ADD_FAILURE() << name << " read as a list";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    };
    failsNaming([&] { RunRecordedClaims(bad); }, ".HIST_TMP.recorded");
    failsNaming([&] { SavedFileClaims(bad); }, ".APSaved.claims");
    failsNaming([&] { PendingTakeBacks(bad); }, "APTakeBacks.txt");
    std::string error;
    EXPECT_FALSE(KeepPendingTakeBacks(bad, "practice", "run", {{1004, 7}}, &error));
    EXPECT_NE(error.find("APTakeBacks.txt"), std::string::npos) << error;
    EXPECT_TRUE(stdfs::is_directory(bad / "APTakeBacks.txt"));
}

}  // namespace
}  // namespace qm::batch
