// The out-box's send over the line swept in the other protocols a carrier
// can choose: New File over a claim file for two carriers, then the out-box
// sends Medicare's file over a simulated line in XModem (checksum, CRC or
// 1K blocks), YModem (or YModem-G) or Kermit, the variant and what the
// board does (keeps the file and stays or hangs up, or dies once it holds
// the file whole, before or after it acknowledged the end) drawn from the
// run's seed, and the terminal stamps it sent. Beyond the shared rules, what the payer received: each
// claim once, or the user told that a file may have been sent; and every file
// sent holds the drawn names and addresses as their own reading's folds,
// every required element a value.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/download_board.h"
#include "sweep/line_send_known_faults.h"
#include "support/sweep/road_suite.h"

namespace qm::sweep {
namespace {

Road lineSendIn(const std::string& protocol) {
    const std::string doing = "send-line-" + protocol;
    Road road;
    road.name = "out-box send over the line in " + protocol;
    road.lay = [doing, name = road.name](const stdfs::path& root) {
        layClaimFileInstallation(root);
        static std::set<std::string> told;
        if (told.insert(doing).second) board::tellDrawn(name, board::drawnLineSend(doing).describe());
    };
    road.doings = {"start", "new", doing};
    road.finish = {"start", "new", "last", doing};
    road.stride = 13;
    road.secondStride = 29;
    road.powerStride = road.faultStride = 29;
    // Another workstation's New File window, opened before each step and run
    // after the road, then its send.
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", doing};
    road.extraOfRoot = checkSentOfRoot;
    if (board::drawnLineSend(doing).board == random_inputs::UploadBoard::DiesUnanswered) board::widenStrides(road);
    return road;
}

Road xmodemSend() { return lineSendIn("xmodem"); }
Road ymodemSend() { return lineSendIn("ymodem"); }
Road kermitSend() { return lineSendIn("kermit"); }
std::vector<KnownFault> xmodemKnownFaults() { return lineSendKnownFaultsOf(xmodemSend().name); }
std::vector<KnownFault> ymodemKnownFaults() { return lineSendKnownFaultsOf(ymodemSend().name); }
std::vector<KnownFault> kermitKnownFaults() { return lineSendKnownFaultsOf(kermitSend().name); }

QM_ROAD_SWEEP_SUITE(XModemSendSweep, xmodemSend, xmodemKnownFaults);
QM_ROAD_SWEEP_SUITE(YModemSendSweep, ymodemSend, ymodemKnownFaults);
QM_ROAD_SWEEP_SUITE(KermitSendSweep, kermitSend, kermitKnownFaults);
TEST_F(XModemSendSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }
TEST_F(YModemSendSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }
TEST_F(KermitSendSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }
// Two cloned workstations (one host name and machine id, each its own
// boot), run as root (see road_sweep.h).
TEST_F(XModemSendSweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }
TEST_F(YModemSendSweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }
TEST_F(KermitSendSweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }

}  // namespace
}  // namespace qm::sweep
