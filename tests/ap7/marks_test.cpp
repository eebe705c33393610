// The billing marks of a run on an AltaPoint 7 practice, on a real server.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "batch/finished_claims.h"
#include "batch/practice_run.h"
#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "batch/run_fakes.h"
#include "common/tables/run_tables.h"
#include "platform/apdb/pg_connection.h"
#include "support/pg_server.h"

namespace qm::batch {
namespace {

using dlg::UserReply;
using testing::RunSetup;

class AP7Marks : public ::testing::Test {
protected:
    void SetUp() override {
        common::tables::CreateTempHXTable(run.data);
        run.shared.IsAltaPoint = true;
        run.shared.APTableType = "postgres";
        run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(1));
    }
    void claim(std::int64_t ucn, const std::string& chartNo, const std::string& batch) {
        run.db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, BATCH, EXCLUDED, ELEXFXD) "
                      "VALUES (?, 'MC', 'Medicare', ?, 'DOE', ?, 0, 'MC0042.F01')",
                      {ucn, chartNo, batch});
    }
    void complete() {
        apdb::ConnectionSettings settings = practice.settings();
        settings.lockTimeoutSeconds = 1;
        BatchRunPorts ports = run.ports();
        common::ErrorGuard guard(run.prompter, "tmrGo_Timer");
        RunCompletion(ports, guard, apdb::openConnection(settings)).run();
    }
    std::int64_t count(const std::string& sql, std::int64_t invoice) {
        return std::get<std::int64_t>(watcher->query({sql, {invoice}}).at(0, "n"));
    }
    std::int64_t historyRows(std::int64_t invoice) {
        return count("SELECT count(*) AS n FROM billing_history WHERE invoice = ?", invoice);
    }
    std::int64_t billed(std::int64_t invoice) {
        return count("SELECT count(*) AS n FROM billing WHERE invoice = ? AND ins1_stat = 'S' AND NOT pending",
                     invoice);
    }

    // The shared values name the practice, as a run's do (the run's hold
    // and the connections it opens itself).
    void onPractice() {
        const apdb::ConnectionSettings server = practice.settings();
        run.shared.PGServer = server.server;
        run.shared.PGPort = server.port;
        run.shared.PGLastDatabase = server.database;
        run.shared.PGUser = server.user;
        run.shared.PGPassword = server.password;
    }
    // Ends every session on the practice but the watcher's, as a server
    // restart does.
    void endSessions() {
        const std::int64_t watcherPid =
            std::get<std::int64_t>(watcher->query({"SELECT pg_backend_pid()::bigint AS n", {}}).at(0, "n"));
        testsupport::PgDatabase::admin().query(
            {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? AND pid <> ?",
             {practice.name(), watcherPid}});
    }
    // The run's completion as the batch run makes it: its connection opened
    // again when it is gone.
    void completeWith(APMarkQuestion& question) {
        BatchRunPorts ports{run.shared,     run.store,   run.prompter, run.progress, run.intake,
                            run.validation, run.reports, question,     run.outbox};
        common::ErrorGuard guard(run.prompter, "tmrGo_Timer");
        const apdb::ConnectionSettings settings = practice.settings();
        RunCompletion(ports, guard, apdb::openConnection(settings), [settings] {
            return apdb::openConnection(settings);
        }).run();
    }
    // The boxes the run showed, one text each.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& call : run.prompter.calls())
            out.push_back(call.text);
        return out;
    }

    testsupport::PgDatabase practice{"qm_ap7_marks"};
    std::unique_ptr<apdb::PgConnection> watcher = practice.connect();
    RunSetup run;
};

// An invoice's history row and billing update are one transaction: a mark
// that cannot be made (its invoice in use, Cancel) leaves neither, and the
// next invoice is marked whole.
TEST_F(AP7Marks, AMarkIsMadeWholeOrNotAtAll) {
    claim(1, "GUA001-1001", " 42");
    claim(2, "O'NE01-1005", " 42");
    auto holder = practice.connect();
    holder->execute({"BEGIN", {}});
    holder->execute({"UPDATE billing SET ref_code = 'HELD' WHERE invoice = ?", {std::int64_t{1001}}});
    run.prompter.reply(UserReply::Cancel).reply(UserReply::OK);

    complete();

    ASSERT_EQ(run.prompter.calls().size(), 2u);
    EXPECT_EQ(run.prompter.calls()[0].text.rfind(InvoiceInUseText(), 0), 0u);
    holder->execute({"ROLLBACK", {}});
    EXPECT_EQ(historyRows(1001), 0);
    EXPECT_EQ(billed(1001), 0);
    EXPECT_EQ(historyRows(1005), 1);
    EXPECT_EQ(billed(1005), 1);
}

// A prompter that runs an action as a box shows (before its answer).
class ActingPrompter : public dlg::ScriptedPrompter {
public:
    std::function<void(const std::string&)> onBox;
    UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons, dlg::Icon icon,
                         int defaultButton = 1) override {
        if (onBox)
            onBox(text);
        return ScriptedPrompter::messageBox(text, title, buttons, icon, defaultButton);
    }
};

// While another session holds the bill (a server process that hangs in its
// transaction), the box says what holds it, and no session of another
// database on the server (a copy of the practice, whose tables have the same
// numbers); once the hold goes, Retry marks the invoice, once.
TEST_F(AP7Marks, RetryMarksTheInvoiceOnceTheHoldGoes) {
    claim(1, "GUA001-1001", " 42");
    testsupport::PgDatabase copy{"qm_ap7_marks_copy"};
    auto copyHolder = copy.connect();
    copyHolder->execute({"BEGIN", {}});
    copyHolder->execute({"SELECT invoice FROM billing WHERE invoice = ? FOR UPDATE", {std::int64_t{1001}}});
    auto holder = practice.connect();
    holder->execute({"BEGIN", {}});
    holder->execute({"SELECT invoice FROM billing WHERE invoice = ? FOR UPDATE", {std::int64_t{1001}}});
    const std::int64_t holderPid =
        std::get<std::int64_t>(holder->query({"SELECT pg_backend_pid()::bigint AS n", {}}).at(0, "n"));
    ActingPrompter prompter;
    prompter.onBox = [&](const std::string&) {
        if (holder)
            holder->execute({"ROLLBACK", {}});
        holder.reset();
    };
    prompter.reply(UserReply::Retry);
    apdb::ConnectionSettings settings = practice.settings();
    settings.lockTimeoutSeconds = 1;
    BatchRunPorts ports{run.shared, run.store,    prompter,         run.progress, run.intake,
                        run.validation, run.reports, run.markQuestion, run.outbox};
    common::ErrorGuard guard(prompter, "tmrGo_Timer");
    RunCompletion(ports, guard, apdb::openConnection(settings)).run();

    ASSERT_EQ(prompter.calls().size(), 1u);
    const std::string& box = prompter.calls()[0].text;
    EXPECT_EQ(box.rfind(InvoiceInUseText(), 0), 0u) << box;
    EXPECT_NE(box.find("The practice database shows the bills held by:\r\na program (server process " +
                       std::to_string(holderPid)),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("idle in transaction"), std::string::npos) << box;
    EXPECT_EQ(box.find("server process", box.find("server process") + 1), std::string::npos) << box;
    EXPECT_EQ(historyRows(1001), 1);
    EXPECT_EQ(billed(1001), 1);
}

// Two data folders on one practice sent the same invoices (their batch
// numbers alike or not): each invoice's marks are recorded once per batch
// number, and the second run names every invoice the first had marked.
TEST_F(AP7Marks, ASecondDataFolderOnThePracticeMarksNothingTwiceAndSaysSo) {
    claim(1, "GUA001-1001", " 2");
    claim(2, "O'NE01-1005", " 2");
    complete();
    EXPECT_TRUE(run.prompter.calls().empty()) << run.prompter.calls().front().text;

    RunSetup second;  // another data folder, another workstation
    common::tables::CreateTempHXTable(second.data);
    second.shared.IsAltaPoint = true;
    second.shared.APTableType = "postgres";
    second.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(1));
    const auto claimThere = [&](std::int64_t ucn, const char* chart, const char* batch) {
        second.db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, BATCH, EXCLUDED, ELEXFXD) "
                         "VALUES (?, 'MC', 'Medicare', ?, 'DOE', ?, 0, 'MC0002.F00')",
                         {ucn, std::string(chart), std::string(batch)});
    };
    claimThere(1, "GUA001-1001", " 2");  // the same batch number
    claimThere(2, "O'NE01-1005", " 3");  // another one
    second.prompter.reply(UserReply::OK);
    apdb::ConnectionSettings settings = practice.settings();
    BatchRunPorts ports = second.ports();
    common::ErrorGuard guard(second.prompter, "tmrGo_Timer");
    RunCompletion(ports, guard, apdb::openConnection(settings)).run();

    ASSERT_EQ(second.prompter.calls().size(), 1u);
    EXPECT_EQ(second.prompter.calls()[0].text,
              MarkedElsewhereText("\r\nGUA001-1001 (batch 2, already in batch 2 of another run)"
                                  "\r\nO'NE01-1005 (batch 3, already in batch 2)"));
    EXPECT_EQ(historyRows(1001), 1);
    EXPECT_EQ(historyRows(1005), 2);
    EXPECT_EQ(billed(1001), 1);
}

// A No to the marks question leaves the claims unmarked, not unclaimed: the
// run's key stays in the practice (its billing-history row goes), so another
// data folder's Get Claims asks before it sends them again, and this data
// folder's out-box flags its file once another run has sent and marked them.
TEST_F(AP7Marks, ANoKeepsTheClaimsClaimedAndTheOutboxFlagSeesAnotherRunsMark) {
    run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(kMarkAsk));
    KeepRunPractice(run.data, PracticeKey(run.shared));
    ASSERT_FALSE(RunKey(run.data).empty());
    claim(1, "GUA001-1001", " 42");
    RecordFinishedFileClaims(run.shared, "MC0042.F01", 42, watcher.get());  // as its file was finished
    ASSERT_EQ(historyRows(1001), 1);
    run.prompter.reply(UserReply::No);
    complete();
    EXPECT_EQ(historyRows(1001), 0);
    EXPECT_EQ(billed(1001), 0);
    EXPECT_EQ(count("SELECT count(*) AS n FROM quillmark_claims WHERE invoice = ? AND NOT marked", 1001), 1);
    PracticeClaimKeys keys(*watcher, run.shared);
    bool claimedThere = false;
    for (const ClaimKey& k : keys.of(1001))
        claimedThere = claimedThere || (k.batch == 42 && !k.marked && k.run.rfind(DataFolderKey(run.data), 0) == 0);
    EXPECT_TRUE(claimedThere);

    // Another data folder sends it again (at its user's word) and marks it.
    keys.mark(1001, 7, "0badf00d.0badf00d");
    EXPECT_EQ(ClaimsMarkedElsewhere(run.shared, "42", watcher.get()),
              (std::vector<std::string>{"GUA001-1001 (batch 42)"}));
}

// Under the "never mark" setting a finished file's claims are claimed all
// the same, and the marks step leaves them as a No does: unmarked, their
// billing-history rows gone, the run's keys kept, so that another data
// folder's Get Claims asks before it sends them again and this data folder's
// out-box flags the file once another run has sent and marked them.
TEST_F(AP7Marks, UnderNeverMarkTheClaimsStayClaimedAsAfterANo) {
    run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(kMarkNever));
    KeepRunPractice(run.data, PracticeKey(run.shared));
    run.db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, BATCH, EXCLUDED, ELEXFXD) "
                  "VALUES (1, 'MC', 'Medicare', 'GUA001-1001', 'DOE', ' 42', 0, '')");
    // As the carrier's file is about to take its name.
    EXPECT_TRUE(RunClaimsAreRecorded(run.shared, &run.store));
    if (RunClaimsAreRecorded(run.shared, &run.store))
        RecordCarrierClaims(run.shared, "MC", 42, watcher.get());
    EXPECT_EQ(historyRows(1001), 1);
    run.db().exec("UPDATE HIST_TMP SET ELEXFXD = 'MC0042.F01'");

    complete();
    EXPECT_TRUE(run.prompter.calls().empty()) << run.prompter.calls().front().text;
    EXPECT_EQ(historyRows(1001), 0);
    EXPECT_EQ(billed(1001), 0);
    PracticeClaimKeys keys(*watcher, run.shared);
    bool claimedThere = false;
    for (const ClaimKey& k : keys.of(1001))
        claimedThere = claimedThere || (k.batch == 42 && !k.marked && k.run.rfind(DataFolderKey(run.data), 0) == 0);
    EXPECT_TRUE(claimedThere);
    EXPECT_EQ(UnmarkedClaims(run.data).size(), 1u);

    keys.mark(1001, 7, "0badf00d.0badf00d");  // another data folder sends and marks it
    EXPECT_EQ(ClaimsMarkedElsewhere(run.shared, "42", watcher.get()),
              (std::vector<std::string>{"GUA001-1001 (batch 42)"}));
}

// A question that does something (ends the practice's sessions) before it
// answers.
class ActingQuestion : public APMarkQuestion {
public:
    std::function<void()> before;
    std::string answer = "1";
    std::string ask() override {
        if (before)
            before();
        return answer;
    }
};

bool saysConnectedAgain(const std::string& box) {
    return box.rfind("The connection to the practice database was lost (", 0) == 0 &&
           box.find("Quillmark connected to it again and holds the practice's claims again") != std::string::npos;
}

// The practice's sessions end (a server restart) after the run checked its
// hold at the last carrier, or after the marks checked it: the marks take the
// hold again, open their connection again, tell the user so once, and mark
// the invoice; never the client library's "server closed the connection".
class AP7MarksLostHold : public AP7Marks, public ::testing::WithParamInterface<bool> {};

TEST_P(AP7MarksLostHold, IsTakenAgainTheMarksConnectionOpenedAgainAndTheUserTold) {
    const bool inTheMarks = GetParam();
    onPractice();
    run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(kMarkAsk));
    KeepRunPractice(run.data, PracticeKey(run.shared));
    claim(1, "GUA001-1001", " 42");
    const PracticeRunTake take = TakePracticeRun(run.shared);
    ASSERT_TRUE(take.hold) << take.unavailable;

    ActingQuestion question;
    if (inTheMarks)
        question.before = [&] { endSessions(); };
    else
        endSessions();
    run.prompter.reply(UserReply::OK);
    completeWith(question);

    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? std::string("no box") : shown.back());
    EXPECT_TRUE(saysConnectedAgain(shown[0])) << shown[0];
    EXPECT_EQ(historyRows(1001), 1);
    EXPECT_EQ(billed(1001), 1);
    // The practice is this run's again: no other workstation takes it.
    EXPECT_FALSE(TakeServerPracticeRun(practice.settings()).hold);
}

INSTANTIATE_TEST_SUITE_P(, AP7MarksLostHold, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BetweenTheMarksHoldCheckAndTheMarks" : "BeforeTheMarks");
                         });

// A carrier's claims are claimed in the practice only under the run's hold,
// checked there: lost since the carrier's check (a server restart) and taken
// meanwhile by another workstation, nothing is claimed and the run is
// stopped; lost and free, it is taken again, and the marks tell it once.
TEST_F(AP7Marks, ACarriersClaimsAreClaimedOnlyUnderTheHoldTakenAgain) {
    onPractice();
    KeepRunPractice(run.data, PracticeKey(run.shared));
    run.db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, BATCH, EXCLUDED, ELEXFXD) "
                  "VALUES (1, 'MC', 'Medicare', 'GUA001-1001', 'DOE', ' 42', 0, '')");
    const PracticeRunTake take = TakePracticeRun(run.shared);
    ASSERT_TRUE(take.hold) << take.unavailable;

    endSessions();
    {
        const PracticeRunTake other = TakeServerPracticeRun(practice.settings());  // another workstation
        ASSERT_TRUE(other.hold) << other.unavailable;
        try {
            RecordCarrierClaims(run.shared, "MC", 42);
            ADD_FAILURE() << "the claims were recorded while another workstation had the practice";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("could not be taken again"), std::string::npos) << e.what();
        }
        EXPECT_EQ(historyRows(1001), 0);
    }

    RecordCarrierClaims(run.shared, "MC", 42);  // free again: taken again
    EXPECT_EQ(historyRows(1001), 1);
    EXPECT_FALSE(TakeServerPracticeRun(practice.settings()).hold);
    run.db().exec("UPDATE HIST_TMP SET ELEXFXD = 'MC0042.F01'");  // the file took its name
    run.prompter.reply(UserReply::OK);
    ActingQuestion question;
    completeWith(question);
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? std::string("no box") : shown.back());
    EXPECT_TRUE(saysConnectedAgain(shown[0])) << shown[0];
    EXPECT_EQ(historyRows(1001), 1);
    EXPECT_EQ(billed(1001), 1);
}

}  // namespace
}  // namespace qm::batch
