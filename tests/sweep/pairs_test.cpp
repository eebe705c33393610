// Pairs of roads that share a table, swept: another workstation goes a road
// of its own on the same data folder before each step of the road, then once
// more after it (the stale-read sweep with another road's doings).
//   claim run beside a purge  the history purge of one carrier's rows, run
//                             while a claim run appends its claims' rows
// (The reports' pairs, an EOB beside an EOB and a 997 detail report beside
// another, are in reports_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "common/tables/history_tables.h"
#include "platform/db/database.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/new_roads_known_faults.h"

namespace qm::sweep {
namespace {

// The claim file's installation with a history of earlier days: rows of a
// carrier the purge takes ("BLUE" in its name) and of one it leaves.
void layClaimRunWithHistory(const stdfs::path& root) {
    layClaimFileInstallation(root);
    const stdfs::path data = root / "data";
    common::tables::CreateHistoryTable(data);
    db::Database db(data);
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(1000 + i);
        db.exec("INSERT INTO HISTORY (CHARTNO, LNAME, FNAME, DOS1, CHARGE, CARRIER, DATE_CREA, DATE_SENT, BATCH) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {"H" + n, "PATIENT" + n, std::string("ANN"), std::string("2026-11-02"), 50.0 + i,
                 std::string(i % 3 == 0 ? "BLUE SHIELD" : "OLD CARRIER"), std::string("2026-11-20"),
                 std::string("2026-11-21"), std::int64_t{400 + i % 4}});
    }
}

// The claim run's history is the clean run's, but for the rows the purge
// takes: HISTORY is judged by the shared rule of each claim's row, not by
// its count.
Road claimRunBesideAPurge() {
    Road road = roadOf("claim run beside a purge", layClaimRunWithHistory, {"start", "new", "send"},
                       {"start", "new", "last", "send"}, 6, 11, {});
    road.ownTables = {"HISTORY"};
    road.staleRead = {"start", "purge"};
    road.staleAct = {"purge"};
    road.modeStride = {{"stale", 11}};
    return road;
}

using ClaimRunBesideAPurgeSweep = RoadSweepSuite<claimRunBesideAPurge, newRoadsKnownFaults>;
TEST_F(ClaimRunBesideAPurgeSweep, APurgeBeforeEveryStepOfAClaimRunAndAfterIt) { sweep_->sweep("stale"); }

}  // namespace
}  // namespace qm::sweep
