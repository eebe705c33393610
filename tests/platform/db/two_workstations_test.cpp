// Two workstations on one table: a reader never sees another's statement
// half done, a statement that changes rows reads them under its write lock
// (a read-modify-write loses nothing, rows another deleted meanwhile are
// not "gone"), and the history purge run twice at once deletes what is left.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tables/history_tables.h"
#include "db_fixture.h"
#include "history/history_purge.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::db::testing {
namespace {

constexpr int kRows = 3000;

// A pipe from the other workstation (a child process) to the test.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(::pipe(fds), 0); }
    ~Signal() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(char c) const { [[maybe_unused]] auto n = ::write(fds[1], &c, 1); }
    // The next character sent, or 0 when none came within a minute.
    char receive() const {
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, 60000) != 1 || ::read(fds[0], &c, 1) != 1) return 0;
        return c;
    }
};

// Runs `body` as another workstation: a child process whose exit code is
// what `body` returns. It tells `waiting` 'S' when it starts to wait for a lock.
pid_t otherWorkstation(const Signal* waiting, std::function<int()> body) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (waiting)
        dbf::setLockWaitObserver([waiting](const dbf::LockWait& w) {
            if (w.stage == dbf::LockWait::Stage::Started) waiting->send('S');
        });
    int code = 90;
    try {
        code = body();
    } catch (...) {
        code = 91;
    }
    ::_exit(code);
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TwoWorkstations : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        dbf::Table t = dbf::Table::create(dir / "T.dbf", {N("ID", 6), N("GRP", 3), N("A", 6), C("NAME", 20)});
        for (int i = 0; i < kRows; ++i) t.append({I(i), I(i % 100), I(0), T("OLD")});
    }
    std::int64_t number(const std::string& sql, const Params& p = {}) {
        Database db(dir);
        return std::get<std::int64_t>(db.queryAll(sql, p).rows.at(0).at(0));
    }
};

// A reader half way through its rows while another workstation changes a
// third of them in place: the rest it reads are as they were; the change
// is all there once the read is over.
TEST_F(TwoWorkstations, AReaderSeesAStatementWhollyOrNotAtAll) {
    Signal signal;
    Database db(dir);
    pid_t writer = -1;
    int changedSeen = 0, rowsSeen = 0;
    {
        Rows rows = db.query("SELECT NAME FROM T");
        ASSERT_TRUE(rows.next());
        rowsSeen = 1;
        writer = otherWorkstation(&signal, [&] {
            Database other(dir);
            const auto n = other.exec("UPDATE T SET NAME = 'CHANGED' WHERE ID % 3 = 0");
            signal.send('D');
            return n == kRows / 3 ? 0 : 1;
        });
        ASSERT_GT(writer, 0);
        // It waits for the reader (S), or (wrongly) finishes under it (D).
        const char told = signal.receive();
        EXPECT_EQ(told, 'S');
        while (rows.next()) {
            ++rowsSeen;
            if (rows.text(0) == "CHANGED") ++changedSeen;
        }
    }
    EXPECT_EQ(rowsSeen, kRows);
    EXPECT_EQ(changedSeen, 0);
    EXPECT_EQ(exitCodeOf(writer), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM T WHERE NAME = 'CHANGED'"), kRows / 3);
}

// Another workstation changes the rows while this one's UPDATE waits for
// the lock: the UPDATE reads the values it left, not those from before.
TEST_F(TwoWorkstations, AReadModifyWriteWaitingForTheLockLosesNothing) {
    Signal signal;
    dbf::Table holder = dbf::Table::open(dir / "T.dbf");
    holder.holdWrites();
    const pid_t child = otherWorkstation(&signal, [&] {
        Database other(dir);
        return other.exec("UPDATE T SET A = A + 1 WHERE GRP = ?", {I(7)}) == kRows / 100 ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(signal.receive(), 'S');
    for (int r = 7; r < kRows; r += 100) holder.put(std::uint32_t(r), 2, I(5));
    holder.releaseWrites();
    EXPECT_EQ(exitCodeOf(child), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM T WHERE GRP = 7 AND A = 6"), kRows / 100);
}

TEST_F(TwoWorkstations, TwoReadModifyWritesAtOnceAddUpEveryIncrement) {
    constexpr int kEach = 100;
    const auto increments = [&] {
        Database other(dir);
        for (int i = 0; i < kEach; ++i)
            if (other.exec("UPDATE T SET A = A + 1 WHERE GRP = ?", {I(3)}) != kRows / 100) return 1;
        return 0;
    };
    const pid_t a = otherWorkstation(nullptr, increments);
    const pid_t b = otherWorkstation(nullptr, increments);
    EXPECT_EQ(exitCodeOf(a), 0);
    EXPECT_EQ(exitCodeOf(b), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM T WHERE GRP = 3 AND A = ?", {I(2 * kEach)}), kRows / 100);
}

// The purge of one workstation waits while another deletes some or all of
// the same rows, then deletes what is left.
TEST_F(TwoWorkstations, APurgeBehindAnotherDeletesWhatIsLeft) {
    constexpr int kOld = 20;
    for (const int deletedFirst : {kOld / 2, kOld}) {
        SCOPED_TRACE(deletedFirst);
        const auto folder = dir / std::to_string(deletedFirst);
        std::filesystem::create_directory(folder);
        const auto file = common::tables::CreateHistoryTable(folder);
        {
            dbf::Table t = dbf::Table::open(file);
            const int chart = t.fieldIndex("CHARTNO"), sent = t.fieldIndex("DATE_SENT");
            for (int i = 0; i < 2 * kOld; ++i) {
                std::vector<Value> row(t.fields().size());
                row[std::size_t(chart)] = "C" + std::to_string(i);
                row[std::size_t(sent)] = std::string(i < kOld ? "20080615" : "20100615");
                t.append(row);
            }
        }
        Signal signal;
        dbf::Table holder = dbf::Table::open(file);
        holder.holdWrites();
        const pid_t child = otherWorkstation(&signal, [&] {
            dlg::ScriptedPrompter prompter;
            prompter.reply(dlg::UserReply::Yes).reply(dlg::UserReply::OK);
            history::HistoryFilter filter;
            filter.kind = history::FilterKind::Date;
            filter.dateField = "Date Sent";
            filter.dateSign = "Before";
            filter.dateValue = "1/1/2009";
            const auto purged = history::purgeHistory(folder, filter, prompter);
            if (purged.outcome != history::PurgeOutcome::Done) return 1;
            return 100 + int(purged.deleted);
        });
        ASSERT_GT(child, 0);
        ASSERT_EQ(signal.receive(), 'S');
        for (int r = 0; r < deletedFirst; ++r) holder.setDeleted(std::uint32_t(r), true);
        holder.releaseWrites();
        EXPECT_EQ(exitCodeOf(child), 100 + kOld - deletedFirst) << "1: the purge failed";
        Database db(folder);
        EXPECT_EQ(std::get<std::int64_t>(db.queryAll("SELECT COUNT(*) FROM HISTORY").rows.at(0).at(0)), kOld);
    }
}

}  // namespace
}  // namespace qm::db::testing
