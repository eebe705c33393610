/*
 * Checks the PostgreSQL connection against a live server: placeholder numbering, connection
 * errors, text conversion, typed results, statement preparation and time limits. Tests that need
 * the server take a PgDatabase, open a connection from its settings (or a changed copy) and send
 * commands whose question marks are matched by position to a list of values. The session tests
 * find the serving process through pg_backend_pid() and then end or suspend it from outside, so
 * they depend on the pid being read first. One connection object is used before and after each
 * loss, because reconnecting is its own work and not the caller's.
 */
#include "platform/apdb/pg_connection.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "platform/db/db_error.h"
#include "support/pg_server.h"

namespace qm::apdb {
namespace {

using testsupport::PgDatabase;

// std::get throws when the value is null or of another type, so a wrongly typed column fails the
// test here instead of comparing equal to some converted text.
const std::string& text(const db::Value& v) { return std::get<std::string>(v); }

// A loopback port nobody listens on.
int closedPort() {
    // The socket is bound but never put into listening, so once it is closed a connection attempt
    // to its port is refused at once instead of waiting for an answer.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, which lets the system pick a free one; getsockname then reads back
    // which port that was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The address holds the port in network byte order, while the settings take it as an ordinary
    // number.
    return ntohs(address.sin_port);
}

TEST(PgPlaceholders, QuestionMarksOutsideQuotesAreNumbered) {
    // Numbers are given only to the marks that are replaced: the quoted literal and the quoted
    // name keep theirs, so the fourth mark in the text becomes $2.
    EXPECT_EQ(numberedPlaceholders("SELECT ? , '?', \"a?\" , ?"), "SELECT $1 , '?', \"a?\" , $2");
    // A doubled apostrophe does not end the literal. Were it taken as the end, the mark after it
    // would become $1 and the real placeholder $2.
    EXPECT_EQ(numberedPlaceholders("WHERE a = 'it''s ?' AND b = ?"), "WHERE a = 'it''s ?' AND b = $1");
    EXPECT_EQ(numberedPlaceholders("no marks"), "no marks");
}

TEST(PgConnect, FailuresGiveTheClientLibrarysReasonAndNeverThePassword) {
    PgDatabase practice;
    struct Case {
        const char* what;
        ConnectionSettings settings;
        const char* reason;
    };
    // Each case copies working settings and spoils a single field, so the reason in the message
    // can only come from that field.
    ConnectionSettings noServer = practice.settings();
    noServer.port = closedPort();
    ConnectionSettings wrongPassword = practice.settings();
    wrongPassword.password = "not-the-Secret-7";
    ConnectionSettings noDatabase = practice.settings();
    noDatabase.database = "no_such_practice";
    for (const Case& c : {Case{"no server", noServer, "refused"},
                          Case{"wrong password", wrongPassword, "password authentication failed"},
                          Case{"no database", noDatabase, "does not exist"}}) {
        try {
            openConnection(c.settings);
            // Reached only when the connection opens after all. It records the failure without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what;
        } catch (const ApdbError& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.kind(), ErrorKind::Failed) << c.what;
            EXPECT_EQ(e.number(), kServerErrorNumber) << c.what;
            EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
            // An empty password would be found at position 0 and fail this check, so the settings
            // under test need a real one.
            EXPECT_EQ(message.find(c.settings.password), std::string::npos) << c.what;
        }
    }
}

TEST(PgQuery, BoundTextsKeepApostrophesAndWindows1252Letters) {
    PgDatabase practice;
    auto connection = openConnection(practice.settings());
    EXPECT_EQ(connection->dialect(), Dialect::PostgreSql);

    // Stored as the server's UTF-8, read and written as Windows-1252 bytes.
    auto rows = connection->query({"SELECT fullname FROM patient WHERE code = ?", {std::string("MUL001")}});
    ASSERT_EQ(rows.rows.size(), 1u);
    // Each accented letter is one byte here, where UTF-8 would use two. The column is asked for in
    // capitals although the server names it in lower case, so the lookup must ignore case.
    EXPECT_EQ(text(rows.at(0, "FULLNAME")), "M\xfcller, Jos\xe9");

    const std::string chart = "O'NE01";
    rows = connection->query({"SELECT count(*) AS n FROM billing WHERE patient = ?", {chart}});
    // The apostrophe in the chart number travels as data and needs no doubling by the caller;
    // count(*) comes back as a 64-bit integer.
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "n")), 1);

    // A bound value cannot change what the statement does.
    connection->execute({"UPDATE patient SET middle = ? WHERE code = ?",
                         {std::string("Z\xe9"), std::string("SMI001' OR '1'='1")}});
    // The whole bound text was compared with the code column, so no patient matched. Had it become
    // part of the SQL, the OR would have been true for every row and this count would not be zero.
    EXPECT_EQ(connection->query({"SELECT code FROM patient WHERE middle = ?", {std::string("Z\xe9")}}).rows.size(),
              0u);
    connection->execute({"UPDATE patient SET middle = ? WHERE code = ?", {std::string("Z\xe9"), chart}});
    // The quoted mark is returned as text and takes no value, so the single bound value belongs to
    // the last mark.
    rows = connection->query({"SELECT code, '?' AS mark FROM patient WHERE middle = ?", {std::string("Z\xe9")}});
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(text(rows.at(0, "code")), chart);
    EXPECT_EQ(text(rows.at(0, "mark")), "?");
}

// The server ended the session (restarted, or the link dropped): the
// statement that finds it gone fails with the reason, and the next one (a
// Retry) connects again.
TEST(PgQuery, AStatementAfterALostSessionConnectsAgain) {
    PgDatabase practice;
    auto connection = openConnection(practice.settings());
    const auto pid = std::get<std::int64_t>(connection->query({"SELECT pg_backend_pid() AS pid", {}}).at(0, "pid"));
    // A separate admin connection ends the session, so the connection under test learns of it only
    // when it next uses the link.
    PgDatabase::admin().execute({"SELECT pg_terminate_backend(?)", {pid}});
    // The failed statement is not repeated silently; the caller hears of it and decides whether to
    // send it again.
    EXPECT_THROW(connection->query({"SELECT 1 AS one", {}}), ApdbError);
    const auto rows = connection->query({"SELECT code FROM patient WHERE code = ?", {std::string("MUL001")}});
    EXPECT_EQ(rows.rows.size(), 1u);
}

// Latin letters Windows-1252 cannot hold read as their base letter; any
// other character it cannot hold reads as '?' and its row is told.
TEST(PgQuery, TextOutsideWindows1252IsFoldedOrToldByItsRow) {
    PgDatabase practice;
    auto connection = openConnection(practice.settings());
    // The characters are built with chr() from their code points, because most of them have no
    // Windows-1252 byte that this source could send as a bound text.
    const auto rows = connection->query(
        {"SELECT x FROM (VALUES (1, 'Smith'), (2, 'Dvo' || chr(345) || chr(225) || 'k'), (3, ?), "
         "(4, 'Smi' || chr(357) || 'h ' || chr(321) || 'ukasz'), (5, chr(937) || 'mega')) AS t(n, x) ORDER BY n",
         {std::string("\x80 M\xfcller")}});
    // Only the r with a caron (345) is folded; the accented a (225) exists in Windows-1252 and
    // keeps its accent as byte E1.
    EXPECT_EQ(text(rows.at(1, "x")), "Dvor\xe1k");
    EXPECT_EQ(text(rows.at(2, "x")), "\x80 M\xfcller");  // the euro sign both ways
    EXPECT_EQ(text(rows.at(3, "x")), "Smith Lukasz");
    EXPECT_EQ(text(rows.at(4, "x")), "?mega");
    // Rows are counted from zero, so 4 is the fifth value, the one with the Greek letter. Rows 1
    // and 3 were only folded and are not listed.
    EXPECT_EQ(connection->rowsWithUnreadableText(), std::vector<std::size_t>{4});
}

TEST(PgQuery, ValuesComeBackTypedAndNullApartFromEmptyText) {
    PgDatabase practice;
    auto connection = openConnection(practice.settings());
    // The casts tell the server the type of a parameter that stands alone in the select list.
    // Values follow the order of the marks, so the four bound columns take the first four and 1002
    // selects the invoice.
    const auto rows = connection->query(
        {"SELECT invoice, charges, ins1_resub, ins1_paid, date, ins1_date, ins1_stat, ref_code, '' AS blank, "
         "?::integer AS bound_number, ?::boolean AS bound_flag, ?::float8 AS bound_real, ? AS bound_null "
         "FROM billing WHERE invoice = ?",
         {std::int64_t{42}, true, 2.5, std::monostate{}, std::int64_t{1002}}});
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "invoice")), 1002);
    EXPECT_DOUBLE_EQ(std::get<double>(rows.at(0, "charges")), 80.0);
    EXPECT_EQ(std::get<bool>(rows.at(0, "ins1_resub")), true);
    EXPECT_EQ(std::get<bool>(rows.at(0, "ins1_paid")), false);
    // Dates arrive as text in year-month-day order, not as a type of their own.
    EXPECT_EQ(text(rows.at(0, "date")), "2026-10-15");
    EXPECT_EQ(text(rows.at(0, "ins1_date")), "2026-10-20");
    EXPECT_EQ(text(rows.at(0, "ins1_stat")), "S");
    // A null column and an empty text must stay different: ref_code is null here, while blank
    // below is a text of length zero.
    EXPECT_TRUE(dbf::isNull(rows.at(0, "ref_code")));
    EXPECT_EQ(text(rows.at(0, "blank")), "");
    EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "bound_number")), 42);
    EXPECT_EQ(std::get<bool>(rows.at(0, "bound_flag")), true);
    EXPECT_DOUBLE_EQ(std::get<double>(rows.at(0, "bound_real")), 2.5);
    EXPECT_TRUE(dbf::isNull(rows.at(0, "bound_null")));
    // Asking for a column the result lacks raises the general database error, not ApdbError, since
    // no statement failed.
    try {
        rows.at(0, "no_such_column");
        ADD_FAILURE();
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.kind(), db::ErrorKind::ColumnMissing);
        EXPECT_EQ(e.number(), 3265);
    }
}

TEST(PgQuery, EachTextIsPreparedOnceAndAFailedStatementLeavesTheConnectionUsable) {
    PgDatabase practice;
    auto connection = openConnection(practice.settings());
    const std::string byInvoice = "SELECT charges FROM billing WHERE invoice = ?";
    // Three runs with different values share one text and so count as a single prepared statement
    // below.
    for (std::int64_t invoice : {1001, 1002, 1003})
        EXPECT_EQ(connection->query({byInvoice, {invoice}}).rows.size(), 1u);
    // This fails while being prepared, whereas the update after it prepares well and fails only
    // when its value is applied.
    EXPECT_THROW(connection->query({"SELECT no_such_column FROM billing", {}}), ApdbError);
    EXPECT_THROW(connection->execute({"UPDATE patient SET fullname = ? WHERE code = 'SMI001'",
                                      {std::string(61, 'X')}}),  // wider than the column
                 ApdbError);
    // The view lists the statements of the asking session only, so the count must go through this
    // same connection, and it includes itself.
    const auto prepared = connection->query({"SELECT count(*) AS n FROM pg_prepared_statements", {}});
    // byInvoice, the update (prepared, its value refused) and this one; the
    // statement the server could not prepare is not kept.
    EXPECT_EQ(std::get<std::int64_t>(prepared.at(0, "n")), 3);
    EXPECT_EQ(text(connection->query({"SELECT fullname FROM patient WHERE code = 'SMI001'", {}}).at(0, "fullname")),
              "Smith, Anna");  // nothing written
    connection->close();
    // A deliberate close is final: unlike a lost session, it does not make the next statement
    // connect again.
    EXPECT_THROW(connection->query({byInvoice, {std::int64_t{1001}}}), ApdbError);
}

// The server process serving the connection is suspended: the statement
// fails after about the answer limit instead of holding the program, and the
// next statement (a Retry) connects again once the server is back.
TEST(PgTimeOuts, ASuspendedServerEndsTheWaitWithAnError) {
    PgDatabase practice;
    ConnectionSettings quick = practice.settings();
    quick.lockTimeoutSeconds = 2;  // PG_TIMEOUT
    quick.statementTimeoutSeconds = 4;
    auto connection = openConnection(quick);
    const auto pid =
        static_cast<pid_t>(std::get<std::int64_t>(connection->query({"SELECT pg_backend_pid() AS pid", {}}).at(0, "pid")));
    // Wakes the process on every way out, including the skip and a failed assertion. It is
    // declared after the connection and so destroyed before it, which means the session is never
    // closed against a stopped process.
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    if (::kill(pid, SIGSTOP) != 0)
        GTEST_SKIP() << "the server process cannot be suspended from here";
    // The query runs on its own thread so that the test can limit the wait. Until the result is
    // fetched, only that thread uses the connection.
    auto answer = std::async(std::launch::async, [&]() -> std::string {
        try {
            connection->query({"SELECT code FROM patient WHERE code = ?", {std::string("MUL001")}});
            return "answered";
        } catch (const ApdbError& e) {
            return e.what();
        }
    });
    // A generous limit: the wait itself ends a few seconds after the server's own.
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ::kill(pid, SIGCONT);
        ADD_FAILURE() << "the statement was still waiting for the suspended server";
        // The task refers to the local connection, so it must finish before the function returns;
        // the process was resumed first to let it do so.
        answer.wait();
        return;
    }
    const std::string reason = answer.get();
    // The limit named is longer than the 4-second statement timeout, which a suspended process
    // cannot enforce itself.
    EXPECT_NE(reason.find("did not answer within 7 seconds"), std::string::npos) << reason;
    ::kill(pid, SIGCONT);
    const auto rows = connection->query({"SELECT code FROM patient WHERE code = ?", {std::string("MUL001")}});
    EXPECT_EQ(rows.rows.size(), 1u);
    // A different pid proves that a new session answered, not the old one after waking.
    EXPECT_NE(std::get<std::int64_t>(connection->query({"SELECT pg_backend_pid() AS pid", {}}).at(0, "pid")), pid);
}

// A statement given up at the answer limit while the server's process is
// suspended never runs when the process resumes: the next statement ends the
// abandoned session on the server first.
TEST(PgTimeOuts, AStatementGivenUpNeverRunsWhenTheServerResumes) {
    PgDatabase practice;
    ConnectionSettings quick = practice.settings();
    // Sets the answer limit directly, so the given-up statement ends after about two seconds.
    quick.answerTimeoutSeconds = 2;
    auto connection = openConnection(quick);
    const auto pid =
        static_cast<pid_t>(std::get<std::int64_t>(connection->query({"SELECT pg_backend_pid() AS pid", {}}).at(0, "pid")));
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};
    // The statement is prepared already (an earlier invoice's mark).
    const std::string markText = "UPDATE billing SET ins1_stat = 'X' WHERE invoice = ?";
    // Running it once for another invoice leaves only the execution to be sent for 1001, the part
    // that would change the row if the process took it up on waking.
    connection->execute({markText, {std::int64_t{1002}}});
    if (::kill(pid, SIGSTOP) != 0)
        GTEST_SKIP() << "the server process cannot be suspended from here";
    EXPECT_THROW(connection->execute({markText, {std::int64_t{1001}}}), ApdbError);
    // The next statement (a Retry, a take-back) connects again.
    const Command stat{"SELECT ins1_stat FROM billing WHERE invoice = ?", {std::int64_t{1001}}};
    // Read through a new session while the old process is still stopped; this alone cannot show
    // that the update will not come later.
    EXPECT_NE(text(connection->query(stat).at(0, "ins1_stat")), "X");
    ::kill(pid, SIGCONT);
    // The resumed process ends without running the statement it held.
    auto watcher = practice.connect();
    // The steady clock is not moved by changes to the system time, so the limit stays a true 60
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The watcher is a third session, so polling does not touch the connection under test. A count
    // of zero means the old process is gone.
    while (std::get<std::int64_t>(watcher->query({"SELECT count(*) AS n FROM pg_stat_activity WHERE pid = ?",
                                                  {std::int64_t{pid}}})
                                      .at(0, "n")) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the abandoned session is still there";
        // Pauses a tenth of a second on the server between polls.
        watcher->query({"SELECT pg_sleep(0.1)", {}});
    }
    // Repeated now that the old process has ended, when nothing is left that could still write the
    // mark.
    EXPECT_NE(text(connection->query(stat).at(0, "ins1_stat")), "X");
}

TEST(PgTimeOuts, ALongStatementFailsAndALockedRowIsRecordInUse) {
    PgDatabase practice;
    ConnectionSettings quick = practice.settings();
    // One second is well below the five-second sleep, so the server itself cancels the statement
    // and its own wording reaches the message.
    quick.statementTimeoutSeconds = 1;
    auto connection = openConnection(quick);
    try {
        connection->query({"SELECT pg_sleep(5)", {}});
        ADD_FAILURE();
    } catch (const ApdbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Failed);
        EXPECT_NE(std::string(e.what()).find("statement timeout"), std::string::npos) << e.what();
    }

    ConnectionSettings waiting = practice.settings();
    // The statement limit is kept far above the lock limit, so the wait for the row ends as a lock
    // timeout, which is reported as a different kind of error.
    waiting.statementTimeoutSeconds = 30;
    waiting.lockTimeoutSeconds = 1;
    connection = openConnection(waiting);
    auto holder = practice.connect();
    // The open transaction keeps the row locked after the update, until COMMIT.
    holder->execute({"BEGIN", {}});
    holder->execute({"UPDATE billing SET ins1_stat = 'S' WHERE invoice = ?", {std::int64_t{1001}}});
    const Command mark{"UPDATE billing SET ins1_date = CURRENT_DATE WHERE invoice = ?", {std::int64_t{1001}}};
    try {
        connection->execute(mark);
        ADD_FAILURE();
    } catch (const ApdbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RecordInUse);
        EXPECT_EQ(e.number(), kRecordInUseNumber);
    }
    holder->execute({"COMMIT", {}});
    connection->execute(mark);  // the retry goes through once the row is free
    const auto rows = connection->query({"SELECT ins1_stat, ins1_date FROM billing WHERE invoice = 1001", {}});
    // The two sessions changed different columns, so both changes must be present: the holder's
    // status and the retried date.
    EXPECT_EQ(text(rows.at(0, "ins1_stat")), "S");
    EXPECT_FALSE(dbf::isNull(rows.at(0, "ins1_date")));
}

}  // namespace
}  // namespace qm::apdb
