// A finished claim file whose out-box row its run could not write (the list
// in use by another workstation, answered Abort) is listed by the next start,
// from its claims' history rows, and the user is told which; a file sent, or
// no run's of this folder, is left alone, and nothing is listed while another
// workstation's run may still be writing its row.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "batch/claim_run_lock.h"
#include "common/tables/history_tables.h"
#include "common/tables/outbox_table.h"
#include "startup_fixture.h"

namespace qm::shell::testing {
namespace {

class UnlistedFinishedFilesTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        folder_ = installWithOutBox();
        common::tables::CreateHistoryTable(data_);
    }
    // A finished file and its claims' history rows (sent on `sent`, "" for not).
    void finished(const std::string& name, const std::string& batch, std::vector<double> charges,
                  const std::string& sent = "") {
        writeFile(folder_ / name, "ISA*00*          *00*          *ZZ*SUB001~");
        db::Database db(data_);
        for (double charge : charges)
            db.exec("INSERT INTO HISTORY (CHARTNO, LNAME, CHARGE, CARRIER, DATE_CREA, DATE_SENT, BATCH, ELEXFXD) "
                    "VALUES ('C1', 'DOE', ?, 'MEDICARE B', '2026-12-16', ?, ?, ?)",
                    {charge, sent.empty() ? db::Value{} : db::Value{sent}, batch, name});
    }
    void listed(const std::string& name, const std::string& batch) {
        db::Database db(data_);
        db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, CLMCNT, CLMAMT) VALUES (?, 'MC', 'MEDICARE', "
                "?, 'Ready to Send!', 1, 10)",
                {(folder_ / name).string(), batch});
    }
    // STATUS rows as "FILE|ABBR|BATCH|STATUS|CLMCNT|CLMAMT", file names only.
    std::vector<std::string> statusRows() {
        std::vector<std::string> rows;
        db::Database db(data_);
        auto r = db.query("SELECT FILE, ABBR, BATCH, STATUS, CLMCNT, CLMAMT FROM STATUS ORDER BY FILE");
        while (r.next())
            rows.push_back(stdfs::path(r.text(0)).filename().string() + "|" + r.text(1) + "|" + r.text(2) + "|" +
                           r.text(3) + "|" + r.text(4) + "|" + r.text(5));
        return rows;
    }
    stdfs::path folder_;
};

TEST_F(UnlistedFinishedFilesTest, AFinishedFileNoOutBoxRowNamesIsListedFromItsHistoryAndToldOnce) {
    finished("MC261216.F00", "7", {100, 25.5});   // its row never written
    finished("MC261215.F00", "6", {40});          // listed
    listed("MC261215.F00", "6");
    finished("MC261214.F00", "5", {30}, "2026-12-14");  // sent; its row lost
    writeFile(folder_ / "MC261213.F00", "no run's of this folder");  // no history row names it
    writeFile(folder_ / "MC261216.pef", "a working copy");
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(statusRows(), (std::vector<std::string>{"MC261215.F00|MC|6|Ready to Send!|1|10",
                                                      "MC261216.F00|MC|7|Ready to Send!|2|125.5"}));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    const std::string& told = prompter_.calls()[0].text;
    EXPECT_NE(told.find((folder_ / "MC261216.F00").string() + " (carrier MC, batch 7, 2 claims)"), std::string::npos)
        << told;
    EXPECT_NE(told.find("out-box list could not be written"), std::string::npos) << told;
    for (const char* other : {"MC261215", "MC261214", "MC261213", ".pef"})
        EXPECT_EQ(told.find(other), std::string::npos) << other << " in: " << told;

    // Settled once: the next start finds nothing to tell.
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(statusRows().size(), 2u);
    EXPECT_EQ(prompter_.calls().size(), 1u);
}

// Another workstation's run may be between its finished file and the file's
// row: while it holds the data folder's claim run, the start lists nothing,
// and the start after the run lists what is still unlisted.
TEST_F(UnlistedFinishedFilesTest, NothingIsListedWhileAnotherWorkstationsRunGoesOn) {
    finished("MC261216.F01", "8", {12});
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const batch::ClaimRunHold hold = batch::TakeClaimRun(data_);
        const char held = hold.held() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &held, 1);
        char end;
        [[maybe_unused]] const ssize_t r = ::read(release[0], &end, 1);  // until the test lets go
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_TRUE(statusRows().empty());
    EXPECT_TRUE(prompter_.calls().empty());

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ::close(ready[0]);
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(statusRows(), (std::vector<std::string>{"MC261216.F01|MC|8|Ready to Send!|1|12"}));
    EXPECT_EQ(prompter_.calls().size(), 1u);
}

}  // namespace
}  // namespace qm::shell::testing
