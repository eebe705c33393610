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
// umask, a repeated process number, a cloned machine) run as root (see
// road_sweep.h). Their files are drawn from the run's seed
// (support/random_inputs/answers.h, printed once): remittances in which one
// check number pays several payees, 997s of 1 to 60 batches (some accepted,
// some rejected) of this submitter and of another, and claim files of the
// batches they answer (this submitter's, another's, or none).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform/fs/fs.h"
#include "support/fixture_tables.h"
#include "support/random_inputs/answers.h"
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

// The remittances of the EOB roads: the first a check number paying 2 to 5
// payees (and half the time a second interchange of another check), the
// other remittance's checks numbered apart from them.
std::vector<random_inputs::DrawnRemittance> drawnRemittances(bool first) {
    random_inputs::Draw d(first ? "eob remittance a" : "eob remittance b");
    const int number = first ? d.between(1000, 4999) : d.between(5000, 9999);
    std::vector<random_inputs::DrawnRemittance> out{random_inputs::drawRemittance(d, "CHK" + std::to_string(number))};
    if (first && d.chance(0.5)) out.push_back(random_inputs::drawRemittance(d, "CHK" + std::to_string(number + 10000)));
    return out;
}

void eobFiles(const stdfs::path& data) {
    testsupport::makeTablesFromFolder(kFixtures / "responses" / "era_data", data);
    for (const bool first : {true, false}) {
        std::string text;
        for (const auto& r : drawnRemittances(first)) text += r.text;
        testsupport::writeBytes(data / "Reports" / (first ? sweep_program::kEobRemittanceA : sweep_program::kEobRemittanceB),
                                text);
    }
    static const bool shown = [] {
        for (const bool first : {true, false})
            for (const auto& r : drawnRemittances(first))
                std::printf("[sweep] eob: %s, %s %s\n", random_inputs::seedNote().c_str(),
                            first ? sweep_program::kEobRemittanceA : sweep_program::kEobRemittanceB,
                            random_inputs::describeRemittance(r).c_str());
        return true;
    }();
    (void)shown;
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

// An office's environments over a report road (as root; see road_sweep.h):
// another user's umask, a process number that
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

// The acknowledgments of the detail report's roads and the claim files of
// the batches they answer. ack_a answers 1 to 60 batches, from its payer to
// this submitter (QMSUBMIT01) or, now and then, to another (QMSUBMIT02),
// and a third of the time holds a second interchange, to the other
// submitter, answering a few batches of the same numbers; ack_b answers
// batches of numbers partly the same, to this submitter. Each batch's claim
// file is this submitter's, another submitter's (of the same number, sent
// from another office), or not on this computer.
struct DrawnAckLayout {
    std::vector<random_inputs::DrawnAck> a, b;  // the interchanges of each file
    std::map<std::string, char> claimFiles;     // batch -> 'o' ours, 'x' another submitter's
};

DrawnAckLayout drawnAckLayout() {
    random_inputs::Draw d("997 detail report");
    DrawnAckLayout l;
    const int first = d.between(1, 900);
    const std::string receiver = d.chance(0.2) ? "QMSUBMIT02" : "QMSUBMIT01";
    l.a.push_back(random_inputs::drawAck(d, first, 0, "12345", receiver));
    const int count = static_cast<int>(l.a[0].batches.size());
    if (d.chance(0.33))
        l.a.push_back(random_inputs::drawAck(d, first + d.between(0, count - 1), d.between(1, 8), "12345", "QMSUBMIT02"));
    l.b.push_back(random_inputs::drawAck(d, first + d.between(-5, count), d.between(1, 12), "12345", "QMSUBMIT01"));
    for (const auto* file : {&l.a, &l.b})
        for (const auto& ack : *file)
            for (const auto& batch : ack.batches) {
                if (l.claimFiles.count(batch.batch)) continue;
                const int kind = d.between(0, 19);
                if (kind < 3) l.claimFiles[batch.batch] = 'x';
                else if (kind < 17) l.claimFiles[batch.batch] = 'o';
            }
    return l;
}

// The claim number of the first claim of a batch's claim file.
std::string claimOfBatch(const std::string& batch) { return "SM" + batch + "X1"; }

void ackFiles(const stdfs::path& data) {
    fs::copyFile(kFixtures / "responses" / "data" / "997CODES", data / "997CODES", true);
    const std::string sent = fs::readFile(kFixtures / "claims" / "prof_small.837").value_or("");
    const DrawnAckLayout l = drawnAckLayout();
    stdfs::create_directories(data / "ClaimFiles");
    for (const auto& [batch, whose] : l.claimFiles) {
        // The sample claim file, its claims numbered by the batch; another
        // submitter's sent by QMSUBMIT02.
        std::string text = sent;
        for (std::size_t at = 0; (at = text.find("CLM*SM", at)) != std::string::npos; at += 6)
            text.insert(at + 6, batch + "X");
        if (whose == 'x')
            for (std::size_t at = 0; (at = text.find("QMSUBMIT01", at)) != std::string::npos; at += 10)
                text.replace(at, 10, "QMSUBMIT02");
        testsupport::writeBytes(data / "ClaimFiles" / (batch + ".txt"), text);
    }
    for (const bool a : {true, false}) {
        std::string text;
        for (const auto& ack : a ? l.a : l.b) text += ack.text;
        testsupport::writeBytes(data / "Reports" / (a ? sweep_program::kAckA : sweep_program::kAckB), text);
    }
    static const bool shown = [&] {
        int ours = 0, others = 0;
        for (const auto& [batch, whose] : l.claimFiles) (whose == 'o' ? ours : others)++;
        for (const bool a : {true, false})
            for (const auto& ack : a ? l.a : l.b)
                std::printf("[sweep] 997 detail report: %s, %s %s\n", random_inputs::seedNote().c_str(),
                            a ? sweep_program::kAckA : sweep_program::kAckB, random_inputs::describeAck(ack).c_str());
        std::printf("[sweep] 997 detail report: claim files of %d batches this submitter's, %d another's\n", ours,
                    others);
        return true;
    }();
    (void)shown;
}

void layAckDetail(const stdfs::path& root) { ackFiles(laySampleData(root)); }

// The rows of an acknowledgment's report (BATCH/BILLNO/ELEMENT_ID, sorted)
// as a report of it alone shows them, or nothing when it shows none: each
// rejected batch's error once, related to the claim of its batch's claim
// file only when the error is answered to the submitter that sent that file;
// a report is shown when an error was related, or when no claim file was
// missing or answered to another.
std::optional<std::string> expectedAckRows(const std::vector<random_inputs::DrawnAck>& file,
                                           const std::map<std::string, char>& claimFiles) {
    std::vector<std::string> rows;
    bool related = false, failure = false;
    for (const auto& ack : file)
        for (const auto& batch : ack.batches) {
            if (batch.accepted) continue;
            // The claim file on this computer went from the submitter the
            // interchange answers: this submitter's file to an answer to
            // QMSUBMIT01, another's to an answer to QMSUBMIT02.
            const auto claimFile = claimFiles.find(batch.batch);
            const bool ours = claimFile != claimFiles.end() &&
                              ack.receiver == (claimFile->second == 'o' ? "QMSUBMIT01" : "QMSUBMIT02");
            (ours ? related : failure) = true;
            rows.push_back(batch.batch + "/" + (ours ? claimOfBatch(batch.batch) : "") + "/" + batch.element);
        }
    if (!related && failure) return std::nullopt;
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r;
    return out;
}

// What each detail report doing must show.
std::map<std::string, std::optional<std::string>> expectedAckReports() {
    const DrawnAckLayout l = drawnAckLayout();
    return {{"ack-a", expectedAckRows(l.a, l.claimFiles)}, {"ack-b", expectedAckRows(l.b, l.claimFiles)}};
}

// Every 997 detail report shown holds its own acknowledgment's rows, each
// once, and one that may not be shown is not.
void ackReportsHoldTheirOwnRows(const stdfs::path& root, Findings& f) {
    const auto expected = expectedAckReports();
    for (const auto& [file, line] : reportLines(root)) {
        const std::string doing = line.substr(0, line.find(' '));
        const auto own = expected.find(doing);
        if (own == expected.end()) continue;
        if (!own->second)
            f.add(kReportOwnRows, file + ": " + line + "; its acknowledgment relates no error to a claim of this submitter");
        else if (line != doing + " rows [" + *own->second + "]")
            f.add(kReportOwnRows, file + ": " + line + "; its acknowledgment has [" + *own->second + "]");
    }
}

// ... and the run that finishes the road shows its report (or, for an
// acknowledgment whose errors relate to no claim here, tells why not).
void ackReportsOwnRows(const stdfs::path& root, Findings& f) {
    ackReportsHoldTheirOwnRows(root, f);
    if (expectedAckReports().at("ack-a")) finishShows(root, "ack-a", f);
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
        if (eobFirst || expectedAckReports().at("ack-a")) finishShows(root, eobFirst ? "eob-a" : "ack-a", f);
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

// The pair's modes beyond the second workstation try the road's two ends
// (every step with QM_SWEEP_EVERY_STEP); QM_SWEEP_REPORT_PAIRS=0 skips them.
void pairSweep(RoadSweep* sweep, const std::string& mode) {
    const char* pairs = std::getenv("QM_SWEEP_REPORT_PAIRS");
    if (!everyStep() && pairs && std::string(pairs) == "0")
        GTEST_SKIP() << "QM_SWEEP_REPORT_PAIRS=0 skips the pair's other modes";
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
