#include "batch/practice_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/apdb/pg_connection.h"
#include "support/forked_child.h"
#include "support/pg_server.h"

namespace qm::batch {
namespace {

// The practice database's claim run: a second session is told which
// workstation has it (never one that holds another practice database's run
// on the same server). A server process that stops answering while the hold
// is let go holds the program only a few seconds, and the practice is free
// again once it resumes.
TEST(ServerPracticeRun, TheHolderIsNamedAndAStoppedServerNeverHoldsTheProgram) {
    testsupport::PgDatabase practice{"qm_practice_run"}, otherPractice{"qm_practice_other"};
    const PracticeRunTake elsewhere = TakeServerPracticeRun(otherPractice.settings());
    ASSERT_TRUE(elsewhere.hold) << elsewhere.unavailable;
    PracticeRunTake first = TakeServerPracticeRun(practice.settings());
    ASSERT_TRUE(first.hold) << first.unavailable;

    const PracticeRunTake second = TakeServerPracticeRun(practice.settings());
    EXPECT_FALSE(second.hold);
    EXPECT_NE(second.holder.find("(program " + std::to_string(::getpid()) + ", since "), std::string::npos)
        << second.holder << second.unavailable;

    auto look = practice.connect();
    const db::RowSet rows = look->query(
        {"SELECT l.pid FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' AND "
         "l.granted AND l.objsubid = 2 AND l.database = (SELECT oid FROM pg_database WHERE datname = "
         "current_database()) AND a.application_name LIKE ?",
         {"%(program " + std::to_string(::getpid()) + ",%"}});
    ASSERT_EQ(rows.rows.size(), 1u);
    const auto pid = static_cast<pid_t>(std::get<std::int64_t>(rows.rows[0][0]));
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    if (::kill(pid, SIGSTOP) != 0)
        GTEST_SKIP() << "the server's processes belong to another user";
    first.hold.reset();  // returns at the hold's answer limit
    ::kill(pid, SIGCONT);
    // Free once the resumed server process has ended its session (each take
    // waits a few seconds for it; a starved machine may need more than one).
    bool taken = false;
    for (int tries = 0; tries < 10 && !taken; ++tries)
        taken = static_cast<bool>(TakeServerPracticeRun(practice.settings()).hold);
    EXPECT_TRUE(taken);
}

// A program that held the practice has ended while the server process of
// its hold's session is stopped: the session, and so the hold, outlives the
// program. Another program is told the holder has ended (not that it is
// getting claims), and takes the practice once the server process resumes
// and closes the session.
TEST(ServerPracticeRun, AHolderThatEndedWhileItsServerProcessWasStoppedIsCalledEnded) {
    testsupport::PgDatabase practice{"qm_practice_ended"};
    testsupport::ForkedChild holder([&](const testsupport::ForkedChild::Line& line) {
        const PracticeRunTake take = TakeServerPracticeRun(practice.settings());
        line.tell(take.hold ? 'h' : 'x');
        line.hear();
    });
    ASSERT_EQ(holder.hear(), 'h');
    // While the holder runs, it is named as the one getting claims.
    const PracticeRunTake running = TakeServerPracticeRun(practice.settings());
    ASSERT_FALSE(running.hold);
    EXPECT_FALSE(running.holderEnded) << running.holder;
    EXPECT_EQ(PracticeRunTakenText(running), PracticeRunTakenText(running.holder));

    auto look = practice.connect();
    const db::RowSet rows = look->query(
        {"SELECT l.pid FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' AND "
         "l.granted AND l.objsubid = 2 AND l.database = (SELECT oid FROM pg_database WHERE datname = "
         "current_database()) AND a.application_name LIKE ?",
         {"%(program " + std::to_string(holder.pid()) + ",%"}});
    ASSERT_EQ(rows.rows.size(), 1u);
    const auto pid = static_cast<pid_t>(std::get<std::int64_t>(rows.rows[0][0]));
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    if (::kill(pid, SIGSTOP) != 0)
        GTEST_SKIP() << "the server's processes belong to another user";
    holder.kill();

    const PracticeRunTake ended = TakeServerPracticeRun(practice.settings());
    EXPECT_FALSE(ended.hold);
    EXPECT_TRUE(ended.holderEnded) << ended.holder;
    EXPECT_NE(ended.holder.find("(program " + std::to_string(holder.pid()) + ", since "), std::string::npos)
        << ended.holder;
    const std::string text = PracticeRunTakenText(ended);
    EXPECT_NE(text.find("a program that has already ended"), std::string::npos) << text;
    EXPECT_EQ(text.find("are being got or checked"), std::string::npos) << text;

    ::kill(pid, SIGCONT);
    bool taken = false;
    for (int tries = 0; tries < 10 && !taken; ++tries)
        taken = static_cast<bool>(TakeServerPracticeRun(practice.settings()).hold);
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace qm::batch
