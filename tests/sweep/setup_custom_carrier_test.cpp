// The custom carrier roads swept: the custom carrier wizard's Finish for a
// new carrier SU with the texts a user types drawn from the run's seed (its
// templates unpacked from the support archive and renamed, its rule table
// patched, its row and its receiver ID's route written; or its pages'
// refusal of a value no claim file can carry), and Carrier Setup moving that carrier, which the support archive
// does not serve, to a new folder (its own files copied there); killed after
// every step, and held after every step while another workstation on the
// same data folder does the same. The wizard's page is also passed by
// another workstation before every step of the Finish, and its Finish
// clicked after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "carriers/custom_answers.h"

#include "carriers/custom_carrier.h"
#include "common/shared_values.h"
#include "carriers/typed_text.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/random_inputs/typed_values.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/road_suite.h"
#include "sweep/custom_carrier_road.h"
#include "sweep/modes_known_faults.h"
#include "sweep/setup_known_faults.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep {
namespace {

using namespace setup_roads;

// The practice; the answers the road types are printed once.
void layPracticeForTypedAnswers(const stdfs::path& root) {
    layPractice(root);
    static const bool shown = [] {
        const auto& a = sweep_program::drawnCustomCarrierAnswers();
        const auto refusal = carriers::FinishRefusal(a);
        std::printf("[sweep] custom carrier, typed answers (%s): %s\n",
                    refusal ? ("refused: " + *refusal).c_str() : "pass", random_inputs::seedNote().c_str());
        for (const auto& f : sweep_program::customAnswerFields())
            std::printf("[sweep]   %s: \"%s\"\n", std::string(f.caption).c_str(),
                        random_inputs::shownBytes(a.*f.answer).c_str());
        return true;
    }();
    (void)shown;
}

// SU's row, when it has one, holds each text as typed (or as corrected
// after the wizard refused it) without the blanks around it, and only texts
// a claim file can carry; a wizard that refused the texts typed said why,
// for a text that cannot go out.
void typedAnswersKeptOrRefused(const stdfs::path& root, Findings& f) {
    const auto& drawn = sweep_program::drawnCustomCarrierAnswers();
    const auto& a = sweep_program::correctedCustomCarrierAnswers();
    std::map<std::string, std::string> row;
    try {
        db::Database db(root / "data");
        const auto rows = db.queryAll("SELECT * FROM CARRIER WHERE CAR_ABBR = 'SU'");
        if (!rows.rows.empty())
            for (const auto& field : sweep_program::customAnswerFields())
                row[std::string(field.column)] = db::valueText(rows.at(0, field.column));
    } catch (const std::exception& e) {
        f.add(kCarriersWhole, std::string("the carrier table cannot be read: ") + e.what());
    }
    bool cannot = false;
    for (const auto& field : sweep_program::customAnswerFields()) {
        const std::string typed = carriers::TrimBlanks(drawn.*field.answer);
        // The carrier's name is the program's own (its lists), never the claim file's.
        const bool goesOut = field.element > 0;
        cannot = cannot || typed.empty() || (goesOut && random_inputs::whyCannotGoOut(typed, field.element, "*:~"));
        const std::string kept = carriers::TrimBlanks(a.*field.answer);
        if (row.empty()) continue;
        const std::string held = row.at(std::string(field.column));
        if (held != kept)
            f.add(kCarriersWhole, "SU's " + std::string(field.column) + " is \"" + random_inputs::shownBytes(held) +
                                      "\", typed \"" + random_inputs::shownBytes(a.*field.answer) + "\"");
        if (const auto why = goesOut ? random_inputs::whyCannotGoOut(kept, field.element, "*:~") : std::nullopt;
            why || kept.empty())
            f.add(kCarriersWhole, "SU's " + std::string(field.caption) + " \"" + random_inputs::shownBytes(kept) +
                                      "\" was stored, though " + why.value_or("it is blank"));
    }
    const bool refusedAsTyped = carriers::FinishRefusal(drawn).has_value();
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root / "out", ec)) {
        if (e.path().extension() != ".txt") continue;
        const Outcome o = readOutcome(e.path());
        if (!o.saw("corrected")) {
            if (refusedAsTyped)
                for (const auto& [kind, text] : o.lines)
                    if (kind == "end" && text.rfind("custom", 0) == 0 && text.find(" Finished") != std::string::npos)
                        f.add(kCarriersWhole, e.path().filename().string() +
                                                  ": the wizard took texts its pages refuse without a word");
            continue;
        }
        if (!o.saw("box", "Custom Carrier | "))
            f.add(kCarriersWhole, e.path().filename().string() + ": the wizard refused its answers without a word");
        if (!cannot)
            f.add(kCarriersWhole, e.path().filename().string() + ": the wizard refused texts that can go out");
    }
}

Road customCarrier() {
    Road road;
    road.name = "setup custom carrier finish";
    road.lay = layPracticeForTypedAnswers;
    road.doings = {"start", "custom-typed"};
    road.finish = {"start", "custom-typed"};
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
    road.extraOfRoot = typedAnswersKeptOrRefused;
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
