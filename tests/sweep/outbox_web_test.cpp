// The out-box's web send swept: New File over a claim file for two carriers,
// then the out-box hands Medicare's file to the web upload window, the user
// uploads it through the payer's site (which then has it whole) and marks it
// sent. Beyond the shared rules, what the payer received: each claim once,
// or the user told that a file may have been sent; and every file sent holds
// the drawn names and addresses as their own reading's folds, every required
// element a value. Every mode at its steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/known_faults.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {
namespace {

// The faults the claim run's road shares, and the web send's own.
std::vector<KnownFault> webSendKnownFaults() {
    std::vector<KnownFault> known = knownFaults();
    const std::string road = "out-box send through the web";
    // The first held as it writes a carrier's finished file while another
    // workstation goes the road: that carrier's claims end in no finished
    // file (the claim run's New File; listed over the road, as its steps
    // move).
    // The steps: from the carrier's SEND made to its finished file renamed
    // into place, for each carrier.
    for (const char* rule : {kOneFilePerClaim, kBilledOnce, kTablesWhole})
        for (const std::string carrier : {"MC", "BS"})
            known.push_back(betweenSteps(road, "second", "^create data/carriers/" + carrier + "/SEND$",
                                         "-> data/carriers/" + carrier + "/" + carrier + "[0-9]+\\.F[0-9]+$", rule,
                                         "held as it writes a carrier's finished file, another's run: the claims in "
                                         "no finished file"));
    return known;
}

Road webSend() {
    Road road;
    road.name = "out-box send through the web";
    road.lay = layClaimFileInstallation;
    road.doings = {"start", "new", "send-web"};
    road.finish = {"start", "new", "last", "send-web"};
    road.extraOfRoot = checkSentOfRoot;
    // The road is the claim run's up to its send, which that sweep tries:
    // in CI a few runs per mode, each run of the suite other steps (the
    // offset moves).
    road.stride = 40;
    road.powerStride = road.faultStride = 80;
    road.secondStride = 80;
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send-web"};
    road.modeStride = {{"order", 80}, {"night", 80}, {"stale", 80}, {"second user", 80}, {"second user setgid", 80},
                       {"answers", 80}};
    return road;
}

using WebSendSweep = RoadSweepSuite<webSend, withModesKnownFaults<webSendKnownFaults>>;

TEST_F(WebSendSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(WebSendSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(WebSendSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(WebSendSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(WebSendSweep, AnotherWorkstationsRunBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

TEST_F(WebSendSweep, AnotherWorkstationsRunTheNextMorningBeforeTheKilledOneStartsAgain) { sweep_->sweep("night"); }

TEST_F(WebSendSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(WebSendSweep, ASecondUserOfTheGroupAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user");
}

TEST_F(WebSendSweep, ASecondUserOfASetgidFolderAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user setgid");
}

TEST_F(WebSendSweep, EveryAnswerOfTheStartAndTheRunsThatFollowAtEveryStep) { sweep_->sweep("answers"); }

// An office's environment (as root; see road_sweep.h): both users
// with umask 022 or 077; every program a sandbox's, the restarted one with
// the killed one's process number; two cloned machines of one host name.
TEST_F(WebSendSweep, ASecondUserWithUmask022AtEveryStep) { sweep_->sweep("second user umask 022"); }
TEST_F(WebSendSweep, ASecondUserWithUmask077AtEveryStep) { sweep_->sweep("second user umask 077"); }
TEST_F(WebSendSweep, KilledAfterEveryStepAndStartedAgainWithTheSameProcessNumber) { sweep_->sweep("same pid"); }
TEST_F(WebSendSweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }

}  // namespace
}  // namespace qm::sweep
