// The claim run swept: New File over a claim file for two carriers (checked
// with a correction and an exclusion, each carrier finished, the history
// appended, the out-box stored) and the out-box's send with its sent stamp;
// killed after every step, and held after every step while another
// workstation on the same data folder goes the same road. Then the other
// modes: killed, with another workstation's whole run before the restart
// (that day, or the next morning); another workstation's New File window
// opened before every step and run after the road; the second workstation
// another user of the data folder's group; every question of the restart
// and the runs that follow answered each way it offers.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/named_steps.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/known_faults.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {
namespace {

Road claimRun() {
    Road road;
    road.name = "claim run";
    road.lay = layClaimFileInstallation;
    road.doings = {"start", "new", "send"};
    road.finish = {"start", "new", "last", "send"};
    road.stride = 6;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 11;  // a second program waits a few seconds for the held one
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send"};
    road.modeStride = {{"order", 17}, {"night", 17}, {"stale", 17}, {"second user", 19}, {"second user setgid", 19},
                       {"answers", 23}};
    return road;
}

using ClaimRunSweep = RoadSweepSuite<claimRun, withModesKnownFaults<knownFaults>>;

TEST_F(ClaimRunSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(ClaimRunSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(ClaimRunSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(ClaimRunSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(ClaimRunSweep, AnotherWorkstationsRunBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

TEST_F(ClaimRunSweep, AnotherWorkstationsRunTheNextMorningBeforeTheKilledOneStartsAgain) { sweep_->sweep("night"); }

TEST_F(ClaimRunSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(ClaimRunSweep, ASecondUserOfTheGroupAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user");
}

TEST_F(ClaimRunSweep, ASecondUserOfASetgidFolderAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user setgid");
}

TEST_F(ClaimRunSweep, EveryAnswerOfTheStartAndTheRunsThatFollowAtEveryStep) { sweep_->sweep("answers"); }

// A call that fails while a claim file is loaded, checked or finished, the
// user answering Abort: the run records nothing of the claims that went into
// no finished file (no history row, no out-box row, no file half made), and
// Last File takes them up again, each into one file.
TEST_F(ClaimRunSweep, ACallFailingWhileAClaimFileIsLoadedOrFinishedLeavesItsClaimsForLastFile) {
    const NamedStep cases[] = {
        {"the claims' first row in the run table", stepOf(*sweep_, "write data/HIST_TMP.dbf")},
        {"the carrier's file written", stepOf(*sweep_, "write data/carriers/MC/SEND")},
        {"the finished file's folder flushed after it took its name",
         stepOf(*sweep_, "fsync data/carriers/MC", ".F0")},
        {"the finished file's claims stamped", stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt")},
        // The first rows stamped before the failure: the carrier is not made.
        {"the finished file's second row stamped",
         stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt", 2)},
        {"the finished file's last row stamped",
         stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt", 3)},
        {"the second carrier's claims stamped",
         stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/2.txt")},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::faultAt, cases);
}

// The same failed stamps of the first finished file answered Retry (the
// stamp is written once, the file goes as the clean run's) and Ignore (the
// file is not sent with a part of its claims unrecorded: its claims wait for
// Last File).
TEST(ClaimRunFailedStampAnswers, RetryOrIgnoreLeavesEachClaimInOneFileAndOneHistoryRow) {
    for (const char* reply : {"Retry", "Ignore"}) {
        SCOPED_TRACE(reply);
        Road road = claimRun();
        road.doings.insert(road.doings.begin(), std::string("answer=") + reply + ":Error | Error");
        RoadSweep sweep(road, withModesKnownFaults<knownFaults>());
        sweep.countSteps();
        for (int nth = 1; nth <= 3; ++nth) {
            const int k = stepOf(sweep, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt", nth);
            ASSERT_GT(k, 0) << "no such step in the clean run";
            const Findings f = sweep.faultAt(k);
            EXPECT_TRUE(f.empty()) << "k=" << k << "\n" << f.text();
        }
    }
}

// A power cut while the carriers are finished, after the claims of one were
// excluded: the settling stamps only claims that went into the carrier's
// file (an exclusion made before is on the disk with the list that names the
// file), and a finished file whose working copy is gone is found by its
// claims' stamps. Each claim is in one file and one history row, and each
// file in the out-box.
TEST_F(ClaimRunSweep, APowerCutWhileTheCarriersAreFinishedKeepsEachClaimOnceAndEachFileInTheOutBox) {
    const NamedStep cases[] = {
        {"the first carrier's file in place", stepOf(*sweep_, "fsync data/carriers/MC", ".F00")},
        {"its claims stamped", stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt")},
        {"its out-box row written", stepOf(*sweep_, "write data/STATUS.dbf", "create data/ClaimFiles/1.txt")},
        {"the second carrier's file in place", stepOf(*sweep_, "fsync data/carriers/BS", ".F00")},
        {"the working copy removed", stepOf(*sweep_, "fsync data/carriers/MC", "unlink data/carriers/MC/MC")},
        {"the working copy's list removed", stepOf(*sweep_, "fsync data/carriers/MC", "unlink data/carriers/MC/MC", 2)},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::powerAt, cases);
}

}  // namespace
}  // namespace qm::sweep
