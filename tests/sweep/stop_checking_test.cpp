// Stop Checking, Save Edits and Last File swept: New File over a claim file
// for two carriers, the user stopping MC's check after one correction and
// saving the edits (BS is finished), then Last File finishing MC from the
// saved file, and the out-box's send; killed after every step, and held
// after every step while another workstation on the same data folder goes
// the same road.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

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

// The first step of the clean run, from step `from`, whose "call path" holds
// every one of `parts`; 0 when there is none.
int stepWith(const RoadSweep& sweep, std::initializer_list<const char*> parts, int from = 1) {
    const auto& names = sweep.killResult().stepNames;
    for (int k = from; k <= static_cast<int>(names.size()); ++k) {
        const std::string& name = names[static_cast<std::size_t>(k - 1)];
        bool all = true;
        for (const char* p : parts) all = all && name.find(p) != std::string::npos;
        if (all) return k;
    }
    return 0;
}

// A power cut while Last File finishes the stopped carrier, its run table
// made in that run: the table is found under its name after the cut, so the
// carrier's file is kept with its claims' history rows and its out-box row.
TEST_F(StopCheckingSweep, APowerCutWhileLastFileFinishesTheStoppedCarrierKeepsItsFileAndRows) {
    const int placed = stepWith(*sweep_, {"rename ", "-> data/carriers/MC/MC", ".F0"});
    ASSERT_GT(placed, 0) << "no finished file of MC in the clean run";
    const struct {
        const char* when;
        int step;
    } cases[] = {
        {"the file in place", stepWith(*sweep_, {"fsync data/carriers/MC"}, placed)},
        {"its claims stamped", stepWith(*sweep_, {"write data/HIST_TMP.dbf"}, placed)},
        {"its out-box row written", stepWith(*sweep_, {"write data/STATUS.dbf"}, placed)},
        {"the working copy removed", stepWith(*sweep_, {"unlink data/carriers/MC/MC", ".pef"}, placed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_GT(c.step, 0) << "no such step in the clean run";
        const Findings f = sweep_->powerAt(c.step);
        EXPECT_TRUE(f.empty()) << "k=" << c.step << "\n" << f.text();
    }
}

}  // namespace
}  // namespace qm::sweep
