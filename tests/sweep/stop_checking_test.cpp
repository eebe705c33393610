// Stop Checking, Save Edits and Last File swept: New File over a claim file
// for two carriers, the user stopping MC's check after one correction and
// saving the edits or not (drawn; BS is finished), a second and a third
// claim file arriving and taken up by New File, then Last File finishing
// what waits, and the out-box's send; killed after every step, and held
// after every step while another workstation on the same data folder goes
// the same road; and another workstation's New File window opened before
// every step and run after it.
#include <ctime>
#include <initializer_list>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "support/random_inputs/random_seed.h"
#include "support/sample_data_folder.h"
#include "support/sweep/named_steps.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/known_faults.h"

namespace qm::sweep {
namespace {

// The answer to "Save Edits Thus Far?" drawn for a run of the suite: Yes
// (the careful user's) or No.
bool savesTheEdits() {
    static const bool yes = [] {
        random_inputs::Draw d("stop checking: save edits");
        const bool y = d.chance(0.5);
        std::printf("[sweep] stop checking: \"Save Edits Thus Far?\" answered %s (%s)\n", y ? "Yes" : "No",
                    random_inputs::seedNote().c_str());
        return y;
    }();
    return yes;
}

// After the stop, a second claim file arrives in MC's input folder and New
// File is run (it meets the stopped carrier's partially edited file), then a
// third in BS's, and New File and Last File take up what waits. After a
// kill the user lets what is still to come arrive and runs New File, Last
// File and New File again.
std::vector<std::string> withAnswer(std::vector<std::string> doings) {
    if (!savesTheEdits()) doings.insert(doings.begin(), "answer=No:Save Edits Thus Far?");
    return doings;
}

Road stopChecking() {
    Road road;
    road.name = "stop checking and last file";
    road.lay = [](const stdfs::path& root) {
        layClaimFileInstallation(root);
        layClaimFilesArriving(root);
    };
    road.doings = withAnswer({"start", "stop", "claim-file-arrives", "new", "claim-file-arrives", "new", "last", "send"});
    road.finish = {"start", "claim-file-arrives", "new", "claim-file-arrives", "new", "last", "new", "send"};
    // The road is nearly three times as long as it was with one claim file:
    // its strides are as much longer, so that a run of the suite tries as
    // many steps, other ones each time.
    road.stride = 19;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 35;  // a second program waits a few seconds for the held one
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

using StopCheckingSweep = RoadSweepSuite<stopChecking, knownFaults>;

TEST_F(StopCheckingSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(StopCheckingSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(StopCheckingSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(StopCheckingSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(StopCheckingSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(StopCheckingSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(StopCheckingSweep);

// The name MC's saved edits move the rest of the claim file to: the day's.
std::string movedApartName() {
    const std::time_t now = std::time(nullptr);
    char name[32];
    std::strftime(name, sizeof name, "MC%y%m%d.wrk", std::localtime(&now));
    return name;
}

// A call that fails while the carrier after the stopped one is finished, the
// user answering Abort: the rest of the claim file (moved apart when the
// stopped carrier's edits were saved) stays with that carrier's claims, and
// Last File takes them up, each into one file and one history row.
TEST_F(StopCheckingSweep, ACallFailingWhileTheCarrierAfterAStoppedOneIsFinishedLeavesItsClaimsForLastFile) {
    const NamedStep cases[] = {
        {"the carrier's file written", savesTheEdits()
                                           ? stepOf(*sweep_, "write data/carriers/BS/SEND", movedApartName())
                                           : stepOf(*sweep_, "write data/carriers/BS/SEND")},
        {"the carrier's claims stamped", stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/2.txt")},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::faultAt, cases);
}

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
    const NamedStep cases[] = {
        {"the file in place", stepWith(*sweep_, {"fsync data/carriers/MC"}, placed)},
        {"its claims stamped", stepWith(*sweep_, {"write data/HIST_TMP.dbf"}, placed)},
        {"its out-box row written", stepWith(*sweep_, {"write data/STATUS.dbf"}, placed)},
        {"the working copy removed", stepWith(*sweep_, {"unlink data/carriers/MC/MC", ".pef"}, placed)},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::powerAt, cases);
}

}  // namespace
}  // namespace qm::sweep
