// The custom carrier roads swept: the custom carrier wizard's Finish for a
// new carrier SU (its templates unpacked from the support archive and
// renamed, its rule table patched, its row and its receiver ID's route
// written), and Carrier Setup moving that carrier, which the support archive
// does not serve, to a new folder (its own files copied there); killed after
// every step, and held after every step while another workstation on the
// same data folder does the same. The wizard's page is also passed by
// another workstation before every step of the Finish, and its Finish
// clicked after it.
#include <gtest/gtest.h>

#include "carriers/custom_answers.h"

#include "carriers/custom_carrier.h"
#include "common/shared_values.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/sweep/road_suite.h"
#include "sweep/custom_carrier_road.h"
#include "sweep/modes_known_faults.h"
#include "sweep/setup_known_faults.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep {
namespace {

using namespace setup_roads;

Road customCarrier() {
    Road road;
    road.name = "setup custom carrier finish";
    road.lay = layPractice;
    road.doings = {"start", "custom"};
    road.finish = {"start", "custom"};
    road.stride = 5;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 11;
    road.staleRead = {"start", "custom-page"};
    road.staleAct = {"custom-finish"};
    road.modeStride = {{"stale", 9}};
    road.checksLearnTheCleanRun = true;
    road.extra = [data = std::make_shared<AsClean>("", false)](const stdfs::path& d, Findings& f) {
        checkCarriersWhole(d, {{"SU", true}}, f);
        checkRouting(d, f);
        checkNothingLeft(d, f);
        data->check(d, f);
    };
    return road;
}

// The practice with its custom carrier SU made as the wizard makes it.
void layPracticeWithCustomCarrier(const stdfs::path& root) {
    layPractice(root);
    reg::Store store(root / "registry");
    common::SharedValues shared;
    shared.DataFolder = (root / "data").string();
    dlg::ScriptedPrompter quiet;
    const carriers::CustomCarrierAnswers a = carriers::testing::passingAnswers();
    carriers::CustomCarrierPorts ports{shared, store, quiet, root / "home", nullptr};
    ASSERT_TRUE(carriers::CreateCustomCarrier(ports, a));
}

Road carrierFolderChange() {
    Road road;
    road.name = "setup carrier folder change";
    road.lay = layPracticeWithCustomCarrier;
    road.doings = {"start", "move"};
    road.finish = {"start", "move"};
    road.stride = 4;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 9;
    road.checksLearnTheCleanRun = true;
    road.extra = [data = std::make_shared<AsClean>("", false)](const stdfs::path& d, Findings& f) {
        checkCarriersWhole(d, {{"SU", true}}, f);
        const auto rows = carrierFolders(d);
        if (rows.count("SU") && stdfs::path(rows.at("SU")).lexically_normal() != (d / "SUMOVED/").lexically_normal())
            f.add(kCarriersWhole, "SU's folder is " + rows.at("SU") + ", not SUMOVED");
        checkNothingLeft(d, f);
        data->check(d, f);
    };
    return road;
}

using CustomCarrierSweep = RoadSweepSuite<customCarrier, withModesKnownFaults<setupKnownFaults>>;
TEST_F(CustomCarrierSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(CustomCarrierSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }
TEST_F(CustomCarrierSweep, AWizardPagePassedBeforeEveryStepAndFinishedAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(CustomCarrierSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(CustomCarrierSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(CustomCarrierSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(CustomCarrierSweep);

// The step of the clean run whose call and path are `what` in any letter
// case, the last such step; 0 when there is none.
int lastStepOf(const RoadSweep& sweep, const std::string& what) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    int k = 0;
    for (const std::string& step : sweep.killResult().stepNames)
        if (lower(step.substr(step.find(' ') + 1)) == lower(what)) k = std::stoi(step);
    return k;
}

// The flush that puts the new carrier's row on the disk fails: the row goes
// with its routes and its folder (the table never names a carrier without
// them), the user is told, and the next Finish makes the carrier whole.
TEST_F(CustomCarrierSweep, AFailedFlushOfTheCarriersRowTakesTheRowBackWithItsRoutesAndFolder) {
    const int k = lastStepOf(*sweep_, "fdatasync data/CARRIER.dbf");
    ASSERT_GT(k, 0) << "no flush of the carrier table in the clean run";
    const Findings f = sweep_->faultAt(k);
    EXPECT_TRUE(f.empty()) << "k=" << k << "\n" << f.text();
}

using CarrierFolderSweep = RoadSweepSuite<carrierFolderChange, setupKnownFaults>;
TEST_F(CarrierFolderSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(CarrierFolderSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(CarrierFolderSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(CarrierFolderSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(CarrierFolderSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(CarrierFolderSweep);

}  // namespace
}  // namespace qm::sweep
