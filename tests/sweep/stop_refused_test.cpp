// Stop Checking with a refused carrier swept: New File over a claim file for
// two carriers whose Blue Shield subscriber's last name holds a character a
// claim file cannot carry; the user stops MC's check after one correction
// and saves the edits, and Blue Shield's file is refused at the finishing
// (Abort). Then a second and a third claim file arrive and New File and
// Last File take them up with MC's saved file, and the out-box's send; killed after every step, and held after every step while another
// workstation on the same data folder goes the same road; and another
// workstation's New File window opened before every step and run after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/x12_text.h"
#include "platform/fs/fs.h"
#include "support/random_inputs/claim_files.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/stop_refused_known_faults.h"

namespace qm::sweep {
namespace {

// The installation's claim file with Blue Shield's first subscriber's last
// name holding a character with no plain form (drawn, in the file's own
// encoding), so that the gate refuses Blue Shield's file; the second and
// third claim files beside it, to arrive later.
void layRefusedInstallation(const stdfs::path& root) {
    layClaimFileInstallation(root);
    layClaimFilesArriving(root);
    const stdfs::path input = root / "data" / "input/mc/MCELEX.UNC";
    const std::string text = fs::readFile(input).value_or("");
    const auto encoding = common::DecideTextEncoding(text);
    random_inputs::Draw d("stop checking with a refused carrier");
    const random_inputs::Encoding written =
        encoding == common::TextEncoding::Windows1252 ? random_inputs::Encoding::Windows1252 : random_inputs::Encoding::Utf8;
    const random_inputs::DrawnValue refused = random_inputs::drawValue(d, 10, random_inputs::ValueKind::NoFold, written);
    auto segments = random_inputs::splitX12(text, '*', '~');
    for (auto& seg : segments)
        if (seg[0] == "NM1" && seg.size() > 9 && seg[1] == "IL" && seg[9] == "BSX9990001") seg[3] = refused.bytes;
    testsupport::writeBytes(input, random_inputs::joinX12(segments, '*', '~'));
    static const bool shown = [&] {
        std::printf("[sweep] stop checking with a refused carrier: Blue Shield's first subscriber is \"%s\" (%s)\n",
                    refused.bytes.c_str(), encodingName(written));
        return true;
    }();
    (void)shown;
}

// After the stop and the refusal, a second claim file arrives in MC's input
// folder and New File is run (it meets the stopped carrier's partially
// edited file), then a third in BS's, and New File and Last File take up
// what waits. After a kill the user lets what is still to come arrive and
// runs New File, Last File and New File again.
Road stopWithRefusal() {
    Road road;
    road.name = "stop checking with a refused carrier";
    road.lay = layRefusedInstallation;
    road.doings = {"start", "stop", "claim-file-arrives", "new", "claim-file-arrives", "new", "last", "send"};
    road.finish = {"start", "claim-file-arrives", "new", "claim-file-arrives", "new", "last", "new", "send"};
    // Nearly three times as long as with one claim file: the strides as much
    // longer, so that a run of the suite tries as many steps.
    road.stride = 19;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 61;  // a second program waits a few seconds for the held one
    // Another workstation's New File window, opened before each step and run
    // after the road: the claim file it listed has gone into the first's run.
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send"};
    road.modeStride = {{"stale", 101}};
    road.extra = [](const stdfs::path& data, Findings& f) {
        checkInstallationValues(data, f);
        checkArrivedClaimsOnce(data, f);
    };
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
