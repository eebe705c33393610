// The practice's claim run held on an AltaPoint 7 server whose sessions end
// under the run (what a server restart does): the hold is found gone where
// the run checks it, taken again, and the user is told so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "batch/practice_run.h"
#include "support/pg_server.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

// Ends every session of this program on the database, as a restart does.
void endSessions(const testsupport::PgDatabase& practice) {
    testsupport::PgDatabase::admin().query(
        {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? AND application_name LIKE ?",
         {practice.name(), "%(program " + std::to_string(::getpid()) + ",%"}});
}

TEST(PracticeHoldAgain, AHoldLostToEndedSessionsIsTakenAgainAndToldOrTheRunIsStopped) {
    for (const bool takenMeanwhile : {false, true}) {
        SCOPED_TRACE(takenMeanwhile ? "another workstation took it meanwhile" : "free meanwhile");
        testsupport::PgDatabase practice{"qm_hold_again"};
        testsupport::TempFolder data{"qm_hold_again"};
        common::SharedValues shared;
        shared.DataFolder = data.path().string();
        shared.IsAltaPoint = true;
        shared.APTableType = "postgres";
        const apdb::ConnectionSettings server = practice.settings();
        shared.PGServer = server.server;
        shared.PGPort = server.port;
        shared.PGLastDatabase = server.database;
        shared.PGUser = server.user;
        shared.PGPassword = server.password;

        const PracticeRunTake take = TakePracticeRun(shared);
        ASSERT_TRUE(take.hold) << take.unavailable;
        std::string again = "not cleared";
        EXPECT_EQ(EnsurePracticeRunHeld(shared, &again), "");
        EXPECT_EQ(again, "");

        endSessions(practice);
        PracticeRunTake other;
        if (takenMeanwhile) {
            other = TakeServerPracticeRun(practice.settings());
            ASSERT_TRUE(other.hold) << other.unavailable;
        }
        const std::string stop = EnsurePracticeRunHeld(shared, &again);
        if (takenMeanwhile) {
            EXPECT_NE(stop.find("could not be taken again"), std::string::npos) << stop;
            EXPECT_NE(stop.find("may have been restarted"), std::string::npos) << stop;
            EXPECT_EQ(again, "");
            continue;
        }
        EXPECT_EQ(stop, "");
        EXPECT_EQ(again.rfind("The connection to the practice database was lost (", 0), 0u) << again;
        EXPECT_NE(again.find("Quillmark connected to it again and holds the practice's claims again"),
                  std::string::npos)
            << again;
        // Held again: another workstation cannot take it, and the next check
        // finds it held and tells nothing.
        EXPECT_FALSE(TakeServerPracticeRun(practice.settings()).hold);
        EXPECT_EQ(EnsurePracticeRunHeld(shared, &again), "");
        EXPECT_EQ(again, "");
    }
}

// The practice's login may not read the server's list of locks (a right an
// office's administrator may keep from every login but their own): the
// check's statement is refused on a session that goes on, so the hold was
// not lost. The run is told what failed, the statement's own reason, never
// that the connection was lost or the server restarted, nor that another
// workstation has the practice; the hold stays this run's, and once the right
// is given back the check finds it held and tells nothing.
TEST(PracticeHoldAgain, ACheckRefusedOnASessionThatGoesOnTellsItsOwnReasonAndKeepsTheHold) {
    testsupport::PgDatabase practice{"qm_hold_refused"};
    testsupport::TempFolder data{"qm_hold_refused"};
    const testsupport::PgLogin rows(practice);
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    shared.IsAltaPoint = true;
    shared.APTableType = "postgres";
    const apdb::ConnectionSettings login = rows.settings();
    shared.PGServer = login.server;
    shared.PGPort = login.port;
    shared.PGLastDatabase = login.database;
    shared.PGUser = login.user;
    shared.PGPassword = login.password;
    {
        const PracticeRunTake take = TakePracticeRun(shared);
        ASSERT_TRUE(take.hold) << take.unavailable;
        std::string again = "not cleared";
        ASSERT_EQ(EnsurePracticeRunHeld(shared, &again), "");

        const auto owner = practice.connect();
        owner->execute({"REVOKE SELECT ON pg_catalog.pg_locks FROM PUBLIC", {}});
        const std::string stop = EnsurePracticeRunHeld(shared, &again);
        EXPECT_EQ(stop.rfind("This run could not check its hold on the practice's claims: ", 0), 0u) << stop;
        EXPECT_NE(stop.find("permission denied for view pg_locks"), std::string::npos) << stop;
        EXPECT_NE(stop.find("The connection to the practice database was not lost."), std::string::npos) << stop;
        for (const char* untrue : {"restarted", "was lost", "has the practice now", "connected to it again"})
            EXPECT_EQ(stop.find(untrue), std::string::npos) << untrue << " in: " << stop;
        EXPECT_EQ(again, "");

        // Still this run's: the owner, who may read the locks, finds this
        // program holding the practice.
        const PracticeRunTake other = TakeServerPracticeRun(practice.settings());
        EXPECT_FALSE(other.hold);
        EXPECT_NE(other.holder.find("(program " + std::to_string(::getpid()) + ","), std::string::npos)
            << other.holder << other.unavailable;

        owner->execute({"GRANT SELECT ON pg_catalog.pg_locks TO PUBLIC", {}});
        EXPECT_EQ(EnsurePracticeRunHeld(shared, &again), "");
        EXPECT_EQ(again, "");
    }
}

}  // namespace
}  // namespace qm::batch
