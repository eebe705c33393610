// The payers' answers' reports swept: the EOB of a remittance (its work
// tables ERADATA and ERAFOOTE) and the 997 detail report of an
// acknowledgment (RAW997D and 997RPT, the claim files it names), each killed
// after every step, held after every step while another workstation on the
// same data folder opens the same report, cut off by a power cut and failed
// at every step, and in the other modes. Each is also paired with the other
// report of its kind: another workstation opens an EOB of another
// remittance (a 997 detail report of another acknowledgment) before every
// step of the road and again after it. And each is paired with the other
// report: while the first workstation is held after each step of its EOB,
// another opens a 997 detail report on the same data folder (and the other
// way round), also as another user of the folder's group, on a cloned
// machine, after the first was killed (the same day or the next morning),
// and having read its list before the step; both fill their work tables in
// the program's temporary folder. An office's environments (another user's
// umask, a repeated process number, a cloned machine) run when
// QM_SWEEP_OFFICE names them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "platform/fs/fs.h"
#include "support/fixture_tables.h"
#include "support/sample_data_folder.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "sweep/new_roads_known_faults.h"

namespace qm::sweep {
namespace {

const stdfs::path kFixtures = stdfs::path(QM_FIXTURES_DIR);

stdfs::path laySampleData(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data / "Reports");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
    return data;
}

// The "report" lines of every program's outcome, by the outcome's file.
std::vector<std::pair<std::string, std::string>> reportLines(const stdfs::path& root) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root / "out", ec)) {
        if (e.path().extension() != ".txt") continue;
        std::istringstream lines(fs::readFile(e.path()).value_or(""));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("report\t", 0) == 0) out.emplace_back(e.path().filename().string(), line.substr(7));
    }
    return out;
}

// The run that finishes the road (the clean run's, or a sweep's) showed
// `doing`'s report.
void finishShows(const stdfs::path& root, const std::string& doing, Findings& f) {
    for (const char* name : {"finish.txt", "clean-finish.txt"}) {
        const auto text = fs::readFile(root / "out" / name);
        if (!text) continue;
        if (text->find("end\t" + doing + " shown") == std::string::npos)
            f.add(kReportOwnRows, std::string(name) + ": the road's end shows no " + doing + " report");
    }
}

// ---- the EOB ----

void eobFiles(const stdfs::path& data) {
    testsupport::makeTablesFromFolder(kFixtures / "responses" / "era_data", data);
    fs::copyFile(kFixtures / "responses" / "era_two_checks.835", data / "Reports" / sweep_program::kEobRemittanceA, true);
    fs::copyFile(kFixtures / "responses" / "era_worked_example.835", data / "Reports" / sweep_program::kEobRemittanceB,
                 true);
}

void layEob(const stdfs::path& root) { eobFiles(laySampleData(root)); }

// Every EOB shown holds its own remittance's rows, each once.
void eobsHoldTheirOwnRows(const stdfs::path& root, Findings& f) {
    for (const auto& [file, line] : reportLines(root))
        if (line.find(" other: ") != std::string::npos) f.add(kReportOwnRows, file + ": " + line);
}

// ... and the run that finishes the road shows its EOB.
void eobsOwnRows(const stdfs::path& root, Findings& f) {
    eobsHoldTheirOwnRows(root, f);
    finishShows(root, "eob-a", f);
}

Road eobRoad() {
    Road road = roadOf("eob", layEob, {"start", "eob-a"}, {"start", "eob-a"}, 4, 8, {});
    road.extraOfRoot = eobsOwnRows;
    road.ownTables = {"ERADATA", "ERAFOOTE"};
    // Another workstation opens the EOB of another remittance before the
    // step, and once more after the road.
    road.staleRead = {"start", "eob-b"};
    road.staleAct = {"eob-b"};
    return road;
}

// An office's environments over a report road (each skipped unless
// QM_SWEEP_OFFICE names it): another user's umask, a process number that
// repeats, two cloned machines.
#define QM_REPORT_OFFICE_SWEEPS(Suite)                                                                  \
    TEST_F(Suite, ASecondUserOfUmask022AtEveryStep) { sweep_->sweep("second user umask 022"); }       \
    TEST_F(Suite, ASecondUserOfUmask077AtEveryStep) { sweep_->sweep("second user umask 077"); }       \
    TEST_F(Suite, KilledAndStartedAgainWithTheSameProcessNumber) { sweep_->sweep("same pid"); }       \
    TEST_F(Suite, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }     \
    static_assert(true, "a semicolon follows the tests")

QM_ROAD_SWEEP_SUITE(EobSweep, eobRoad, newRoadsKnownFaults);
TEST_F(EobSweep, AnotherRemittancesEobBeforeEveryStepAndAfter) { sweep_->sweep("stale"); }
QM_REPORT_OFFICE_SWEEPS(EobSweep);

// ---- the 997 detail report ----

// Batch 101 sent PAUL's claim, batch 102 MARY's, in the layout of the
// sample claim file; ack_a rejects an element of each, ack_b only MARY's
// claim.
void ackFiles(const stdfs::path& data) {
    fs::copyFile(kFixtures / "responses" / "data" / "997CODES", data / "997CODES", true);
    const std::string sent = fs::readFile(kFixtures / "claims" / "prof_small.837").value_or("");
    std::string paul = sent, mary = sent;
    for (auto* text : {&paul, &mary})
        for (std::size_t at = 0; (at = text->find("CLM*SM", at)) != std::string::npos; at += 6)
            text->insert(at + 6, text == &paul ? "P" : "M");
    stdfs::create_directories(data / "ClaimFiles");
    testsupport::writeBytes(data / "ClaimFiles" / "101.txt", paul);
    testsupport::writeBytes(data / "ClaimFiles" / "102.txt", mary);
    const auto ack = [](const std::string& control, const std::string& sets, int count) {
        return "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1015*U*00401*" + control +
               "*0*P*:~GS*FA*12345*QMSUBMIT01*20261213*1015*90*X*004010~" + sets + "GE*" + std::to_string(count) +
               "*90~IEA*1*" + control + "~";
    };
    const std::string paulRejected =
        "ST*997*0001~AK1*HC*101~AK2*837*0001~AK3*NM1*15*2010BA*8~AK4*3*66*1~AK5*R*5~AK9*R*1*1*0~SE*8*0001~";
    const std::string maryRejected = "ST*997*0002~AK1*HC*102~AK2*837*0001~AK3*CLM*20**8~AK5*R*5~AK9*R*1*1*0~SE*7*0002~";
    testsupport::writeBytes(data / "Reports" / sweep_program::kAckA, ack("000000790", paulRejected + maryRejected, 2));
    testsupport::writeBytes(data / "Reports" / sweep_program::kAckB, ack("000000791", maryRejected, 1));
}

void layAckDetail(const stdfs::path& root) { ackFiles(laySampleData(root)); }

// The rows of each acknowledgment's report (BATCH/BILLNO/ELEMENT_ID,
// sorted), as a report of it alone shows them.
const std::map<std::string, std::string> kAckReportRows = {
    {"ack-a", "101/SMP1/NM103 102/SMM1/CLM"},
    {"ack-b", "102/SMM1/CLM"},
};

// Every 997 detail report shown holds its own acknowledgment's rows, each
// once.
void ackReportsHoldTheirOwnRows(const stdfs::path& root, Findings& f) {
    for (const auto& [file, line] : reportLines(root)) {
        const std::string doing = line.substr(0, line.find(' '));
        const auto own = kAckReportRows.find(doing);
        if (own == kAckReportRows.end()) continue;
        if (line != doing + " rows [" + own->second + "]")
            f.add(kReportOwnRows, file + ": " + line + "; its acknowledgment has [" + own->second + "]");
    }
}

// ... and the run that finishes the road shows its report.
void ackReportsOwnRows(const stdfs::path& root, Findings& f) {
    ackReportsHoldTheirOwnRows(root, f);
    finishShows(root, "ack-a", f);
}

Road ackDetailRoad() {
    Road road = roadOf("997 detail report", layAckDetail, {"start", "ack-a"}, {"start", "ack-a"}, 4, 8, {});
    road.extraOfRoot = ackReportsOwnRows;
    road.ownTables = {"RAW997D", "997RPT"};
    road.staleRead = {"start", "ack-b"};
    road.staleAct = {"ack-b"};
    return road;
}

QM_ROAD_SWEEP_SUITE(AckDetailSweep, ackDetailRoad, newRoadsKnownFaults);
TEST_F(AckDetailSweep, AnotherAcknowledgmentsReportBeforeEveryStepAndAfter) { sweep_->sweep("stale"); }
QM_REPORT_OFFICE_SWEEPS(AckDetailSweep);

// ---- the EOB beside the 997 detail report ----

// The data folder of both roads: the remittances and the acknowledgments
// with the claim files they answer.
void layBothReports(const stdfs::path& root) {
    const stdfs::path data = laySampleData(root);
    eobFiles(data);
    ackFiles(data);
}

// Each program of a pair showed its report, or told its user why not.
void eachReportShownOrTold(const stdfs::path& root, Findings& f) {
    for (const char* name : {"first.txt", "second.txt"}) {
        const std::string text = fs::readFile(root / "out" / name).value_or("");
        if (text.empty()) continue;
        for (const char* doing : {"eob-a", "ack-a"}) {
            const std::string end = std::string("end\t") + doing + " ";
            if (text.find(end) == std::string::npos || text.find(end + "shown") != std::string::npos) continue;
            if (text.find("box\t") == std::string::npos)
                f.add(kReportOwnRows, std::string(name) + ": its " + doing + " report was not shown, without a word");
        }
    }
}

// The EOB of one workstation, held after each of its steps while another
// workstation makes a 997 detail report; `eobFirst` false: the other way
// round. Every report holds its own file's rows, the first workstation's
// report is shown again when the road is finished.
Road pairOfReports(bool eobFirst) {
    Road road = roadOf(eobFirst ? "eob beside a 997 detail report" : "997 detail report beside an eob", layBothReports,
                       {"start", eobFirst ? "eob-or-ack" : "ack-or-eob"},
                       {"start", eobFirst ? "eob-a" : "ack-a"}, 4, 8, {});
    road.extraOfRoot = [eobFirst](const stdfs::path& root, Findings& f) {
        eobsHoldTheirOwnRows(root, f);
        ackReportsHoldTheirOwnRows(root, f);
        finishShows(root, eobFirst ? "eob-a" : "ack-a", f);
        eachReportShownOrTold(root, f);
        // The other workstation made the other report (of the first file, or
        // of the second when it read before the step).
        const std::string second = fs::readFile(root / "out" / "second.txt").value_or("");
        const std::string kind = eobFirst ? "ack-" : "eob-";
        if (!second.empty() && second.find("end\t" + kind + "a ") == std::string::npos &&
            second.find("end\t" + kind + "b ") == std::string::npos)
            f.add(kReportOwnRows, "second.txt: the other workstation made no " + kind + "a or " + kind + "b report");
    };
    road.ownTables = {"ERADATA", "ERAFOOTE", "RAW997D", "997RPT"};
    // Another workstation opens the other report of another file before the
    // step, and once more after the road.
    road.staleRead = {"start", eobFirst ? "ack-b" : "eob-b"};
    road.staleAct = {eobFirst ? "ack-b" : "eob-b"};
    // The pair's modes beyond the second workstation try the road's two ends
    // (every step with QM_SWEEP_EVERY_STEP).
    for (const char* mode : {"second user", "second user setgid", "order", "night", "stale"})
        road.modeStride[mode] = 1 << 20;
    return road;
}

// The pair's modes beyond the second workstation run when named: by
// QM_SWEEP_REPORT_PAIRS (the road's two ends), or in the every-step run.
void pairSweep(RoadSweep* sweep, const std::string& mode) {
    const char* pairs = std::getenv("QM_SWEEP_REPORT_PAIRS");
    if (!everyStep() && !(pairs && *pairs && std::string(pairs) != "0"))
        GTEST_SKIP() << "the pair's other modes run when QM_SWEEP_REPORT_PAIRS or QM_SWEEP_EVERY_STEP is set";
    sweep->sweep(mode);
}
Road eobBesideAckDetail() { return pairOfReports(true); }
Road ackDetailBesideEob() { return pairOfReports(false); }

// The pair in every mode that has another workstation: held beside it (also
// as another user of the group, on a cloned machine), killed before it goes
// the whole road (the same day, the next morning), and its list read before
// the step.
#define QM_REPORT_PAIR_SWEEPS(Suite)                                                                         \
    TEST_F(Suite, ASecondUserOfTheGroupAtEveryStep) { pairSweep(sweep_, "second user"); }                   \
    TEST_F(Suite, ASecondUserOfASetgidFolderAtEveryStep) { pairSweep(sweep_, "second user setgid"); }       \
    TEST_F(Suite, AnotherWorkstationsReportBeforeTheKilledOneStartsAgain) { pairSweep(sweep_, "order"); }   \
    TEST_F(Suite, AnotherWorkstationsReportTheNextMorning) { pairSweep(sweep_, "night"); }                  \
    TEST_F(Suite, AnotherWorkstationsReportOfAnotherFileBeforeEveryStepAndAfter) {                           \
        pairSweep(sweep_, "stale");                                                                          \
    }                                                                                                        \
    TEST_F(Suite, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }            \
    static_assert(true, "a semicolon follows the tests")

using EobBesideAckDetailSweep = RoadSweepSuite<eobBesideAckDetail, newRoadsKnownFaults>;
TEST_F(EobBesideAckDetailSweep, A997DetailReportOfAnotherWorkstationAtEveryStep) { sweep_->sweep("second"); }
QM_REPORT_PAIR_SWEEPS(EobBesideAckDetailSweep);

using AckDetailBesideEobSweep = RoadSweepSuite<ackDetailBesideEob, newRoadsKnownFaults>;
TEST_F(AckDetailBesideEobSweep, AnEobOfAnotherWorkstationAtEveryStep) { sweep_->sweep("second"); }
QM_REPORT_PAIR_SWEEPS(AckDetailBesideEobSweep);

}  // namespace
}  // namespace qm::sweep
