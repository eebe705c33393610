// The claim run swept: New File over a claim file for two carriers (checked
// with a correction and an exclusion, each carrier finished, the history
// appended, the out-box stored) and the out-box's send with its sent stamp;
// killed after every step, and held after every step while another
// workstation on the same data folder goes the same road.
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "sweep/known_faults.h"

namespace qm::sweep {
namespace {

Road claimRun() {
    Road road;
    road.name = "claim run";
    road.lay = [](const stdfs::path& root) {
        const stdfs::path data = root / "data";
        stdfs::create_directories(data);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
        nameDataFolder(root / "registry", data);
        fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837", data / "input/mc/MCELEX.UNC",
                     true);
    };
    road.doings = {"start", "new", "send"};
    road.finish = {"start", "new", "last", "send"};
    road.stride = 6;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 11;  // a second program waits a few seconds for the held one
    return road;
}

using ClaimRunSweep = RoadSweepSuite<claimRun, knownFaults>;

TEST_F(ClaimRunSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(ClaimRunSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(ClaimRunSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(ClaimRunSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

}  // namespace
}  // namespace qm::sweep
