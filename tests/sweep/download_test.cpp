// The transmission roads swept: a dialogue's download of the board's batch
// over the simulated line (its protocol, its files' names and sizes, and
// whether the board stays, hangs up or dies before the batch's end drawn
// from the run's seed, download_board.h), and a manual Receive File into a
// file the user names, by ZModem, YModem and Kermit; each killed after every
// step (the transfer programs' own steps included: a received file closed)
// and held after every step while another workstation on the same data
// folder goes the same road. The user finishes either road by opening the
// terminal again and doing it once more.
#include <gtest/gtest.h>

#include "support/sample_data_folder.h"
#include "support/sweep/named_steps.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/download_board.h"
#include "sweep/download_known_faults.h"

namespace qm::sweep {
namespace {

// Every file the board sent that arrived whole is filed once (the step logs
// of the counted and the uncounted runs tell what arrived).
void receivedOnce(const stdfs::path& root, Findings& f) {
    StepLog log = readStepLog(root / "out" / "steps.log");
    const StepLog uncounted = readStepLog(root / "out" / "uncounted.log");
    log.steps.insert(log.steps.end(), uncounted.steps.begin(), uncounted.steps.end());
    checkReceivedFilesOnce(root / "data", log, board::sentBytes, f);
}

Road transmissionRoad(const std::string& name, std::vector<std::string> doings, int stride) {
    Road road;
    road.name = name;
    road.lay = [](const stdfs::path& root) {
        const stdfs::path data = root / "data";
        stdfs::create_directories(data);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
        nameDataFolder(root / "registry", data);
        // The download's protocol, batch and board are drawn from the run's seed.
        static const bool told = [] {
            board::tellDrawn("line download", board::drawnDownload().describe());
            return true;
        }();
        (void)told;
    };
    doings.insert(doings.begin(), "start");
    road.doings = doings;
    road.finish = doings;
    road.stride = stride;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.countedChildren = "rz:gkermit";
    road.ownTables = {"RPTS"};
    road.extraOfRoot = receivedOnce;
    // The modes of other orders, days, users and answers try a few steps a
    // run of the suite.
    for (const char* mode : {"order", "night", "second user", "second user setgid", "answers"})
        road.modeStride[mode] = 4 * stride;
    return road;
}

Road downloadRoad() {
    Road road = transmissionRoad("line download", {"download"}, 8);
    if (board::drawnDownload().board == random_inputs::DownloadBoard::DiesBeforeTheEnd) board::widenStrides(road);
    return road;
}
Road manualReceiveRoad() {
    // Each run receives three times over the line: CI tries few of its steps.
    Road road = transmissionRoad("manual receive", {"receive-zmodem", "receive-ymodem", "receive-kermit"}, 39);
    road.secondStride = 80;
    for (auto& [mode, stride] : road.modeStride) stride = 200;
    return road;
}

using DownloadSweep = RoadSweepSuite<downloadRoad, transmissionKnownFaults>;
TEST_F(DownloadSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(DownloadSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(DownloadSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(DownloadSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }
TEST_F(DownloadSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }
QM_SWEEP_NIGHT_USERS_ANSWERS(DownloadSweep);

using ManualReceiveSweep = RoadSweepSuite<manualReceiveRoad, transmissionKnownFaults>;
TEST_F(ManualReceiveSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(ManualReceiveSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(ManualReceiveSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(ManualReceiveSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }
TEST_F(ManualReceiveSweep, AnotherWorkstationsRoadBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }
QM_SWEEP_NIGHT_USERS_ANSWERS(ManualReceiveSweep);

// A received file's report row whose write or flush fails (a full disk, a
// failing disk), the error box answered Abort: the user is told, and each
// file the board sent is filed once with one row (a row whose flush failed
// is in the list, so its file stays filed; one never written leaves its file
// kept for the next start).
// (A drawn batch of one file has no second row.)
TEST_F(DownloadSweep, AReportRowThatFailsIsToldAndItsFileFiledOnce) {
    // A clean run that filed nothing has no row to fail.
    if (stepOf(*sweep_, "write data/RPTS.dbf") == 0)
        GTEST_SKIP() << "the drawn download filed nothing in its clean run (" << random_inputs::seedNote() << ")";
    std::vector<NamedStep> steps{
        {"the first row written", stepOf(*sweep_, "write data/RPTS.dbf")},
        {"the first row flushed", stepOf(*sweep_, "fdatasync data/RPTS.dbf")},
    };
    if (board::downloadBatch().size() > 1) {
        steps.push_back({"the second row's count written", stepOf(*sweep_, "write data/RPTS.dbf", "", 4)});
        steps.push_back({"the second row flushed", stepOf(*sweep_, "fdatasync data/RPTS.dbf", "", 2)});
    }
    expectTheRulesKeptAt(*sweep_, &RoadSweep::faultAt, steps);
}

// A disk that stays full from the first report row's write on (a full disk
// still lets files be deleted, but no name be changed): the file already
// lies in Reports and cannot go back to its kept place; its kept entry,
// which names it there, stays, and the next start lists it.
TEST_F(DownloadSweep, ADiskThatStaysFullFromTheFirstRowOnLosesNoFile) {
    const int step = stepOf(*sweep_, "write data/RPTS.dbf");
    if (step == 0)
        GTEST_SKIP() << "the drawn download filed nothing in its clean run (" << random_inputs::seedNote() << ")";
    ::setenv("QM_SWEEP_ERRNO", "ENOSPC", 1);
    const Findings f = sweep_->faultWith(step, true, false);
    ::unsetenv("QM_SWEEP_ERRNO");
    EXPECT_TRUE(f.empty()) << "k=" << step << "\n" << f.text();
}

// The same for the one file of a Receive File, under the name the user chose.
TEST_F(ManualReceiveSweep, AReportRowThatFailsIsToldAndTheFileFiledOnce) {
    if (stepOf(*sweep_, "write data/RPTS.dbf", "-> data/mine-y.txt") == 0)
        GTEST_SKIP() << "the drawn receive filed nothing in its clean run (" << random_inputs::seedNote() << ")";
    const NamedStep steps[] = {
        {"the row written", stepOf(*sweep_, "write data/RPTS.dbf", "-> data/mine-y.txt")},
        {"the row flushed", stepOf(*sweep_, "fdatasync data/RPTS.dbf", "-> data/mine-y.txt")},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::faultAt, steps);
}

// A failed flush of the first row answered Retry (the row is flushed again,
// never made twice) and Ignore (the row stays, its file filed), on both roads.
TEST(DownloadFailedRowAnswers, RetryOrIgnoreFilesEachFileOnceWithOneRow) {
    for (const char* reply : {"Retry", "Ignore"}) {
        for (Road road : {downloadRoad(), manualReceiveRoad()}) {
            SCOPED_TRACE(std::string(reply) + " on the " + road.name);
            road.doings.insert(road.doings.begin(), std::string("answer=") + reply + ":Error | Error");
            RoadSweep sweep(road, transmissionKnownFaults());
            sweep.countSteps();
            const NamedStep steps[] = {{"the first row flushed", stepOf(sweep, "fdatasync data/RPTS.dbf")}};
            expectTheRulesKeptAt(sweep, &RoadSweep::faultAt, steps);
        }
    }
}

}  // namespace
}  // namespace qm::sweep
