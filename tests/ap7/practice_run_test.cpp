#include "batch/practice_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/apdb/pg_connection.h"
#include "support/pg_server.h"

namespace qm::batch {
namespace {

// The practice database's claim run: a second session is told which
// workstation has it. A server process that stops answering while the hold
// is let go holds the program only a few seconds, and the practice is free
// again once it resumes.
TEST(ServerPracticeRun, TheHolderIsNamedAndAStoppedServerNeverHoldsTheProgram) {
    testsupport::PgDatabase practice{"qm_practice_run"};
    PracticeRunTake first = TakeServerPracticeRun(practice.settings());
    ASSERT_TRUE(first.hold) << first.unavailable;

    const PracticeRunTake second = TakeServerPracticeRun(practice.settings());
    EXPECT_FALSE(second.hold);
    EXPECT_NE(second.holder.find("(program " + std::to_string(::getpid()) + ", since "), std::string::npos)
        << second.holder << second.unavailable;

    auto look = practice.connect();
    const db::RowSet rows = look->query(
        {"SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 2", {}});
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
    EXPECT_TRUE(TakeServerPracticeRun(practice.settings()).hold);
}

}  // namespace
}  // namespace qm::batch
