// The setup roads of a new installation swept: the setup wizard's Finish on
// an empty data folder that holds the support archive and the master list
// (the carriers AB and CD), and the history move of an upgrade that takes
// over an earlier installation's folder beside it (its carriers, its
// history, a custom carrier's own files); killed after every step, and held
// after every step while another workstation on the same data folder presses
// Finish too.
#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "support/fixture_tables.h"
#include "support/sweep/named_steps.h"
#include "support/sweep/road_suite.h"
#include "sweep/setup_known_faults.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep {
namespace {

using namespace setup_roads;

void layEmptyDataFolder(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data);
    stdfs::create_directories(root / "forms");
    testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "data", data);
    nameDataFolder(root / "registry", data);
    layArchive(root, data);
}

Road newInstallation() {
    Road road;
    road.name = "setup new installation";
    road.lay = layEmptyDataFolder;
    road.doings = {"start", "install"};
    road.finish = {"start", "install", "start"};
    road.stride = 9;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 23;
    road.alsoCounted = {"forms"};  // the practice system's form folder takes AB's form
    road.checksLearnTheCleanRun = true;
    road.extra = [data = std::make_shared<AsClean>("", false)](const stdfs::path& d, Findings& f) {
        checkCarriersWhole(d, {{"AB", false}, {"CD", false}}, f);
        checkNothingLeft(d, f);
        data->check(d, f);
    };
    return road;
}

// The earlier installation: its carrier table (AB, BX, the custom carrier QQ
// with its own files), and a history of 40 claims.
void layEarlierInstallation(const stdfs::path& root) {
    layEmptyDataFolder(root);
    const stdfs::path earlier = root / "OA";
    stdfs::create_directories(earlier / "QQPAY");
    testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "earlier", earlier);
    testsupport::writeBytes(earlier / "QQPAY" / "QQRULES.dbf", "rules of the custom carrier");
    testsupport::writeBytes(earlier / "QQPAY" / "QQNOTES.txt", "notes");
    dbf::Table old = dbf::Table::create(earlier / "HISTORY.dbf", {{"CHARTNO", dbf::FieldType::Character, 17, 0},
                                                                   {"LNAME", dbf::FieldType::Character, 20, 0},
                                                                   {"CARRIER", dbf::FieldType::Character, 14, 0},
                                                                   {"BATCH", dbf::FieldType::Character, 6, 0}});
    for (int i = 0; i < 40; ++i)
        old.append({std::string("OLD") + std::to_string(i), std::string("PATIENT") + std::to_string(i),
                    std::string(i % 2 ? "ACORN" : "CUSTOM"), std::string("77")});
}

Road upgrade() {
    Road road;
    road.name = "setup upgrade history move";
    road.lay = layEarlierInstallation;
    road.doings = {"start", "upgrade"};
    road.finish = {"start", "upgrade", "start"};
    road.stride = 9;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 23;
    road.alsoCounted = {"OA", "forms"};
    road.checksLearnTheCleanRun = true;
    road.extra = [data = std::make_shared<AsClean>("", false), earlier = std::make_shared<AsClean>("OA", true)](
                     const stdfs::path& d, Findings& f) {
        checkCarriersWhole(d, {{"AB", false}, {"BX", false}, {"QQ", false}}, f);
        // The custom carrier's own files, copied from the earlier folder.
        for (const char* name : {"QQRULES.dbf", "QQNOTES.txt"})
            if (!fs::exists(d / "QQPAY" / name)) f.add(kCarriersWhole, std::string("QQ: ") + name + " is missing");
        checkNothingLeft(d, f);
        checkNothingLeft(d.parent_path() / "OA", f);
        data->check(d, f);
        earlier->check(d, f);
        // The earlier history is the data folder's, whole and once.
        const auto rows = tableRows(d, "HISTORY", {"CHARTNO"});
        std::set<std::string> distinct(rows.begin(), rows.end());
        if (rows.size() != 40 || distinct.size() != 40)
            f.add(kTablesWhole, "HISTORY holds " + std::to_string(rows.size()) + " rows of " +
                                    std::to_string(distinct.size()) + " claims (the earlier installation's: 40)");
        if (fs::exists(d.parent_path() / "OA" / "HISTORY.dbf"))
            f.add(kTablesWhole, "the earlier installation still holds a HISTORY.dbf");
    };
    return road;
}

using NewInstallationSweep = RoadSweepSuite<newInstallation, setupKnownFaults>;
TEST_F(NewInstallationSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(NewInstallationSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(NewInstallationSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(NewInstallationSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(NewInstallationSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(NewInstallationSweep);

// The step of the clean run whose name starts with `head` and ends with
// `tail`, the last such step; 0 when there is none.
int lastStepOf(const RoadSweep& sweep, const std::string& head, const std::string& tail = "") {
    int k = 0;
    for (const std::string& step : sweep.killResult().stepNames) {
        const std::string name = step.substr(step.find(' ') + 1);
        if (name.rfind(head, 0) == 0 && name.size() >= head.size() + tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            k = std::stoi(step);
    }
    return k;
}

// A call that fails where the setup got over it without a word before: the
// removal of the run's own emptied folders (which no later run clears once
// the installation finished), and the flush of the forms folder's names
// after the carriers' forms were copied there. The setup stops at the folder
// it could not remove, or names the forms, and the next setup finishes whole.
TEST_F(NewInstallationSweep, ACallFailingAtTheSetupsOwnFoldersAndTheFormsIsTold) {
    const NamedStep steps[] = {
        {"the emptied unpacking folder of the data folder's files removed",
         lastStepOf(*sweep_, "rmdir data/.qm-setup-", "-app")},
        {"the emptied staging folder of the carrier table removed", lastStepOf(*sweep_, "rmdir data/.setup-carriers")},
        {"the names of the copied forms flushed", lastStepOf(*sweep_, "fsync forms")},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::faultAt, steps);
}

using UpgradeSweep = RoadSweepSuite<upgrade, setupKnownFaults>;
TEST_F(UpgradeSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(UpgradeSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(UpgradeSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(UpgradeSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(UpgradeSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(UpgradeSweep);

// A power cut between the flushes of the history's move: the data folder's
// new name is on the disk, the earlier folder's removal is not, so both
// folders hold the earlier history. The next setup takes it over once: no
// dated copy of it is kept beside it, and the earlier folder holds none.
TEST_F(UpgradeSweep, APowerCutBetweenTheFlushesOfTheHistorysMoveLeavesItTakenOverOnce) {
    const NamedStep steps[] = {
        {"the data folder's name of the moved history flushed, the earlier folder's not yet",
         stepOf(*sweep_, "fsync data", "OA/HISTORY.dbf")},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::powerAt, steps);
}

}  // namespace
}  // namespace qm::sweep
