// The out-box's send over the line swept: New File over a claim file for two
// carriers, then the out-box sends Medicare's file over a simulated line
// to a board that keeps every file it received whole, and the
// terminal stamps it sent. The protocol (any the program sends with) and
// what the board does (keeps the file and stays or hangs up, or dies once it
// holds the file whole, before or after it acknowledged the end) are drawn
// from the run's seed. Beyond the shared rules, what the payer received:
// each claim once, or the user told that a file may have been sent; and
// every file sent holds the drawn names and addresses as their own reading's
// folds, every required element a value. Every mode at its steps.
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/download_board.h"
#include "sweep/line_send_known_faults.h"

namespace qm::sweep {
namespace {

std::vector<KnownFault> lineSendKnownFaults() { return lineSendKnownFaultsOf("out-box send over the line"); }

Road lineSend() {
    Road road;
    road.name = "out-box send over the line";
    road.lay = [](const stdfs::path& root) {
        layClaimFileInstallation(root);
        static const bool told = [] {
            board::tellDrawn("out-box send over the line", board::drawnLineSend("send-line").describe());
            return true;
        }();
        (void)told;
    };
    road.doings = {"start", "new", "send-line"};
    road.finish = {"start", "new", "last", "send-line"};
    road.stride = 9;
    road.secondStride = 23;
    road.powerStride = road.faultStride = 23;
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send-line"};
    road.modeStride = {{"order", 40}, {"night", 40}, {"stale", 40}, {"answers", 40}};
    road.extraOfRoot = checkSentOfRoot;
    if (board::drawnLineSend("send-line").board == random_inputs::UploadBoard::DiesUnanswered)
        board::widenStrides(road);
    return road;
}

using LineSendSweep = RoadSweepSuite<lineSend, lineSendKnownFaults>;

TEST_F(LineSendSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(LineSendSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(LineSendSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(LineSendSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(LineSendSweep, AnotherWorkstationsRunBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

TEST_F(LineSendSweep, AnotherWorkstationsRunTheNextMorningBeforeTheKilledOneStartsAgain) { sweep_->sweep("night"); }

TEST_F(LineSendSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(LineSendSweep, EveryAnswerOfTheStartAndTheRunsThatFollowAtEveryStep) { sweep_->sweep("answers"); }

TEST_F(LineSendSweep, ASecondUserOfTheGroupAtEveryStep) { sweep_->sweep("second user"); }

TEST_F(LineSendSweep, ASecondUserOfASetgidFolderAtEveryStep) { sweep_->sweep("second user setgid"); }

// An office's environment (as root; see road_sweep.h): both users
// with umask 022 or 077; every program a sandbox's, the restarted one with
// the killed one's process number; two cloned machines of one host name.
TEST_F(LineSendSweep, ASecondUserWithUmask022AtEveryStep) { sweep_->sweep("second user umask 022"); }
TEST_F(LineSendSweep, ASecondUserWithUmask077AtEveryStep) { sweep_->sweep("second user umask 077"); }
TEST_F(LineSendSweep, KilledAfterEveryStepAndStartedAgainWithTheSameProcessNumber) { sweep_->sweep("same pid"); }
TEST_F(LineSendSweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }

}  // namespace
}  // namespace qm::sweep
