// Stop Checking, Save Edits and Last File swept: New File over a claim file
// for two carriers, the user stopping MC's check after one correction and
// saving the edits (BS is finished), then Last File finishing MC from the
// saved file, and the out-box's send; killed after every step, and held
// after every step while another workstation on the same data folder goes
// the same road.
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/known_faults.h"

namespace qm::sweep {
namespace {

Road stopChecking() {
    Road road;
    road.name = "stop checking and last file";
    road.lay = layClaimFileInstallation;
    road.doings = {"start", "stop", "last", "send"};
    road.finish = {"start", "new", "last", "send"};
    road.stride = 7;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 13;  // a second program waits a few seconds for the held one
    return road;
}

using StopCheckingSweep = RoadSweepSuite<stopChecking, knownFaults>;

TEST_F(StopCheckingSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(StopCheckingSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(StopCheckingSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(StopCheckingSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

}  // namespace
}  // namespace qm::sweep
