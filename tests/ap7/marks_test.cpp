// The billing marks of a run on an AltaPoint 7 practice, on a real server.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "batch/finished_claims.h"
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

}  // namespace
}  // namespace qm::batch
