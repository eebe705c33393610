// The AltaPoint Get Claims roads swept: the selection, the preview (invoice
// 1001 excluded), its Next, the generator, the batch run that checks and
// finishes two carriers, stores the out-box and marks the claims billed in
// the practice, and the out-box's send; for AltaPoint 5 on the practice
// tables of a folder every workstation shares, for AltaPoint 7 on a practice
// database of the tests' server (a fresh one for every run). Killed after
// every step (a statement sent to the practice's server is a step), and held
// after every step while another workstation goes the same road: on the
// same data folder, and on a data folder of its own on the same practice.
// Then the other modes: killed, with another workstation's whole Get Claims
// before the restart (that day, or the next morning); another workstation's
// preview opened before every step and gone on with after the road; the
// second workstation another user of the data folder's group; every
// question of the restart and the runs that follow answered each way.
//
// Beyond the shared rules, the practice's: every invoice in a finished file
// of either workstation is marked billed (not pending) with one new
// billing-history row, every other invoice is as it was laid out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "altapoint/ap7/server_settings.h"
#include "altapoint/claim_keys_rights.h"
#include "common/registry_routines.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_files.h"
#include "support/fixture_tables.h"
#include "support/pg_server.h"
#include "support/pipeline_run.h"
#include "support/sample_data_folder.h"
#include "support/sweep/named_steps.h"
#include "support/sweep/road_sweep.h"
#include "sweep/altapoint_known_faults.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {
namespace {

const stdfs::path kFixtures = QM_FIXTURES_DIR;

// What the practice holds of one invoice: pending, and its billing-history rows.
struct Bill {
    bool pending = false;
    int history = 0;
};
using Practice = std::map<std::string, Bill>;

std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return std::to_string(static_cast<std::int64_t>(*d));
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "t" : "f";
    return {};
}

void writePractice(const stdfs::path& file, const Practice& p) {
    std::ofstream out(file);
    for (const auto& [invoice, bill] : p) out << invoice << ' ' << bill.pending << ' ' << bill.history << '\n';
}
Practice readPracticeFile(const stdfs::path& file) {
    Practice p;
    std::ifstream in(file);
    std::string invoice;
    Bill b;
    while (in >> invoice >> b.pending >> b.history) p[invoice] = b;
    return p;
}

Practice ap5Practice(const stdfs::path& alta) {
    Practice p;
    db::Database d(alta);
    const db::RowSet bills = d.queryAll("SELECT INVOICE, PENDING FROM ABC11");
    for (std::size_t r = 0; r < bills.rows.size(); ++r)
        p[textOf(bills.at(r, "INVOICE"))].pending = textOf(bills.at(r, "PENDING")) == "Y";
    const db::RowSet history = d.queryAll("SELECT INVOICE FROM ABC24");
    for (std::size_t r = 0; r < history.rows.size(); ++r) ++p[textOf(history.at(r, "INVOICE"))].history;
    return p;
}

Practice ap7Practice(const std::string& database) {
    Practice p;
    auto c = std::make_unique<apdb::PgConnection>(testsupport::pgSettings(database));
    const db::RowSet bills = c->query(
        {"SELECT b.invoice::text AS invoice, CASE WHEN b.pending THEN 'Y' ELSE 'N' END AS pending, "
         "(SELECT count(*) FROM billing_history h WHERE h.invoice = b.invoice)::text AS history FROM billing b",
         {}});
    for (std::size_t r = 0; r < bills.rows.size(); ++r) {
        Bill& b = p[textOf(bills.at(r, "invoice"))];
        b.pending = textOf(bills.at(r, "pending")) == "Y";
        b.history = std::stoi(textOf(bills.at(r, "history")));
    }
    return p;
}

// The invoices of every finished file of the data folder and, when there is
// one, of the second workstation's.
std::map<std::string, int> invoicesInFiles(const stdfs::path& data) {
    std::map<std::string, int> out;
    for (const auto& folder : {data, data.parent_path() / "other" / "data"}) {
        if (!stdfs::exists(folder)) continue;
        for (const auto& file : finishedFiles(folder))
            for (const auto& claim : claimsInX12(testsupport::readBytes(file))) ++out[claim];
    }
    return out;
}

void checkPracticeMarks(const stdfs::path& data, const Practice& laid, const Practice& now, Findings& f) {
    const auto inFiles = invoicesInFiles(data);
    for (const auto& [invoice, before] : laid) {
        const auto it = now.find(invoice);
        if (it == now.end()) {
            f.add(kPracticeMarks, "invoice " + invoice + " is gone from the practice");
            continue;
        }
        const Bill& b = it->second;
        const bool filed = inFiles.count(invoice) > 0;
        const int added = b.history - before.history;
        if (filed && (b.pending || added != 1))
            f.add(kPracticeMarks, "invoice " + invoice + " is in a finished file but " +
                                      (b.pending ? "still pending" : "not pending") + " with " +
                                      std::to_string(added) + " new billing-history rows");
        if (!filed && (b.pending != before.pending || added != 0))
            f.add(kPracticeMarks, "invoice " + invoice + " is in no finished file but " +
                                      (b.pending ? "pending" : "marked billed") + " with " + std::to_string(added) +
                                      " new billing-history rows");
    }
}

// Settings every AltaPoint installation of the roads has: the practice
// system, the run's reports saved as files, and the data folder.
void nameAltaPointInstallation(const stdfs::path& registry, const stdfs::path& data, const std::string& tableType,
                               const stdfs::path& alta) {
    nameDataFolder(registry, data);
    reg::Store store(registry);
    const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    app.SetRegistryValue("PMS", std::string("AltaPoint"), reg::ValueType::String);
    app.SetRegistryValue("ADSTableType", tableType, reg::ValueType::String);
    if (!alta.empty()) app.SetRegistryValue("FormPath", alta.string(), reg::ValueType::String);
    pipeline_testing::saveSummaryAndErrorReports(store);
}

void layDataFolder(const stdfs::path& data, bool ap7) {
    stdfs::create_directories(data);
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    report::installTemplateFiles(data, report::ReportRegistry::standard());
    if (!ap7) return;
    testsupport::makeTablesFromFolder(kFixtures / "altapoint7" / "templates", data);
    // The practice's payers in the routing table.
    db::Database d(data);
    for (const auto& [id, abbr, name] : std::vector<std::array<std::string, 3>>{
             {"04111", "MC", "MEDICARE PART B OF MAINE"}, {"00180", "BS", "BLUE SHIELD OF MAINE"},
             {"UNMATCHED", "QQ", "UNLISTED PAYER"}})
        d.exec("INSERT INTO RCVIDS (DESTID, CARABBR, CARRIER_NA) VALUES (?, ?, ?)", {id, abbr, name});
}

// A call that fails while a carrier's file is finished, the user answering
// Abort: the file it had put in place goes with its claims' records, the
// claims stay pending in the practice, and the next Get Claims sends each of
// them in one file; a failed flush of the history is told.
void failWhileFinishing(RoadSweep& sweep) {
    const NamedStep cases[] = {
        {"the first carrier's folder flushed after its file took its name",
         stepOf(sweep, "fsync data/carriers/BS", "-> data/carriers/BS/BS")},
        {"the first carrier's claims stamped", stepOf(sweep, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt")},
        {"the second carrier's folder flushed after its file took its name",
         stepOf(sweep, "fsync data/carriers/MC", "-> data/carriers/MC/MC")},
        {"the second carrier's claims stamped",
         stepOf(sweep, "write data/HIST_TMP.dbf", "create data/ClaimFiles/2.txt")},
        {"the history's appended rows flushed", stepOf(sweep, "fdatasync data/History.dbf")},
    };
    expectTheRulesKeptAt(sweep, &RoadSweep::faultAt, cases);
}

// ---- AltaPoint 5 ----------------------------------------------------------------

Road altaPoint5() {
    Road road;
    road.name = "AltaPoint 5 get claims";
    road.lay = [](const stdfs::path& root) {
        const stdfs::path data = root / "data", alta = root / "alta";
        layDataFolder(data, false);
        stdfs::create_directories(alta);
        // The practice and the generator's templates; the batch table ECLAIMS
        // is the preview's to write.
        for (const char* folder : {"ap5", "templates"})
            testsupport::makeTablesFromFolder(kFixtures / "altapoint" / folder, alta);
        nameAltaPointInstallation(root / "registry", data, "ADS_CDX", alta);
        writePractice(root / "out" / "practice-laid.txt", ap5Practice(alta));
    };
    road.laySecondDataFolder = [](const stdfs::path& other, const stdfs::path& first) {
        layDataFolder(other / "data", false);
        nameAltaPointInstallation(other / "registry", other / "data", "ADS_CDX", first / "alta");
    };
    road.alsoCounted = {"alta"};
    road.doings = {"start", "ap5claims", "send"};
    road.finish = {"start", "ap5claims", "send"};
    road.stride = 4;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.secondStride = 18;  // a second program waits a few seconds for the held one
    road.staleRead = {"start", "ap5claims-open"};
    road.staleAct = {"ap5claims-go", "send"};
    road.modeStride = {{"order", 19}, {"night", 19}, {"stale", 19}, {"second user", 23}, {"answers", 23}};
    road.extra = [](const stdfs::path& data, Findings& f) {
        const stdfs::path root = data.parent_path();
        checkPracticeMarks(data, readPracticeFile(root / "out" / "practice-laid.txt"), ap5Practice(root / "alta"), f);
    };
    return road;
}

// The other modes' faults of this road that break the practice's own rule.
std::vector<KnownFault> altaPoint5KnownFaults() {
    std::vector<KnownFault> known = withModesKnownFaults<altaPointKnownFaults>();
    // A No to the marks question is listed with the other AltaPoint faults
    // kept by decision (by its answer).
    return known;
}

using AltaPoint5Sweep = RoadSweepSuite<altaPoint5, altaPoint5KnownFaults>;

// After a kill the user also takes up the saved partially edited files
// (Last File) before getting claims again.
Road altaPoint5ThenLastFile() {
    Road road = altaPoint5();
    road.name = "AltaPoint 5 get claims, Last File after a kill";
    road.finish = {"start", "last", "ap5claims", "send"};
    return road;
}
using AltaPoint5LastFileSweep = RoadSweepSuite<altaPoint5ThenLastFile, altaPointKnownFaults>;
TEST_F(AltaPoint5LastFileSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(AltaPoint5Sweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(AltaPoint5Sweep, AnotherWorkstationsGetClaimsBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }
TEST_F(AltaPoint5Sweep, AnotherWorkstationsGetClaimsTheNextMorningBeforeTheKilledOneStartsAgain) {
    sweep_->sweep("night");
}
TEST_F(AltaPoint5Sweep, EveryAnswerOfTheStartAndTheRunsThatFollowAtEveryStep) { sweep_->sweep("answers"); }
TEST_F(AltaPoint5Sweep, AGetClaimsPreviewOpenedBeforeEveryStepAndGoneOnAfterTheRoad) { sweep_->sweep("stale"); }
TEST_F(AltaPoint5Sweep, ASecondUserOfTheGroupAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user");
}
TEST_F(AltaPoint5Sweep, ASecondWorkstationOnTheSameDataFolderAtEveryStep) { sweep_->sweep("second"); }
TEST_F(AltaPoint5Sweep, ASecondWorkstationWithADataFolderOfItsOwnAtEveryStep) { sweep_->sweep("second folder"); }

TEST_F(AltaPoint5Sweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(AltaPoint5Sweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }
TEST_F(AltaPoint5Sweep, ACallFailingWhileACarrierIsFinishedLeavesItsClaimsForTheNextGetClaims) {
    failWhileFinishing(*sweep_);
}

// ---- AltaPoint 7 ----------------------------------------------------------------

// The practice database of the run laid out last (each run lays its own; the
// one before is dropped then, its checks done).
std::unique_ptr<testsupport::PgDatabase>& currentPractice() {
    static std::unique_ptr<testsupport::PgDatabase> practice;
    return practice;
}

// The logins of that practice an office's roads give its workstations
// (they go before the practice does).
std::vector<std::unique_ptr<testsupport::PgLogin>>& currentLogins() {
    static std::vector<std::unique_ptr<testsupport::PgLogin>> logins;
    return logins;
}
void dropPractice() {
    currentLogins().clear();
    currentPractice().reset();
}

// Runs each statement of a script (statements end in ";" at a line end).
void runScript(apdb::Connection& connection, const stdfs::path& file) {
    std::string statement;
    std::istringstream lines(fs::readFile(file).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        if (!line.empty() && line.back() == ';') {
            statement.resize(statement.size() - 2);
            connection.execute({statement, {}});
            statement.clear();
        }
    }
}

// The practice's server in the data folder's settings, reached by the
// database's owner or by `login`.
void nameServerPractice(const stdfs::path& registry, const stdfs::path& data, const std::string& database,
                        const testsupport::PgLogin* login = nullptr) {
    reg::Store store(registry);
    common::SharedValues shared;
    shared.DataFolder = data.string();
    const apdb::ConnectionSettings s = login ? login->settings() : testsupport::pgSettings(database);
    shared.PGServer = s.server;
    shared.PGPort = s.port;
    shared.PGUser = s.user;
    shared.PGPassword = s.password;
    shared.PGLastDatabase = database;
    altapoint::ap7::SaveAP7ServerInfo(shared, store);
}

// Every failure told names what failed: no box holds an empty reason (a
// statement the client library failed with no text of its own), neither
// "lost (; ..." nor an error number followed by nothing ("...:  in ...").
inline constexpr const char* kReasonGiven = "a failure told names what failed";

void checkReasonsGiven(const stdfs::path& root, Findings& f) {
    for (const stdfs::path& out : {root / "out", root / "other" / "out"}) {
        std::error_code ec;
        for (const auto& file : stdfs::directory_iterator(out, ec)) {
            if (file.path().extension() != ".txt") continue;
            for (const auto& [kind, text] : readOutcome(file.path()).lines)
                if (kind == "box" && (text.find("(;") != std::string::npos || text.find(":  in ") != std::string::npos))
                    f.add(kReasonGiven, file.path().stem().string() + " told a failure with no reason: '" +
                                            text.substr(0, 200) + "'");
        }
    }
}

Road altaPoint7() {
    Road road;
    road.name = "AltaPoint 7 get claims";
    road.lay = [](const stdfs::path& root) {
        dropPractice();
        auto& practice = currentPractice();
        practice = std::make_unique<testsupport::PgDatabase>("qm_sweep_ap7");
        runScript(*practice->connect(), kFixtures / "altapoint7" / "generator.sql");
        const stdfs::path data = root / "data";
        layDataFolder(data, true);
        nameAltaPointInstallation(root / "registry", data, "postgres", {});
        nameServerPractice(root / "registry", data, practice->name());
        std::ofstream(root / "out" / "practice-name.txt") << practice->name();
        writePractice(root / "out" / "practice-laid.txt", ap7Practice(practice->name()));
    };
    road.laySecondDataFolder = [](const stdfs::path& other, const stdfs::path&) {
        layDataFolder(other / "data", true);
        nameAltaPointInstallation(other / "registry", other / "data", "postgres", {});
        nameServerPractice(other / "registry", other / "data", currentPractice()->name());
    };
    road.doings = {"start", "ap7claims", "send"};
    road.finish = {"start", "ap7claims", "send"};
    road.stride = 16;
    // Each run of the suite tries other steps; the road on a login of rows
    // (below) takes a share of these sweeps' steps.
    road.powerStride = road.faultStride = 243;
    road.secondStride = 40;  // a second program waits a few seconds for the held one
    road.staleRead = {"start", "ap7claims-open"};
    road.staleAct = {"ap7claims-go", "send"};
    // Each of these runs a second program (answers several): fewer steps a
    // run of the suite, to keep the suite's time.
    road.modeStride = {{"order", 243}, {"night", 243}, {"stale", 243}, {"second user", 77}, {"answers", 92}};
    road.extra = [](const stdfs::path& data, Findings& f) {
        const stdfs::path root = data.parent_path();
        std::string name;
        std::ifstream(root / "out" / "practice-name.txt") >> name;
        checkPracticeMarks(data, readPracticeFile(root / "out" / "practice-laid.txt"), ap7Practice(name), f);
    };
    road.extraOfRoot = checkReasonsGiven;
    return road;
}

// The other modes' faults of this road that break the practice's own rule.
std::vector<KnownFault> altaPoint7KnownFaults() {
    std::vector<KnownFault> known = withModesKnownFaults<altaPointKnownFaults>();
    // A No to the marks question is listed with the other AltaPoint faults
    // kept by decision (by its answer).
    return known;
}

class AltaPoint7Sweep : public RoadSweepSuite<altaPoint7, altaPoint7KnownFaults> {
protected:
    static void TearDownTestSuite() {
        RoadSweepSuite::TearDownTestSuite();
        dropPractice();
    }
};

TEST_F(AltaPoint7Sweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

Road altaPoint7ThenLastFile() {
    Road road = altaPoint7();
    road.name = "AltaPoint 7 get claims, Last File after a kill";
    road.finish = {"start", "last", "ap7claims", "send"};
    return road;
}
class AltaPoint7LastFileSweep : public RoadSweepSuite<altaPoint7ThenLastFile, altaPointKnownFaults> {
protected:
    static void TearDownTestSuite() {
        RoadSweepSuite::TearDownTestSuite();
        dropPractice();
    }
};
TEST_F(AltaPoint7LastFileSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }
TEST_F(AltaPoint7Sweep, ASecondWorkstationOnTheSameDataFolderAtEveryStep) { sweep_->sweep("second"); }
TEST_F(AltaPoint7Sweep, ASecondWorkstationWithADataFolderOfItsOwnAtEveryStep) { sweep_->sweep("second folder"); }

TEST_F(AltaPoint7Sweep, AnotherWorkstationsGetClaimsBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }
TEST_F(AltaPoint7Sweep, AnotherWorkstationsGetClaimsTheNextMorningBeforeTheKilledOneStartsAgain) {
    sweep_->sweep("night");
}
TEST_F(AltaPoint7Sweep, EveryAnswerOfTheStartAndTheRunsThatFollowAtEveryStep) { sweep_->sweep("answers"); }
TEST_F(AltaPoint7Sweep, AGetClaimsPreviewOpenedBeforeEveryStepAndGoneOnAfterTheRoad) { sweep_->sweep("stale"); }
TEST_F(AltaPoint7Sweep, ASecondUserOfTheGroupAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user");
}

TEST_F(AltaPoint7Sweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(AltaPoint7Sweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }
TEST_F(AltaPoint7Sweep, ACallFailingWhileACarrierIsFinishedLeavesItsClaimsForTheNextGetClaims) {
    failWhileFinishing(*sweep_);
}

// ---- AltaPoint 7 through an office's logins ---------------------------------------

// The practice reached as an office reaches it (and "after a no" below):
//   rows login    every workstation logs in with a login that may only read
//                 and write the practice's rows (no CREATE on its schema);
//                 the claims table is there, as the owner's first Get Claims
//                 made it
//   second login  the first workstation logs in as the database's owner
//                 (its run makes the claims table); a second workstation,
//                 with a data folder of its own, with a login of rows
testsupport::PgLogin& addLogin(const std::string& stem) {
    currentLogins().push_back(std::make_unique<testsupport::PgLogin>(*currentPractice(), stem));
    return *currentLogins().back();
}

// Every login that may bill gets the claims table the owner's run made:
// no program of the installation was refused for a right on it (nor, once
// the table is there from the start, for the right to make it), and the
// road's end has the practice's claims in finished files.
void checkLoginsServed(const stdfs::path& root, bool tableLaid, Findings& f) {
    std::error_code ec;
    for (const auto& file : stdfs::directory_iterator(root / "out", ec)) {
        if (file.path().extension() != ".txt") continue;
        for (const auto& [kind, text] : readOutcome(file.path()).lines) {
            if (kind != "box") continue;
            const bool rights = text.find(" lacks the right ") != std::string::npos &&
                                text.find("quillmark_claims") != std::string::npos;
            const bool create = text.find("may not make it: it lacks the right CREATE") != std::string::npos;
            if ((rights && !create) || (create && tableLaid))
                f.add(kLoginsServed, file.path().stem().string() + " was refused: '" + text.substr(0, 200) + "'");
        }
    }
    if (invoicesInFiles(root / "data").empty())
        f.add(kLoginsServed, "no claim of the practice is in a finished file at the road's end");
}

Road altaPoint7RowsLogin() {
    Road road = altaPoint7();
    road.extraOfRoot = [](const stdfs::path& root, Findings& f) {
        checkLoginsServed(root, true, f);
        checkReasonsGiven(root, f);
    };
    road.name = "AltaPoint 7 get claims, a login of rows";
    // The power cut, the failing call, another order, the next morning and
    // the stale preview take a share of the owner's road's steps: a run of
    // the suite tries the road's ends and, now and then, one step between
    // (the stride is about twice the road's steps; the offset moves each
    // hour).
    road.powerStride = road.faultStride = 970;
    for (const char* mode : {"order", "night", "stale"}) road.modeStride[mode] = 970;
    const auto lay = road.lay;
    road.lay = [lay](const stdfs::path& root) {
        lay(root);
        const testsupport::PgLogin& rows = addLogin("qm_rows");
        {
            // The claims table as the owner's first Get Claims made it, for
            // every login that may bill.
            auto owner = currentPractice()->connect();
            common::SharedValues shared;
            shared.APTableType = "postgres";
            if (const auto refused = altapoint::PrepareClaimKeys(*owner, shared))
                throw std::runtime_error("the owner could not make the claims table: " + *refused);
        }
        nameServerPractice(root / "registry", root / "data", currentPractice()->name(), &rows);
    };
    road.laySecondDataFolder = [](const stdfs::path& other, const stdfs::path&) {
        layDataFolder(other / "data", true);
        nameAltaPointInstallation(other / "registry", other / "data", "postgres", {});
        nameServerPractice(other / "registry", other / "data", currentPractice()->name(),
                           currentLogins().front().get());
    };
    return road;
}

Road altaPoint7SecondLogin() {
    Road road = altaPoint7();
    road.name = "AltaPoint 7 get claims, a second login";
    road.extraOfRoot = [](const stdfs::path& root, Findings& f) {
        checkLoginsServed(root, false, f);
        checkReasonsGiven(root, f);
    };
    road.laySecondDataFolder = [](const stdfs::path& other, const stdfs::path&) {
        layDataFolder(other / "data", true);
        nameAltaPointInstallation(other / "registry", other / "data", "postgres", {});
        nameServerPractice(other / "registry", other / "data", currentPractice()->name(), &addLogin("qm_second"));
    };
    return road;
}

// A suite of a road on another login of the practice database: its own
// practice, dropped when the suite ends.
template <Road (*MakeRoad)()>
class LoginSweep : public RoadSweepSuite<MakeRoad, altaPoint7KnownFaults> {
protected:
    using Base = RoadSweepSuite<MakeRoad, altaPoint7KnownFaults>;
    static void TearDownTestSuite() {
        Base::TearDownTestSuite();
        dropPractice();
    }
    void sweep(const std::string& which) { Base::sweep_->sweep(which); }
};

using AltaPoint7RowsLoginSweep = LoginSweep<altaPoint7RowsLogin>;
using AltaPoint7SecondLoginSweep = LoginSweep<altaPoint7SecondLogin>;

TEST_F(AltaPoint7RowsLoginSweep, KilledAfterEveryStep) { sweep("kill"); }
TEST_F(AltaPoint7RowsLoginSweep, ASecondWorkstationOnTheSameDataFolderAtEveryStep) { sweep("second"); }
TEST_F(AltaPoint7RowsLoginSweep, ASecondWorkstationWithADataFolderOfItsOwnAtEveryStep) { sweep("second folder"); }
TEST_F(AltaPoint7RowsLoginSweep, EveryAnswerOfTheStartAndTheRunsThatFollowAtEveryStep) { sweep("answers"); }
TEST_F(AltaPoint7RowsLoginSweep, PowerCutAfterEveryStep) { sweep("power"); }
TEST_F(AltaPoint7RowsLoginSweep, ACallFailingAtEveryStep) { sweep("fault"); }
TEST_F(AltaPoint7RowsLoginSweep, AnotherWorkstationsGetClaimsBeforeTheKilledOneStartsAgain) { sweep("order"); }
TEST_F(AltaPoint7RowsLoginSweep, AnotherWorkstationsGetClaimsTheNextMorningBeforeTheKilledOneStartsAgain) {
    sweep("night");
}
TEST_F(AltaPoint7RowsLoginSweep, AGetClaimsPreviewOpenedBeforeEveryStepAndGoneOnAfterTheRoad) { sweep("stale"); }
TEST_F(AltaPoint7SecondLoginSweep, ASecondWorkstationWithADataFolderOfItsOwnAtEveryStep) { sweep("second folder"); }

// The step of the nth statement of the run's check of its hold on the
// practice (0 when the clean run has none).
int nthHoldCheck(const RoadSweep& sweep, int nth) {
    const std::string check = "pgsend SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted";
    return detail::nthStepWhere(sweep, [&](const std::string& name) { return name.rfind(check, 0) == 0; }, "", nth);
}

// While it lives, the fault sweep fails statements sent to the practice
// (EIO) instead of the step's own call.
struct StatementsFail {
    StatementsFail() {
        ::setenv("QM_SWEEP_FAIL_CALL", "pgsend", 1);
        ::setenv("QM_SWEEP_ERRNO", "EIO", 1);
    }
    ~StatementsFail() {
        ::unsetenv("QM_SWEEP_FAIL_CALL");
        ::unsetenv("QM_SWEEP_ERRNO");
    }
    StatementsFail(const StatementsFail&) = delete;
    StatementsFail& operator=(const StatementsFail&) = delete;
};

// A statement of the run's check of its hold on the practice fails, the
// session going on (it still holds the practice): the check asks once more
// and the run goes on as the clean run does, every carrier's file finished
// and marked. The checks of the first carrier's claims, of the second
// carrier's file, and of the marks.
TEST_F(AltaPoint7RowsLoginSweep, AHoldChecksStatementFailingLeavesTheRunAsTheCleanRun) {
    auto nthCheck = [&](int nth) { return nthHoldCheck(*sweep_, nth); };
    const StatementsFail failing;
    // Each check is a statement prepared (the first time) and run: the
    // first carrier's comes twice.
    const NamedStep cases[] = {{"the check before the first carrier's claims are recorded", nthCheck(3)},
                               {"the check before the second carrier's file is finished", nthCheck(4)},
                               {"the check before the marks", nthCheck(6)}};
    for (const NamedStep& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_GT(c.step, 0) << "no such step in the clean run";
        const Findings f = sweep_->faultWith(c.step, false, true);
        EXPECT_TRUE(f.empty()) << "k=" << c.step << "\n" << f.text();
    }
}

// Every statement refused from the check before the marks on, the client
// library giving no text of its own (as a send refused before it went): the
// run stops there and tells that its hold could not be checked, naming the
// statement that failed and where, never with an empty reason. And one such statement
// as the claims are recorded: the error names it.
TEST_F(AltaPoint7RowsLoginSweep, StatementsRefusedWithNoTextFromTheLibraryAreToldWithWhatFailed) {
    const int step = nthHoldCheck(*sweep_, 6);
    ASSERT_GT(step, 0) << "no such step in the clean run";
    const StatementsFail failing;
    const Findings f = sweep_->faultWith(step, true, true);
    EXPECT_TRUE(f.empty()) << "k=" << step << "\n" << f.text();
    // One statement refused so as the run records its claims: the carrier's
    // error names the statement, so the user (and support) knows what failed.
    const int record = detail::nthStepWhere(
        *sweep_, [](const std::string& name) { return name.rfind("pgsend INSERT INTO quillmark_claims", 0) == 0; }, "",
        1);
    ASSERT_GT(record, 0) << "no such step in the clean run";
    const Findings once = sweep_->faultWith(record, false, true);
    EXPECT_TRUE(once.empty()) << "k=" << record << "\n" << once.text();
}

// ---- AltaPoint 7 after a No to the marks ----------------------------------------

// Every program answers No to marking (after its run, and at its start after
// a cut-short run): no invoice is ever marked billed, and a claim the No left
// unmarked stays claimed against every workstation and data folder. So
// every invoice stays as it was laid (pending, no new billing-history row);
// every invoice in a finished file keeps an unmarked claim in the practice's
// claims table; and an invoice in both data folders' finished files went
// into the second only at its user's word (a program asked about it).
inline constexpr const char* kClaimedAfterANo = "a claim a No left unmarked stays claimed against every data folder";

void checkClaimedAfterANo(const stdfs::path& root, Findings& f) {
    std::string name;
    std::ifstream(root / "out" / "practice-name.txt") >> name;
    const Practice laid = readPracticeFile(root / "out" / "practice-laid.txt"), now = ap7Practice(name);
    for (const auto& [invoice, before] : laid) {
        const auto it = now.find(invoice);
        if (it == now.end() || it->second.pending != before.pending || it->second.history != before.history)
            f.add(kClaimedAfterANo, "invoice " + invoice + " was changed in the practice, though every program "
                                    "answered No to marking");
    }
    std::set<std::string> claimed;
    try {
        auto c = std::make_unique<apdb::PgConnection>(testsupport::pgSettings(name));
        const db::RowSet keys = c->query({"SELECT DISTINCT invoice::text AS invoice FROM quillmark_claims WHERE NOT marked", {}});
        for (std::size_t r = 0; r < keys.rows.size(); ++r) claimed.insert(textOf(keys.at(r, "invoice")));
    } catch (const std::exception&) {
        // no claims table: nothing is claimed
    }
    std::map<std::string, int> first, second;
    for (const auto& file : finishedFiles(root / "data"))
        for (const auto& claim : claimsInX12(testsupport::readBytes(file))) ++first[claim];
    if (stdfs::exists(root / "other" / "data"))
        for (const auto& file : finishedFiles(root / "other" / "data"))
            for (const auto& claim : claimsInX12(testsupport::readBytes(file))) ++second[claim];
    std::string asked;
    std::error_code ec;
    for (const auto& file : stdfs::directory_iterator(root / "out", ec)) {
        if (file.path().extension() != ".txt") continue;
        for (const auto& [kind, text] : readOutcome(file.path()).lines)
            if (kind == "asked") asked += text + "\n";
    }
    for (const auto* files : {&first, &second})
        for (const auto& [invoice, n] : *files)
            if (laid.count(invoice) && !claimed.count(invoice))
                f.add(kClaimedAfterANo, "invoice " + invoice + " is in a finished file, unmarked, and claimed by no "
                                        "run in the practice");
    for (const auto& [invoice, n] : second)
        if (first.count(invoice) && asked.find("-" + invoice) == std::string::npos)
            f.add(kClaimedAfterANo, "invoice " + invoice + " is in both data folders' finished files, and no "
                                    "program asked before sending it again");
}

Road altaPoint7AfterANo() {
    Road road = altaPoint7();
    road.name = "AltaPoint 7 get claims, a No to the marks";
    // The answer to the start's question and to the run's.
    const std::string no = "answer=No:Mark these claims as printed in AltaPoint?";
    road.doings = {no, no, "start", "ap7claims", "send"};
    road.restart = {no, "start"};
    road.finish = {no, no, "start", "ap7claims", "send"};
    road.extra = nullptr;
    road.extraOfRoot = [](const stdfs::path& root, Findings& f) {
        checkClaimedAfterANo(root, f);
        checkReasonsGiven(root, f);
    };
    return road;
}

using AltaPoint7AfterANoSweep = LoginSweep<altaPoint7AfterANo>;

TEST_F(AltaPoint7AfterANoSweep, KilledAfterEveryStep) { sweep("kill"); }
TEST_F(AltaPoint7AfterANoSweep, ASecondWorkstationWithADataFolderOfItsOwnAtEveryStep) { sweep("second folder"); }

// An office's environment (as root; see road_sweep.h): both users
// with umask 022 or 077; every program a sandbox's, the restarted one with
// the killed one's process number; two cloned machines of one host name.
TEST_F(AltaPoint5Sweep, ASecondUserWithUmask022AtEveryStep) { sweep_->sweep("second user umask 022"); }
TEST_F(AltaPoint5Sweep, ASecondUserWithUmask077AtEveryStep) { sweep_->sweep("second user umask 077"); }
TEST_F(AltaPoint5Sweep, KilledAfterEveryStepAndStartedAgainWithTheSameProcessNumber) { sweep_->sweep("same pid"); }
TEST_F(AltaPoint5Sweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }

TEST_F(AltaPoint7Sweep, ASecondUserWithUmask022AtEveryStep) { sweep_->sweep("second user umask 022"); }
TEST_F(AltaPoint7Sweep, ASecondUserWithUmask077AtEveryStep) { sweep_->sweep("second user umask 077"); }
TEST_F(AltaPoint7Sweep, KilledAfterEveryStepAndStartedAgainWithTheSameProcessNumber) { sweep_->sweep("same pid"); }
TEST_F(AltaPoint7Sweep, ASecondWorkstationOfTheSameHostNameAtEveryStep) { sweep_->sweep("same host"); }

}  // namespace
}  // namespace qm::sweep
