// The report mailbox swept: a zipped report of 30 payer reports (some in a
// sub-folder) unpacked and registered; killed after every step, and held
// after every step while another workstation on the same data folder opens
// the same mailbox; its list loaded by another workstation before every step
// and its row clicked after the road; killed with another workstation's
// unpack before the restart. And the same road over an archive drawn at
// random for each run of the suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "support/random_inputs/answers.h"
#include "support/sample_data_folder.h"
#include "support/sweep/named_steps.h"
#include "support/sweep/road_suite.h"
#include "support/sweep/road_sweep.h"
#include "support/zip_builder.h"
#include "sweep/known_faults.h"
#include "sweep/mailbox_road.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {
namespace {

Road mailboxRoad() {
    Road road;
    road.name = "report mailbox unpack";
    road.lay = [](const stdfs::path& root) {
        const stdfs::path data = root / "data";
        stdfs::create_directories(data);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
        nameDataFolder(root / "registry", data);
        layMailboxArchive(data);
    };
    road.doings = {"start", "unpack"};
    road.finish = {"start", "unpack"};
    road.stride = 4;
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.extra = payerReportsOnce;
    road.staleRead = {"start", "mailbox-open"};
    road.staleAct = {"mailbox-click"};
    road.modeStride = {{"order", 13}, {"stale", 7}, {"night", 48}, {"second user", 48}, {"second user setgid", 48},
                       {"answers", 48}};
    return road;
}

using MailboxSweep = RoadSweepSuite<mailboxRoad, withModesKnownFaults<knownFaults>>;

TEST_F(MailboxSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(MailboxSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(MailboxSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(MailboxSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

QM_SWEEP_NIGHT_USERS_ANSWERS(MailboxSweep);

TEST_F(MailboxSweep, AListLoadedBeforeEveryStepAndClickedAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(MailboxSweep, AnotherWorkstationsUnpackBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

// A call of the unpacking that fails (a full disk, a failing disk): the user
// is told why, nothing of that unpacking stays, and the archive is not taken
// for a damaged one: the next click unpacks it whole, each report once.
TEST_F(MailboxSweep, ACallFailingWhileAZipIsUnpackedIsToldAndTheNextClickUnpacksIt) {
    const NamedStep cases[] = {
        {"the unpack folder made", stepStartingWith(*sweep_, "mkdir data/.qm-unpack.MAILMC1.zip.")},
        {"its mark flushed", stepStartingWith(*sweep_, "fsync data/.qm-unpack.MAILMC1.zip.")},
        {"a member's temporary file written", stepStartingWith(*sweep_, "write data/MAILMC1/.qm-unzip-")},
        {"a report flushed before its row", stepStartingWith(*sweep_, "fsync data/MAILMC1/R1")},
        {"the rows written", stepStartingWith(*sweep_, "write data/RPTS.dbf", "rename data/MAILMC1/.unpacking.next")},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::faultAt, cases);
}

// ---- the unpack of an archive drawn at random ----

// The members of a payer's archive drawn from the run's seed (printed):
// 997s answering 1 to 60 batches, remittances whose one check pays several
// payees, and text reports whose lines look like a report's labels, under
// names with line feeds and label-like words. Every member's text is its own.
std::vector<testsupport::ZipMember> drawnMembers() {
    random_inputs::Draw d("mailbox archive");
    std::vector<testsupport::ZipMember> out;
    const int count = d.between(3, 9);
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        switch (d.between(0, 2)) {
        case 0: bytes = random_inputs::drawAck(d, 1001 + 100 * i).text; break;
        case 1: bytes = random_inputs::drawRemittance(d, "CHK" + std::to_string(7001 + i)).text; break;
        default: bytes = random_inputs::drawLabelledReport(d, i); break;
        }
        out.push_back({random_inputs::drawReceivedName(d, 100 + i), bytes});
    }
    return out;
}

// Every member of the drawn archive is registered once, in a file of its own
// that holds it; none lies on disk without its row.
void drawnReportsOnce(const stdfs::path& data, Findings& f) {
    const auto members = drawnMembers();
    std::set<std::size_t> sizes;
    for (const auto& m : members) sizes.insert(m.bytes.size());
    std::map<std::string, int> rowsOf, filesOf;
    for (const auto& file : tableRows(data, "RPTS", {"FILE"}))
        if (stdfs::exists(file)) ++rowsOf[testsupport::readBytes(file)];
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(data, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && sizes.count(static_cast<std::size_t>(it->file_size(ec))))
            ++filesOf[testsupport::readBytes(it->path())];
    for (const auto& m : members) {
        std::string shownName;
        for (char c : m.name) shownName += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
        if (rowsOf[m.bytes] != 1)
            f.add(kPayerFilesOnce, "'" + shownName + "' is registered " + std::to_string(rowsOf[m.bytes]) + " times");
        if (filesOf[m.bytes] != rowsOf[m.bytes])
            f.add(kPayerFilesOnce, "'" + shownName + "' lies in " + std::to_string(filesOf[m.bytes]) + " files, " +
                                       std::to_string(rowsOf[m.bytes]) + " of them registered");
    }
}

// QM_SWEEP_DRAWN_ROADS set: the drawn road takes the mailbox road's
// strides; unset, a few steps (its ends and one between), a new archive
// every run of the suite.
bool drawnRoadsInFull() {
    const char* v = std::getenv("QM_SWEEP_DRAWN_ROADS");
    return v && *v && std::string(v) != "0";
}

Road drawnMailboxRoad() {
    Road road = mailboxRoad();
    road.name = "report mailbox unpack, drawn archive";
    road.lay = [](const stdfs::path& root) {
        const stdfs::path data = root / "data";
        stdfs::create_directories(data);
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
        nameDataFolder(root / "registry", data);
        const stdfs::path zip = data / "MAILMC1.zip";
        const auto members = drawnMembers();
        testsupport::buildZip(zip, members);
        if (!stdfs::exists(data / "RPTS.dbf")) common::tables::CreateReportsTable(data);
        db::Database(data).exec("INSERT INTO RPTS (FILE, \"DATE\", \"FROM\") VALUES (?, ?, ?)",
                                {zip.string(), std::string("12/13/2026"), std::string("MC")});
        static const bool shown = [&] {
            std::printf("[sweep] report mailbox unpack, drawn archive: %s, %zu members\n",
                        random_inputs::seedNote().c_str(), members.size());
            return true;
        }();
        (void)shown;
    };
    road.extra = drawnReportsOnce;
    road.checksLearnTheCleanRun = true;
    if (!drawnRoadsInFull()) {
        road.stride = 53;
        road.powerStride = road.faultStride = road.secondStride = 97;
        road.modeStride.clear();
    }
    return road;
}

// The mailbox's known faults, on the drawn road too (they name their steps).
std::vector<KnownFault> drawnMailboxKnownFaults() {
    std::vector<KnownFault> known = withModesKnownFaults<knownFaults>();
    for (auto& k : known)
        if (k.road == "report mailbox unpack") k.road = "report mailbox unpack, drawn archive";
    return known;
}

using DrawnMailboxSweep = RoadSweepSuite<drawnMailboxRoad, drawnMailboxKnownFaults>;

TEST_F(DrawnMailboxSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(DrawnMailboxSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

}  // namespace
}  // namespace qm::sweep
