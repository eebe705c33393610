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

}  // namespace
}  // namespace qm::batch
