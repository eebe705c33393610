// Start-up settles a run's claim table left by a run that did not end: the
// claims that went out in a finished file reach the history.
#include <gtest/gtest.h>

#include "batch/claim_run_lock.h"
#include "batch/finished_claims.h"
#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "common/tables/history_tables.h"
#include "common/tables/outbox_table.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "shell/startup_fixture.h"
#include "support/forked_child.h"
#include "support/altapoint5_marks_tables.h"

namespace qm::shell::testing {
namespace {

TEST_F(StartupTest, ALeftOverRunTablesFinishedClaimsReachTheHistory) {
    install();
    common::tables::CreateTempHXTable(data_);
    {
        db::Database db(data_);
        const char* insert = "INSERT INTO HIST_TMP (UCN, CHARTNO, ELEXFXD, EXCLUDED) VALUES (?, ?, ?, ?)";
        db.exec(insert, {std::int64_t{1}, std::string("SENT1"), std::string("MC241212.F00"), false});
        db.exec(insert, {std::int64_t{2}, std::string("UNSENT2"), db::Value{}, false});
        db.exec(insert, {std::int64_t{3}, std::string("EXCL3"), std::string("MC241212.F00"), true});
    }
    prompter_.reply(dlg::UserReply::OK);

    EXPECT_EQ(run(), StartupEnd::Finished);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    const std::string& told = prompter_.calls()[0].text;
    EXPECT_NE(told.find("These finished claim files were kept"), std::string::npos) << told;
    EXPECT_NE(told.find("MC241212.F00"), std::string::npos) << told;
    EXPECT_NE(told.find("1 claim was in no finished file"), std::string::npos) << told;

    db::Database db(data_);
    EXPECT_FALSE(db.tableExists("HIST_TMP"));
    const db::RowSet history = db.queryAll("SELECT CHARTNO, ELEXFXD FROM HISTORY");
    ASSERT_EQ(history.rows.size(), 1u);
    EXPECT_EQ(history.at(0, "CHARTNO"), db::Value{std::string("SENT1")});
    EXPECT_EQ(history.at(0, "ELEXFXD"), db::Value{std::string("MC241212.F00")});
}

// A claim file of two carriers killed before either was finished: its
// working copy, in the first carrier's folder, holds the claims of both.
// The start's box names each carrier with its claims and says that the one
// claim file holds them all; a carrier the list does not know is named by
// its claims' payer.
TEST_F(StartupTest, TheBoxAfterAKilledRunNamesEveryCarrierWhoseClaimsWait) {
    const stdfs::path mc = installWithOutBox();
    {
        db::Database db(data_);
        db.exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME, CAR_PATH) VALUES (?, ?, ?)",
                {std::string("BS"), std::string("Blue Shield"), (data_ / "carriers" / "BS").string() + "/"});
    }
    stdfs::create_directories(data_ / "carriers" / "BS");
    writeFile(mc / "MC261217.pef", "the claim file of both carriers");
    common::tables::CreateTempHXTable(data_);
    {
        db::Database db(data_);
        const char* insert = "INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, EXCLUDED) VALUES (?, ?, ?, ?, ?)";
        int ucn = 0;
        for (const char* abbr : {"MC", "MC", "MC", "BS", "BS", "ZZ"})
            db.exec(insert, {std::int64_t{++ucn}, std::string(abbr),
                             std::string(std::string(abbr) == "ZZ" ? "ACME HEALTH PLAN" : "PAYER"),
                             "CHART" + std::to_string(ucn), false});
    }
    for (int i = 0; i < 4; ++i) prompter_.reply(dlg::UserReply::OK);

    EXPECT_EQ(run(), StartupEnd::Finished);
    std::string told;
    for (const auto& call : prompter_.calls())
        if (call.text.find("in no finished file") != std::string::npos) told = call.text;
    EXPECT_NE(told.find("6 claims were in no finished file: 1 of ACME HEALTH PLAN, 2 of Blue Shield and 3 of MEDICARE."),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("a claim file holds the claims of all its carriers"), std::string::npos) << told;
    EXPECT_NE(told.find((mc / "MC261217.pef").string()), std::string::npos) << told;
}

// Claims of one carrier: the box names it.
TEST_F(StartupTest, TheBoxAfterAKilledRunNamesTheOneCarrierWhoseClaimsWait) {
    const stdfs::path mc = installWithOutBox();
    writeFile(mc / "MC261217.pef", "the claim file");
    common::tables::CreateTempHXTable(data_);
    {
        db::Database db(data_);
        for (std::int64_t ucn : {1, 2})
            db.exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CHARTNO, EXCLUDED) VALUES (?, ?, ?, ?)",
                    {ucn, std::string("MC"), "CHART" + std::to_string(ucn), false});
    }
    prompter_.reply(dlg::UserReply::OK);

    EXPECT_EQ(run(), StartupEnd::Finished);
    ASSERT_FALSE(prompter_.calls().empty());
    const std::string& told = prompter_.calls()[0].text;
    EXPECT_NE(told.find("2 claims were in no finished file, all of MEDICARE. They were taken up again and wait in "
                        "these claim files; choose Last File"),
              std::string::npos)
        << told;
}

// The run table of a claim run another workstation is making is that run's:
// a start meanwhile leaves it, and the history, as they are.
TEST_F(StartupTest, TheRunTableOfARunGoingOnElsewhereIsLeftToIt) {
    install();
    common::tables::CreateTempHXTable(data_);
    db::Database(data_).exec("INSERT INTO HIST_TMP (UCN, CHARTNO, ELEXFXD, EXCLUDED) VALUES (?, ?, ?, ?)",
                             {std::int64_t{1}, std::string("SENT1"), std::string("MC241212.F00"), false});
    testsupport::ForkedChild otherRun([&](const testsupport::ForkedChild::Line& line) {
        const batch::ClaimRunHold hold = batch::TakeClaimRun(data_);
        line.tell(hold.held() ? 'y' : 'n');
        line.hear();  // held until killed
    });
    ASSERT_EQ(otherRun.hear(), 'y');

    EXPECT_EQ(run(), StartupEnd::Finished);

    db::Database db(data_);
    EXPECT_TRUE(db.tableExists("HIST_TMP"));
    EXPECT_FALSE(db.tableExists("HISTORY"));
    EXPECT_EQ(db.queryAll("SELECT CHARTNO FROM HIST_TMP").rows.size(), 1u);
}

// A send whose marks a killed program had still to make: the start-up makes
// them (the history's sent date, the out-box row's) and names the file in
// its one box; with none waiting it says nothing.
TEST_F(StartupTest, SentMarksStillWaitingAreMadeAndTold) {
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "a mark waits" : "none waits");
        TearDown();
        SetUp();
        install();
        common::tables::OutBoxCreateStatusTable(data_);
        common::tables::CreateHistoryTable(data_);
        {
            db::Database db(data_);
            db.exec("INSERT INTO STATUS (FILE, ABBR, STATUS) VALUES (?, ?, ?)",
                    {(data_ / "MC261215.F00").string(), std::string("MC"), std::string("Ready to Send!")});
            db.exec("INSERT INTO HISTORY (CHARTNO, ELEXFXD) VALUES (?, ?)",
                    {std::string("CH1"), std::string("MC261215.F00")});
        }
        if (waiting) {
            ASSERT_TRUE(fs::writeFile(data_ / ".SentMarks.pending", "MC\tMC261215.F00\t12/15/2026 8:00:00 AM\t2026-12-15\n"));
        }
        if (waiting) prompter_.reply(dlg::UserReply::OK);
        const std::size_t before = prompter_.calls().size();  // the fixture's prompter lives on

        EXPECT_EQ(run(), StartupEnd::Finished);

        ASSERT_EQ(prompter_.calls().size() - before, waiting ? 1u : 0u);
        db::Database db(data_);
        const db::RowSet status = db.queryAll("SELECT STATUS, SENT FROM STATUS");
        const db::RowSet history = db.queryAll("SELECT DATE_SENT FROM HISTORY");
        if (!waiting) {
            EXPECT_EQ(status.at(0, "SENT"), db::Value{});
            continue;
        }
        const std::string& told = prompter_.calls().back().text;
        EXPECT_NE(told.find("marked sent"), std::string::npos) << told;
        EXPECT_NE(told.find("MC261215.F00"), std::string::npos) << told;
        EXPECT_EQ(status.at(0, "STATUS"), db::Value{std::string("SENT 12/15/2026 8:00:00 AM")});
        EXPECT_NE(history.at(0, "DATE_SENT"), db::Value{});
        EXPECT_FALSE(stdfs::exists(data_ / ".SentMarks.pending"));
    }
}

// An AltaPoint 5 run killed at its marks question left its table and the
// billing-history rows it recorded as its files were finished: the start
// puts the question, naming the interrupted run's file, and marks the claims
// on Yes or takes the rows back on No (the claims then listed as gone out
// unmarked).
TEST_F(StartupTest, ALeftOverAltaPointRunsMarksAreAskedAtTheStart) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        TearDown();
        SetUp();
        install();
        const stdfs::path alta = root_ / "alta";
        stdfs::create_directories(alta);
        db::Database ap(alta);
        testsupport::makeAltaPoint5MarksTables(ap);
        ap.exec("INSERT INTO PR11 VALUES (5678, 'Y', 'Y', 1, 1, 1, 1, NULL, 'P')");
        setText(kPmsValue, "AltaPoint");
        setText(kFormPathValue, alta.string());
        setText(kTableTypeValue, "ADS_CDX");

        common::SharedValues left;
        left.IsAltaPoint = true;
        left.DataFolder = data_.string();
        left.APDataFolder = alta.string();
        left.APTableType = "ADS_CDX";
        left.APPracticePrefix = "PR";
        common::tables::CreateTempHXTable(data_);
        batch::KeepRunPractice(data_, batch::PracticeKey(left));
        db::Database(data_).exec(
            "INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, ELEXFXD, EXCLUDED) VALUES (1, 'ACC-5678', ' 42', 'F1', 0)");
        batch::RecordFinishedFileClaims(left, "F1", 42);
        ASSERT_EQ(ap.queryAll("SELECT INVOICE FROM PR24").rows.size(), 1u);
        prompter_.reply(yes ? dlg::UserReply::Yes : dlg::UserReply::No);
        prompter_.reply(dlg::UserReply::OK);  // what was settled
        const std::size_t before = prompter_.calls().size();

        EXPECT_EQ(run(), StartupEnd::Finished);

        ASSERT_EQ(prompter_.calls().size() - before, 2u);
        EXPECT_EQ(prompter_.calls()[before].title, batch::kAPMarkCaption);
        // The question says the run was interrupted and names its file and claims.
        const std::string& asked = prompter_.calls()[before].text;
        EXPECT_NE(asked.find("was interrupted"), std::string::npos) << asked;
        EXPECT_NE(asked.find("F1 (batch 42): ACC-5678"), std::string::npos) << asked;
        EXPECT_NE(asked.find(batch::kAPMarkText), std::string::npos) << asked;
        const std::string& told = prompter_.calls()[before + 1].text;
        EXPECT_EQ(told.find("marked billed in AltaPoint") != std::string::npos, yes) << told;
        const db::RowSet bill = ap.queryAll("SELECT PENDING FROM PR11");
        EXPECT_EQ(bill.at(0, "PENDING"), db::Value{std::string(yes ? "N" : "Y")});
        EXPECT_EQ(ap.queryAll("SELECT INVOICE FROM PR24").rows.size(), yes ? 1u : 0u);
        // Refused, the claim that went out is listed: Get Claims asks before
        // it sends it again.
        EXPECT_EQ(batch::UnmarkedClaims(data_).size(), yes ? 0u : 1u);
        EXPECT_FALSE(db::Database(data_).tableExists("HIST_TMP"));
    }
}

}  // namespace
}  // namespace qm::shell::testing
