// Stop Checking with a refused carrier swept: New File over a claim file for
// two carriers whose Blue Shield subscriber's last name holds a character a
// claim file cannot carry; the user stops MC's check after one correction
// and saves the edits, and Blue Shield's file is refused at the finishing
// (Abort). Then Last File finishes MC from the saved file, and the out-box's
// send; killed after every step, and held after every step while another
// workstation on the same data folder goes the same road; and another
// workstation's New File window opened before every step and run after it.
#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/stop_refused_known_faults.h"

namespace qm::sweep {
namespace {

Road stopWithRefusal() {
    Road road;
    road.name = "stop checking with a refused carrier";
    road.lay = [](const stdfs::path& root) {
        const stdfs::path data = root / "data";
        stdfs::create_directories(data);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
        nameDataFolder(root / "registry", data);
        std::string text =
            fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837").value_or("");
        const std::string name = "NM1*IL*1*PUBLIC";
        const std::size_t at = text.find(name);
        if (at != std::string::npos) text.insert(at + name.size(), "\x80");
        fs::writeFile(data / "input/mc/MCELEX.UNC", text);
    };
    road.doings = {"start", "stop", "last", "send"};
    road.finish = {"start", "new", "last", "send"};
    road.stride = 7;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 23;  // a second program waits a few seconds for the held one
    // Another workstation's New File window, opened before each step and run
    // after the road: the claim file it listed has gone into the first's run.
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send"};
    road.modeStride = {{"stale", 37}};
    road.extraOfRoot = takenFileTold;
    return road;
}

using StopWithRefusalSweep = RoadSweepSuite<stopWithRefusal, stopRefusedKnownFaults>;

TEST_F(StopWithRefusalSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(StopWithRefusalSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(StopWithRefusalSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(StopWithRefusalSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(StopWithRefusalSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(StopWithRefusalSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(StopWithRefusalSweep);

}  // namespace
}  // namespace qm::sweep
