// The out-box's FTP send swept: New File over a claim file for two carriers,
// then Medicare's file goes to the payer's FTP server (the loopback server)
// and is stamped sent once the upload completed. Beyond the shared rules,
// what the payer received: each claim once, or the user told that a file
// may have been sent; and every file sent holds the drawn names and
// addresses as their own reading's folds, every required element a value.
#include <gtest/gtest.h>

#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/line_send_known_faults.h"

namespace qm::sweep {
namespace {

Road ftpSend() {
    Road road;
    road.name = "out-box send over FTP";
    road.lay = layClaimFileInstallation;
    road.doings = {"start", "new", "send-ftp"};
    road.finish = {"start", "new", "last", "send-ftp"};
    road.stride = 13;
    road.secondStride = 29;
    road.powerStride = road.faultStride = 29;
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send-ftp"};
    road.extraOfRoot = checkSentOfRoot;
    return road;
}

std::vector<KnownFault> ftpSendKnownFaults() { return lineSendKnownFaultsOf(ftpSend().name); }

QM_ROAD_SWEEP_SUITE(FtpSendSweep, ftpSend, ftpSendKnownFaults);
TEST_F(FtpSendSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

// An office's environment (as root; see road_sweep.h): both users
// with umask 022 or 077; every program a sandbox's, the restarted one with
// the killed one's process number; two cloned machines of one host name.
TEST_F(FtpSendSweep, ASecondUserWithUmask022AtEveryStep) { sweep_->sweep("second user umask 022"); }
TEST_F(FtpSendSweep, ASecondUserWithUmask077AtEveryStep) { sweep_->sweep("second user umask 077"); }
TEST_F(FtpSendSweep, KilledAfterEveryStepAndStartedAgainWithTheSameProcessNumber) { sweep_->sweep("same pid"); }
TEST_F(FtpSendSweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }

}  // namespace
}  // namespace qm::sweep
