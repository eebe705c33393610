// The history table's roads swept: an older history table brought up to the
// current layout, then a purge of one carrier's rows; killed after every
// step, and held after every step while another workstation on the same data
// folder does the same.
#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/known_faults.h"

namespace qm::sweep {
namespace {

using dbf::FieldDef;
using dbf::FieldType;
using dbf::Value;

// The history table of an earlier program: the current columns without BATCH
// and ELEXFXD; 240 claims of two carriers.
void layOlderHistory(const stdfs::path& data) {
    const std::vector<FieldDef> fields = {
        {"CHARTNO", FieldType::Character, 17, 0}, {"LNAME", FieldType::Character, 20, 0},
        {"FNAME", FieldType::Character, 12, 0},   {"MINIT", FieldType::Character, 1, 0},
        {"DOS1", FieldType::Date, 8, 0},          {"DOS2", FieldType::Date, 8, 0},
        {"PROCMOD", FieldType::Character, 10, 0}, {"CHARGE", FieldType::Numeric, 12, 2},
        {"CARRIER", FieldType::Character, 14, 0}, {"DATE_CREA", FieldType::Date, 8, 0},
        {"DATE_SENT", FieldType::Date, 8, 0},
    };
    dbf::Table t = dbf::Table::create(data / "History.dbf", fields);
    for (int i = 0; i < 240; ++i) {
        const std::string n = std::to_string(1000 + i);
        t.append({Value{std::string("H") + n}, Value{std::string("PATIENT") + n}, Value{std::string("ANN")},
                  Value{}, Value{std::string("20240105")}, Value{}, Value{std::string("99213")},
                  Value{50.0 + i}, Value{std::string(i % 3 == 0 ? "BLUE SHIELD" : "MEDICARE")},
                  Value{std::string("20240106")}, Value{std::string("20240107")}});
    }
}

Road historyRoad() {
    Road road;
    road.name = "history rebuild and purge";
    road.lay = [](const stdfs::path& root) {
        const stdfs::path data = root / "data";
        stdfs::create_directories(data);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
        layOlderHistory(data);
        nameDataFolder(root / "registry", data);
    };
    road.doings = {"start", "rebuild", "purge"};
    road.finish = {"start", "rebuild", "purge"};
    road.stride = 2;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    for (const char* mode : {"order", "night", "second user", "second user setgid", "answers"})
        road.modeStride[mode] = 33;
    return road;
}

using HistorySweep = RoadSweepSuite<historyRoad, knownFaults>;

TEST_F(HistorySweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(HistorySweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(HistorySweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(HistorySweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(HistorySweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(HistorySweep);

}  // namespace
}  // namespace qm::sweep
