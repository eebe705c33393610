// The claim run swept: New File over a claim file for two carriers (checked
// with a correction and an exclusion, each carrier finished, the history
// appended, the out-box stored) and the out-box's send with its sent stamp;
// killed after every step, and held after every step while another
// workstation on the same data folder goes the same road. Then the other
// modes: killed, with another workstation's whole run before the restart
// (that day, or the next morning); another workstation's New File window
// opened before every step and run after the road; the second workstation
// another user of the data folder's group; every question of the restart
// and the runs that follow answered each way it offers. The claim file's
// names and addresses are drawn for each run of the suite among values the
// gate lets go, and each goes out as its own reading's fold; the same road
// over a claim file that may also hold values the gate refuses follows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "common/x12_text.h"
#include "platform/fs/fs.h"
#include "support/random_inputs/claim_files.h"
#include "support/sample_data_folder.h"
#include "support/sweep/named_steps.h"
#include "support/sweep/road_sweep.h"
#include "support/temp_folder.h"
#include "sweep/claim_file_installation.h"
#include "sweep/known_faults.h"
#include "sweep/modes_known_faults.h"

namespace qm::sweep {
namespace {

Road claimRun() {
    Road road = claimRunRoad();
    road.powerStride = road.faultStride = 3 * road.stride;  // each run of the suite tries other steps
    road.staleRead = {"start", "new-open"};
    road.staleAct = {"new-go", "send"};
    road.modeStride = {{"order", 17}, {"night", 17}, {"stale", 17}, {"second user", 19}, {"second user setgid", 19},
                       {"answers", 23}};
    return road;
}

using ClaimRunSweep = RoadSweepSuite<claimRun, withModesKnownFaults<knownFaults>>;

TEST_F(ClaimRunSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(ClaimRunSweep, ASecondWorkstationAtEveryStep) { sweep_->sweep("second"); }

TEST_F(ClaimRunSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(ClaimRunSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

TEST_F(ClaimRunSweep, AnotherWorkstationsRunBeforeTheKilledOneStartsAgain) { sweep_->sweep("order"); }

TEST_F(ClaimRunSweep, AnotherWorkstationsRunTheNextMorningBeforeTheKilledOneStartsAgain) { sweep_->sweep("night"); }

TEST_F(ClaimRunSweep, ANewFileWindowOpenedBeforeEveryStepAndRunAfterTheRoad) { sweep_->sweep("stale"); }

TEST_F(ClaimRunSweep, ASecondUserOfTheGroupAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user");
}

TEST_F(ClaimRunSweep, ASecondUserOfASetgidFolderAtEveryStep) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user needs the tests to run as root";
    sweep_->sweep("second user setgid");
}

TEST_F(ClaimRunSweep, EveryAnswerOfTheStartAndTheRunsThatFollowAtEveryStep) { sweep_->sweep("answers"); }

// A call that fails while a claim file is loaded, checked or finished, the
// user answering Abort: the run records nothing of the claims that went into
// no finished file (no history row, no out-box row, no file half made), and
// Last File takes them up again, each into one file.
TEST_F(ClaimRunSweep, ACallFailingWhileAClaimFileIsLoadedOrFinishedLeavesItsClaimsForLastFile) {
    const NamedStep cases[] = {
        {"the claims' first row in the run table", stepOf(*sweep_, "write data/HIST_TMP.dbf")},
        {"the carrier's file written", stepOf(*sweep_, "write data/carriers/MC/SEND")},
        {"the finished file's folder flushed after it took its name",
         stepOf(*sweep_, "fsync data/carriers/MC", ".F0")},
        {"the finished file's claims stamped", stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt")},
        // The first rows stamped before the failure: the carrier is not made.
        {"the finished file's second row stamped",
         stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt", 2)},
        {"the finished file's last row stamped",
         stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt", 3)},
        {"the second carrier's claims stamped",
         stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/2.txt")},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::faultAt, cases);
}

// A disk that stays full from the moment the second carrier's file is
// written, the user answering Abort: the first carrier's file is kept with
// its claims, and stays listed as finished beside the claim file, so that
// Last File finishes only the second carrier (each claim in one file).
TEST_F(ClaimRunSweep, ADiskThatStaysFullAsTheSecondCarriersFileIsWrittenKeepsTheFirstCarrierFinished) {
    const int k = stepStartingWith(*sweep_, "write data/carriers/BS/.qm-copy-", "create data/ClaimFiles/1.txt");
    ASSERT_GT(k, 0) << "no such step in the clean run";
    ::setenv("QM_SWEEP_ERRNO", "ENOSPC", 1);
    const Findings f = sweep_->faultWith(k, /*lasts=*/true, /*other=*/false);
    ::unsetenv("QM_SWEEP_ERRNO");
    EXPECT_TRUE(f.empty()) << "k=" << k << "\n" << f.text();
}

// The same failed stamps of the first finished file answered Retry (the
// stamp is written once, the file goes as the clean run's) and Ignore (the
// file is not sent with a part of its claims unrecorded: its claims wait for
// Last File).
TEST(ClaimRunFailedStampAnswers, RetryOrIgnoreLeavesEachClaimInOneFileAndOneHistoryRow) {
    for (const char* reply : {"Retry", "Ignore"}) {
        SCOPED_TRACE(reply);
        Road road = claimRun();
        road.doings.insert(road.doings.begin(), std::string("answer=") + reply + ":Error | Error");
        RoadSweep sweep(road, withModesKnownFaults<knownFaults>());
        sweep.countSteps();
        for (int nth = 1; nth <= 3; ++nth) {
            const int k = stepOf(sweep, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt", nth);
            ASSERT_GT(k, 0) << "no such step in the clean run";
            const Findings f = sweep.faultAt(k);
            EXPECT_TRUE(f.empty()) << "k=" << k << "\n" << f.text();
        }
    }
}

// A power cut while the carriers are finished, after the claims of one were
// excluded: the settling stamps only claims that went into the carrier's
// file (an exclusion made before is on the disk with the list that names the
// file), and a finished file whose working copy is gone is found by its
// claims' stamps. Each claim is in one file and one history row, and each
// file in the out-box.
TEST_F(ClaimRunSweep, APowerCutWhileTheCarriersAreFinishedKeepsEachClaimOnceAndEachFileInTheOutBox) {
    const NamedStep cases[] = {
        {"the first carrier's file in place", stepOf(*sweep_, "fsync data/carriers/MC", ".F00")},
        {"its claims stamped", stepOf(*sweep_, "write data/HIST_TMP.dbf", "create data/ClaimFiles/1.txt")},
        {"its out-box row written", stepOf(*sweep_, "write data/STATUS.dbf", "create data/ClaimFiles/1.txt")},
        {"the second carrier's file in place", stepOf(*sweep_, "fsync data/carriers/BS", ".F00")},
        {"the working copy removed", stepOf(*sweep_, "fsync data/carriers/MC", "unlink data/carriers/MC/MC")},
        {"the working copy's list removed", stepOf(*sweep_, "fsync data/carriers/MC", "unlink data/carriers/MC/MC", 2)},
    };
    expectTheRulesKeptAt(*sweep_, &RoadSweep::powerAt, cases);
}

// The check of the installation's values: a finished file whose every name
// and address is its own reading's fold passes; one value gone out
// otherwise is named, with its claim and element.
TEST(InstallationValues, AValueThatWentOutOtherwiseIsNamedWithItsClaim) {
    testsupport::TempFolder root("qm-installation-values");
    layClaimFileInstallation(root.path());
    const stdfs::path data = root.path() / "data";
    const std::string text = installationClaimFiles(data)[0].text;
    const auto encoding = common::DecideTextEncoding(text);
    auto segments = random_inputs::splitX12(text, '*', '~');
    std::string lastName;
    std::size_t firstSubscriber = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        auto& seg = segments[i];
        if (seg[0] == "NM1" && seg.size() > 1) lastName = seg[1];
        if (seg[0] == "NM1" && lastName == "IL" && firstSubscriber == 0) firstSubscriber = i;
        for (const auto& site : random_inputs::claimValueSites()) {
            const auto at = static_cast<std::size_t>(site.element);
            if (seg[0] == site.segment && lastName == site.qualifier && at < seg.size())
                seg[at] = installation_detail::goesOutAs(seg[at], encoding, site.maximum);
        }
    }
    const stdfs::path finished = data / "carriers/MC/MC261201.F00";
    testsupport::writeBytes(finished, random_inputs::joinX12(segments, '*', '~'));
    Findings clean;
    checkInstallationValues(data, clean);
    EXPECT_TRUE(clean.empty()) << clean.text();

    ASSERT_GT(firstSubscriber, 0u);
    segments[firstSubscriber][3] = "SOMEONE ELSE";
    testsupport::writeBytes(finished, random_inputs::joinX12(segments, '*', '~'));
    Findings f;
    checkInstallationValues(data, f);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.rules(), std::set<std::string>{kValuesGoOut});
    EXPECT_NE(f.text().find("claim CH1001's NM103 of IL went out as \"SOMEONE ELSE\""), std::string::npos) << f.text();
}

// ---- the claim run over a claim file drawn at random ----

// The sample claim file for two carriers with its names, addresses and
// contact drawn (support/random_inputs): values at their element's maximum,
// in UTF-8 or Windows-1252, some of which no claim file may carry. Each test
// program draws its own file from the run's seed (printed), and counts the
// road over it.
void layDrawnClaimFile(const stdfs::path& root) {
    laySampleInstallation(root);
    random_inputs::Draw d("claim run");
    const std::string base =
        fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837").value_or("");
    // Values of blanks alone are left out: the check tells them missing, and
    // a user who goes on sends the claim without them (the plain test of
    // drawn claim files holds them).
    const auto drawn = random_inputs::drawClaimFile(d, base, d.chance(0.5), false);
    testsupport::writeBytes(root / "data" / "input/mc/MCELEX.UNC", drawn.text);
    static const bool shown = [&] {
        std::printf("[sweep] claim run, drawn claim file: %s\n[sweep] %s\n", random_inputs::seedNote().c_str(),
                    drawn.describe().c_str());
        return true;
    }();
    (void)shown;
}

// QM_SWEEP_DRAWN_ROADS set: the drawn roads take the strides of the roads
// they vary; unset, a few steps each (their ends and one between), a new
// file every run of the suite.
bool drawnRoadsInFull() {
    const char* v = std::getenv("QM_SWEEP_DRAWN_ROADS");
    return v && *v && std::string(v) != "0";
}

Road drawnClaimRun() {
    Road road = claimRun();
    road.name = "claim run, drawn claim file";
    road.lay = layDrawnClaimFile;
    road.extra = {};  // its values may be refused: the plain test of drawn claim files judges them
    road.checksLearnTheCleanRun = true;
    if (!drawnRoadsInFull()) {
        road.stride = 97;
        road.powerStride = road.faultStride = road.secondStride = 191;
        road.modeStride.clear();
    }
    return road;
}

// The claim run's known faults, on the drawn road too (they name their steps).
std::vector<KnownFault> drawnClaimRunKnownFaults() {
    std::vector<KnownFault> known = withModesKnownFaults<knownFaults>();
    for (auto& k : known)
        if (k.road == "claim run") k.road = "claim run, drawn claim file";
    // A drawn file a carrier's finishing refuses (a value with no fold): the
    // run that goes whole leaves no History table, while a run cut once its
    // claims are in the run table is settled at the next start into an
    // empty History table (nothing lost, nothing doubled; the table is only
    // there).
    for (const char* sweep : {"kill", "power", "power kept", "power rename", "fault", "fault lasts", "fault call",
                              "order", "night", "answers"})
        known.push_back(betweenSteps("claim run, drawn claim file", sweep, "^link .* -> data/HIST_TMP\\.dbf$", "",
                                     kTablesWhole,
                                     "a cut run of a refused file settled into an empty History table"));
    return known;
}

using DrawnClaimRunSweep = RoadSweepSuite<drawnClaimRun, drawnClaimRunKnownFaults>;

TEST_F(DrawnClaimRunSweep, KilledAfterEveryStep) { sweep_->sweep("kill"); }

TEST_F(DrawnClaimRunSweep, PowerCutAfterEveryStep) { sweep_->sweep("power"); }

TEST_F(DrawnClaimRunSweep, ACallFailingAtEveryStep) { sweep_->sweep("fault"); }

}  // namespace
}  // namespace qm::sweep
