// The out-box's send over the line swept: New File over a claim file for two
// carriers, then the out-box sends Medicare's file over a simulated line
// (ZModem to a board that keeps every file it received whole) and the
// terminal stamps it sent. Beyond the shared rules, what the payer received:
// each claim once, or the user told that a file may have been sent. Killed
// after every step, and held after every step while another workstation on
// the same data folder goes the same road.
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {
namespace {

std::vector<KnownFault> lineSendKnownFaults() {
    return {// Another workstation sending while the first's run finishes its
            // carriers and sends: the first sends the file again (seen at
            // 169, 192 and 215; no longer at 89, 100 or 104 since a list read
            // before a send no longer takes it back; the steps between untried).
            {"out-box send over the line", "second", 1, 1000, kPayerReceivedOnce,
             "another workstation's send while the first finishes its carriers and sends: sent twice"}};
}

Road lineSend() {
    Road road;
    road.name = "out-box send over the line";
    road.lay = layClaimFileInstallation;
    road.doings = {"start", "new", "send-line"};
    road.finish = {"start", "new", "last", "send-line"};
    road.stride = 9;
    road.secondStride = 23;
    road.extraOfRoot = checkPayerReceivedOnceOfRoot;
    return road;
}

using LineSendSweep = RoadSweepSuite<lineSend, withModesKnownFaults<lineSendKnownFaults>>;

TEST_F(LineSendSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(LineSendSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

}  // namespace
}  // namespace qm::sweep
