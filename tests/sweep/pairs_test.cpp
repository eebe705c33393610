// Pairs of roads that share the data folder's files, each held after every
// step of one workstation's road while another workstation goes the other
// road whole, both ways round:
//   a line send and a line download: the out-box sends Medicare's claim
//   file over the line (New File first) while another workstation
//   receives the board's batch on the line download, and the other way
//   round; both write the data folder's out-box, report list (RPTS) and
//   the terminal's receiving folder
//   the report mailbox unpack and the custom carrier's Finish (Carrier
//   Setup): the mailbox's archive unpacked and registered while another
//   workstation makes the carrier SU from the support archive, and the
//   other way round; both unpack into the data folder and write its tables
// Each road's own rules hold at the end, and each program ended its road
// (or told its user why not). A pair's clean run goes both roads at the
// first workstation (the other's road in the run that finishes it), so the
// state it leaves is the one both roads leave.
//
// Each pair's test runs at its stride (every step with QM_SWEEP_EVERY_STEP);
// QM_SWEEP_PAIRS=0 skips them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "support/sweep/road_sweep.h"
#include "sweep/claim_file_installation.h"
#include "sweep/custom_carrier_road.h"
#include "sweep/download_board.h"
#include "sweep/mailbox_road.h"
#include "sweep/setup_road_checks.h"

namespace qm::sweep {
namespace {

inline constexpr const char* kPairRoadsEnd = "each road of a pair ends, or its program tells why not";

bool pairsSkipped() {
    const char* v = std::getenv("QM_SWEEP_PAIRS");
    return v && std::string(v) == "0";
}

// A suite whose road is a pair: counted and swept unless QM_SWEEP_PAIRS is 0.
template <Road (*MakeRoad)(), std::vector<KnownFault> (*Known)()>
class PairSweepSuite : public RoadSweepSuite<MakeRoad, Known> {
protected:
    static void SetUpTestSuite() {
        if (!pairsSkipped()) RoadSweepSuite<MakeRoad, Known>::SetUpTestSuite();
    }
    void sweepSecond() {
        if (pairsSkipped()) GTEST_SKIP() << "a pair of roads: skipped as QM_SWEEP_PAIRS=0 asks";
        RoadSweepSuite<MakeRoad, Known>::sweep_->sweep("second");
    }
};

std::vector<KnownFault> pairsKnownFaults() { return {}; }

// The other workstation's program (second.txt) ended `doing`, or told its
// user why it did not finish it.
void otherWentItsRoad(const stdfs::path& root, const std::string& doing, Findings& f) {
    const std::string text = fs::readFile(root / "out" / "second.txt").value_or("");
    if (text.empty()) return;  // the clean run, or no second program
    const auto end = text.find("end\t" + doing + " ");
    if (end == std::string::npos) {
        f.add(kPairRoadsEnd, "second.txt: the other workstation's " + doing + " never ended");
        return;
    }
    const std::string how = text.substr(end + 5 + doing.size(), text.find('\n', end) - end - 5 - doing.size());
    if (how.find("Aborted") != std::string::npos && text.find("box\t") == std::string::npos)
        f.add(kPairRoadsEnd, "second.txt: " + doing + " " + how + " without a word");
}

// ---- a line send and a line download ----

// Every file the board sent that arrived whole is filed once (the step logs
// of the counted and the uncounted runs tell what arrived).
void receivedOnce(const stdfs::path& root, Findings& f) {
    StepLog log = readStepLog(root / "out" / "steps.log");
    const StepLog uncounted = readStepLog(root / "out" / "uncounted.log");
    log.steps.insert(log.steps.end(), uncounted.steps.begin(), uncounted.steps.end());
    checkReceivedFilesOnce(root / "data", log, board::sentBytes, f);
}

Road sendAndReceive(bool sendFirst) {
    Road road;
    road.name = sendFirst ? "line send beside a line download" : "line download beside a line send";
    road.lay = layClaimFileInstallation;
    const std::vector<std::string> send{"new", "send-line"}, receive{"download"};
    road.doings = {"start"};
    for (const auto& d : sendFirst ? send : receive) road.doings.push_back("first:" + d);
    for (const auto& d : sendFirst ? receive : send) road.doings.push_back("other:" + d);
    road.finish = sendFirst ? std::vector<std::string>{"start", "new", "last", "send-line", "download"}
                            : std::vector<std::string>{"start", "download", "new", "last", "send-line"};
    road.stride = 9;
    road.secondStride = 23;
    road.countedChildren = "rz:gkermit";
    // Each download files the board's batch anew (its bytes are the
    // receiving program's own): its rows are judged by its rule.
    road.ownTables = {"RPTS"};
    road.extraOfRoot = [sendFirst](const stdfs::path& root, Findings& f) {
        checkSentOfRoot(root, f);
        receivedOnce(root, f);
        otherWentItsRoad(root, sendFirst ? "download" : "send-line", f);
    };
    return road;
}
Road sendBesideReceive() { return sendAndReceive(true); }
Road receiveBesideSend() { return sendAndReceive(false); }

using SendBesideReceiveSweep = PairSweepSuite<sendBesideReceive, pairsKnownFaults>;
TEST_F(SendBesideReceiveSweep, ALineDownloadOfAnotherWorkstationAtEveryStep) { sweepSecond(); }

using ReceiveBesideSendSweep = PairSweepSuite<receiveBesideSend, pairsKnownFaults>;
TEST_F(ReceiveBesideSendSweep, ALineSendOfAnotherWorkstationAtEveryStep) { sweepSecond(); }

// ---- the report mailbox unpack and the custom carrier's Finish ----

void layMailboxAndArchive(const stdfs::path& root) {
    setup_roads::layPractice(root);
    layMailboxArchive(root / "data");
}

Road unpackAndSetup(bool unpackFirst) {
    Road road;
    road.name = unpackFirst ? "report mailbox unpack beside a custom carrier"
                            : "custom carrier finish beside a report mailbox unpack";
    road.lay = layMailboxAndArchive;
    road.doings = {"start", unpackFirst ? "first:unpack" : "first:custom", unpackFirst ? "other:custom" : "other:unpack"};
    road.finish = unpackFirst ? std::vector<std::string>{"start", "unpack", "custom"}
                              : std::vector<std::string>{"start", "custom", "unpack"};
    road.stride = 5;
    road.secondStride = 11;
    road.extra = [](const stdfs::path& data, Findings& f) {
        payerReportsOnce(data, f);
        setup_roads::checkCarriersWhole(data, {{"SU", true}}, f);
        setup_roads::checkRouting(data, f);
        setup_roads::checkNothingLeft(data, f);
    };
    road.extraOfRoot = [unpackFirst](const stdfs::path& root, Findings& f) {
        otherWentItsRoad(root, unpackFirst ? "custom" : "unpack", f);
    };
    return road;
}
Road unpackBesideSetup() { return unpackAndSetup(true); }
Road setupBesideUnpack() { return unpackAndSetup(false); }

using UnpackBesideSetupSweep = PairSweepSuite<unpackBesideSetup, pairsKnownFaults>;
TEST_F(UnpackBesideSetupSweep, ACustomCarrierOfAnotherWorkstationAtEveryStep) { sweepSecond(); }

using SetupBesideUnpackSweep = PairSweepSuite<setupBesideUnpack, pairsKnownFaults>;
TEST_F(SetupBesideUnpackSweep, AMailboxUnpackOfAnotherWorkstationAtEveryStep) { sweepSecond(); }

}  // namespace
}  // namespace qm::sweep
