/*
 * Runs the claim generator against real tables in temporary folders and compares what it leaves
 * behind: claim files, work tables, history rows, out-box rows, the stored batch number and the
 * message boxes. Many tests go through run(), which opens the practice's tables afresh; later ones
 * feed RunGenerator claims held in memory and a small literal template, so that level numbers and
 * failures can be set exactly. Replies are queued before a run, since its boxes are answered from
 * that queue. Lock and kill tests use a second process, because the lock or the death has to
 * belong to another program.
 */
#include "altapoint/generator_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "altapoint/claim_file_name.h"
#include "altapoint/template_table.h"
#include "batch/claim_run_lock.h"
#include "batch/practice_run.h"
#include "common/tables/history_tables.h"
#include "common/registry_routines.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/forked_child.h"
#include "support/power_cut_child.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

namespace fsx = std::filesystem;
const fsx::path kFixtures = fsx::path(QM_FIXTURES_DIR) / "altapoint";

// Keeps what the generator would show instead of drawing it. The kill test derives from it to act
// at a chosen moment of the run.
struct NullView : GeneratorView {
    void showCarrier(const std::string& name) override { carriers.push_back(name); }
    void showClaim(const std::string& text) override { claims.push_back(text); }
    void setProgressMaximum(std::int64_t m) override { maximum = m; }
    void setProgress(std::int64_t v) override { value = v; }
    std::vector<std::string> carriers, claims;
    std::int64_t maximum = 0, value = 0;
};

// Separators shown as '*', ':' and '~' with a line end after each segment.
std::string readable(std::string text) {
    for (char& c : text) {
        if (c == kElementSeparator)
            c = '*';
        else if (c == kSubElementSeparator)
            c = ':';
        else if (c == kSegmentTerminator)
            c = '~';
    }
    std::string out;
    // Only the carriage return is dropped; a line feed stays, so the text can be compared byte for
    // byte with a golden file that has plain line feeds.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r')
            out += text[i];
    return out;
}

// Each test gets an installation and a practice folder of its own, filled from the fixtures, so a
// test may change or delete tables freely. The stored batch number is 41, which makes 42 the first
// one a run hands out.
class GeneratorRun : public ::testing::Test {
protected:
    GeneratorRun() {
        alta = inst.root() / "alta";
        fsx::create_directories(alta);
        testsupport::makeTablesFromFolder(kFixtures / "ap5", alta);
        testsupport::makeTablesFromFolder(kFixtures / "templates", alta);
        testsupport::makeTablesFromFolder(kFixtures / "golden", alta);
        shared.DataFolder = inst.data().string();
        shared.APDataFolder = alta.string();
        shared.APPracticePrefix = "ABC";
        shared.ClaimType = "PROF";
        common::RegistryRoutines::at(inst.store(), common::kApplicationSettings)
            .SetRegistryValue("BATCHID", 41, reg::ValueType::DWord);
    }

    // The connection and claim data live only for this call, so a second run in the same test
    // reads the tables as they stand by then. The settings, prompter, out-box and shared values
    // carry over from one call to the next.
    GeneratorEnd run(const std::string& claimType = "PROF") {
        apdb::DbfConnection connection(alta);
        PracticeClaimData data(connection, "ABC");
        return RunGenerator({shared, inst.store(), prompter, outbox, view}, data, LoadTemplate(alta, claimType),
                            AltaPoint5Policy(), now);
    }

    // 261213 is the fixed run date below, 2026-12-13, as yyMMdd. Changing that date means changing
    // this stem and the names spelled out in later tests.
    fsx::path claimFile(const char* abbr, const char* ext = ".UN0") {
        return inst.data() / "carriers" / abbr / (std::string(abbr) + "261213" + ext);
    }

    testsupport::SampleInstallation inst{"apgen"};
    fsx::path alta;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    testsupport::ListOutbox outbox;
    NullView view;
    common::DateTime now = *common::DateTime::fromParts(2026, 12, 13, 10, 15);
};

// Each claim file is on the disk before it takes its name (and before the
// carriers' check counts on it): the run is made again in a child under the
// sweeps' step counter, whose log shows each flush and each rename in order.
TEST_F(GeneratorRun, EachClaimFileIsFlushedBeforeItTakesItsName) {
    // The child comes through this same test body and is told apart by the environment variable.
    // It leaves with _exit, so it never reaches the parent's half and runs no destructors or exit
    // handlers; code 0 stands for a completed run only.
    if (std::getenv("QM_CLAIM_FLUSH_CHILD")) {
        // The child, in its own folders.
        prompter.reply(dlg::UserReply::OK);  // the claim without a qualifying line
        ::_exit(run() == GeneratorEnd::Completed ? 0 : 1);
    }
    testsupport::TempFolder room{"apflush"};
    const fsx::path tmp = room / "tmp", log = room / "steps.log";
    fsx::create_directories(tmp);
    // The child's temporary folder, the watched root and the log path all travel in the
    // environment. The log lies beside tmp and not in it, so it stays outside the watched tree.
    const int status = testsupport::runHookedChild({{"QM_CLAIM_FLUSH_CHILD", "1"},
                                                    {"TMPDIR", tmp.string()},
                                                    {"QM_SWEEP_ROOTS", tmp.string()},
                                                    {"QM_SWEEP_LOG", log.string()},
                                                    {"QM_SWEEP_AT", "0"}});
    // The order matters: -1 means there is no wait status to take apart, and an exit code can be
    // read only once WIFEXITED holds.
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(log);
    std::vector<std::string> flushed;
    int named = 0;
    // A log line is a step, a blank and the call. '7 rename a.UN0.part -> a.UN0' loses its first
    // word, then the text between 'rename ' and ' -> ' is the old name. As the log is read in
    // order, a flush that came after the rename is not yet in the list and doesn't count.
    for (std::string line; std::getline(in, line);) {
        const std::size_t call = line.find(' ');
        if (call == std::string::npos)
            continue;
        const std::string rest = line.substr(call + 1);
        if (rest.rfind("fsync ", 0) == 0)
            flushed.push_back(rest.substr(6));
        if (rest.rfind("rename ", 0) != 0)
            continue;
        const std::string from = rest.substr(7, rest.find(" -> ") - 7);
        // The length test comes first because size() - 9 would wrap round for a shorter name, and
        // compare throws when its start lies past the end. '.UN0.part' has nine characters.
        if (from.size() < 9 || from.compare(from.size() - 9, 9, ".UN0.part") != 0)
            continue;
        ++named;
        EXPECT_NE(std::find(flushed.begin(), flushed.end(), from), flushed.end()) << from << " took its name unflushed";
    }
    // Without this count the test would pass on a log in which no claim file was renamed at all.
    EXPECT_EQ(named, 2);  // BS and MC
}

TEST_F(GeneratorRun, TwoCarriersMakeTheGoldenFilesTablesAndHistory) {
    prompter.reply(dlg::UserReply::OK);  // the claim without a qualifying line
    ASSERT_EQ(run(), GeneratorEnd::Completed);

    ASSERT_EQ(prompter.calls().size(), 1u);
    // The single box belongs to claim 1011, which has no line that qualifies; the run leaves it
    // out and still completes.
    EXPECT_EQ(prompter.calls()[0].text, NoQualifyingLineMessage(1011));

    for (const char* abbr : {"BS", "MC"}) {
        SCOPED_TRACE(abbr);
        const std::string expected = testsupport::readBytes(kFixtures / "golden" / (std::string(abbr) + ".837"));
        // The separators are made readable first, so a golden file can be opened and edited as
        // plain text.
        EXPECT_EQ(readable(testsupport::readBytes(claimFile(abbr))), expected);
        // 0600 lets only the owner read and write; claim files, work tables and the log are all
        // held to it.
        EXPECT_EQ(testsupport::fileMode(claimFile(abbr)), 0600u);
        EXPECT_EQ(testsupport::fileMode(inst.data() / "carriers" / abbr / (std::string(abbr) + "ANSI.dbf")), 0600u);
    }
    EXPECT_EQ(testsupport::fileMode(inst.data() / "DizuVIDERuvid.log"), 0600u);

    // Carriers in abbreviation order take batches 42 and 43.
    ASSERT_EQ(shared.CarriersToCheck.count(), 2);
    EXPECT_EQ(shared.CarriersToCheck.row(1).carrierAbbr, "BS");
    // The batch is text with a leading blank, ' 42', here and in the history table, while the
    // out-box key carries it as 'BATCH 42'.
    EXPECT_EQ(shared.CarriersToCheck.row(1).batch, " 42");
    EXPECT_EQ(shared.CarriersToCheck.row(2).carrierAbbr, "MC");
    EXPECT_EQ(shared.CarriersToCheck.row(2).batch, " 43");
    EXPECT_EQ(shared.CarriersToCheck.row(2).x12, "Y");
    EXPECT_TRUE(shared.ClaimsReadyToCheck);
    // Two claims from BS and three from MC, the same numbers as the two out-box rows carry in
    // field 5.
    EXPECT_EQ(shared.TotalClaimCount, 5);
    // The run's working copy is a name of its own, never a carrier's saved edits.
    EXPECT_EQ(shared.CurrentClaimFile, (inst.data() / "Mixed" / "APCLAIMS.wrk").string());
    EXPECT_EQ(std::string(1, shared.ElementSeparator[0]), std::string(1, kElementSeparator));

    ASSERT_EQ(outbox.rows.size(), 2u);
    EXPECT_EQ(outbox.rows.rows()[0].key, "BATCH 42");
    EXPECT_EQ(outbox.rows.rows()[0].field(5), "2");
    EXPECT_EQ(outbox.rows.rows()[1].field(5), "3");
    EXPECT_EQ(outbox.rows.rows()[1].field(3), "Ready to be checked");
    EXPECT_EQ(outbox.rows.rows()[1].field(7), "Y");  // AUTOSEND

    // Work-table rows: envelope keys, level counters and claim numbers.
    db::Database mc(inst.data() / "carriers" / "MC");
    // There is no ORDER BY, so the rows are taken in the order the table returns them, and the
    // checks on the first and last row rely on that.
    const db::RowSet rows = mc.queryAll("SELECT LOOP, RCVHL, PRVHL, SBRHL, CLAIM, DETAIL, SEGINDEX FROM MCANSI");
    // std::get throws if the column doesn't hold an integer, so a change of column type fails the
    // test as well.
    auto at = [&](std::size_t r, const char* c) { return std::get<std::int64_t>(rows.at(r, c)); };
    EXPECT_EQ(at(0, "SEGINDEX"), 10);
    EXPECT_EQ(at(0, "RCVHL"), 0);
    // The opening row has level 0 and the closing one 99999, so the two envelope ends lie outside
    // the numbers that count receivers.
    const std::size_t last = rows.rows.size() - 1;
    EXPECT_EQ(at(last, "SEGINDEX"), 24200);
    EXPECT_EQ(at(last, "RCVHL"), 99999);
    std::vector<std::string> clms;
    // Segment 5500 opens a claim, so picking those rows gives one entry per claim, as provider
    // level/subscriber level/claim number. In 2/1/5 the subscriber count has begun again under the
    // second provider, while the claim number went on from 4.
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        if (at(r, "SEGINDEX") == 5500)
            clms.push_back(std::to_string(at(r, "PRVHL")) + "/" + std::to_string(at(r, "SBRHL")) + "/" +
                           std::to_string(at(r, "CLAIM")));
    // Provider LIC100P1MCR (DOE01, SMITH01; ZED01 has no line), then LIC200P2MCR;
    // claims number on from BS's two.
    EXPECT_EQ(clms, (std::vector<std::string>{"1/1/3", "1/2/4", "2/1/5"}));

    db::Database data(inst.data());
    // Ordering by UCN makes the indexes below fixed: rows 0 and 1 are the claims of BS, rows 2 to
    // 4 those of MC.
    const db::RowSet hx =
        data.queryAll("SELECT UCN, CAR_ABBR, CHARTNO, DOS1, DOS2, PROCMOD, CHARGE, PROVIDER, PROV_ID, BATCH FROM "
                      "HIST_TMP ORDER BY UCN");
    ASSERT_EQ(hx.rows.size(), 5u);
    EXPECT_EQ(std::get<std::string>(hx.at(0, "CHARTNO")), "KIDD01-1005");  // the patient's chart, not GKIDD's
    EXPECT_EQ(std::get<std::string>(hx.at(1, "CHARTNO")), "O'BRIEN01-1004");
    EXPECT_EQ(std::get<std::string>(hx.at(3, "CHARTNO")), "SMITH01-1001");
    EXPECT_EQ(std::get<std::string>(hx.at(3, "DOS1")), "2024-01-05");
    // monostate is a database null: a claim with a single service date has no second date, not a
    // copy of the first.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(hx.at(3, "DOS2")));
    EXPECT_EQ(std::get<std::string>(hx.at(3, "PROCMOD")), "85025");  // the last line's procedure
    EXPECT_DOUBLE_EQ(std::get<double>(hx.at(3, "CHARGE")), 125.0);
    EXPECT_EQ(std::get<std::string>(hx.at(3, "PROVIDER")), "SMITH CLINIC");
    EXPECT_EQ(std::get<std::string>(hx.at(3, "PROV_ID")), "P1MCR");  // the first of two provider-ID rows
    EXPECT_EQ(std::get<std::string>(hx.at(4, "BATCH")), " 43");
}

// Letters of the practice's code page that have no plain form in a claim
// file ("½", "©", "€") are never dropped without a word: the claim is left
// out and the value named, as for a letter the code page cannot hold.
TEST_F(GeneratorRun, ACharacterWithNoFoldLeavesItsClaimOutNamed) {
    db::Database(alta).exec("UPDATE ABC04 SET ADDRESS1 = ?, LASTNAME = ? WHERE CODE = 'DOE01'",
                            {std::string("1\xBD Oak St \xA9"), std::string("DOE\x80")});
    for (int i = 0; i < 4; ++i)
        prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    bool named = false;
    // The boxes are searched by their text, so neither the number nor the order of the other boxes
    // matters here.
    for (const auto& call : prompter.calls())
        if (call.text.find("Claim DOE01-") != std::string::npos) {
            named = true;
            EXPECT_NE(call.text.find(":ADDRESS1"), std::string::npos) << call.text;
            EXPECT_NE(call.text.find(":LASTNAME"), std::string::npos) << call.text;
            EXPECT_NE(call.text.find("cannot be written to a claim file"), std::string::npos) << call.text;
        }
    EXPECT_TRUE(named);
    for (const char* abbr : {"BS", "MC"}) {
        // A carrier left without any claim has no file, so a missing file is acceptable; a file
        // that exists must not hold the claim.
        if (!fsx::exists(claimFile(abbr)))
            continue;
        const std::string file = readable(testsupport::readBytes(claimFile(abbr)));
        // These are the texts that silent dropping would produce: '1½ Oak St' would shrink to '1
        // OAK ST' and 'DOE€' to 'DOE'.
        EXPECT_EQ(file.find("1 OAK ST"), std::string::npos) << file;
        EXPECT_EQ(file.find("*DOE*"), std::string::npos) << file;
    }
    const db::RowSet hx = db::Database(inst.data()).queryAll("SELECT CHARTNO FROM HIST_TMP");
    // rfind with start 0 yields 0 only when the chart number begins with DOE01-. The history must
    // lack the claim too, or it would be recorded as sent without being in a file.
    for (std::size_t r = 0; r < hx.rows.size(); ++r)
        EXPECT_NE(std::get<std::string>(hx.at(r, "CHARTNO")).rfind("DOE01-", 0), 0u);
}

// Two workstations on one data folder: while another program's claim run
// holds the folder, a run is told and writes nothing; once it is over, the
// run goes ahead.
TEST_F(GeneratorRun, AnotherWorkstationsRunInTheDataFolderIsWaitedFor) {
    // The system lets the lock go with the program.
    testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
        // The hold is a local of the child, so it lasts until the lambda returns. hear() keeps the
        // child there until the parent speaks.
        const batch::ClaimRunHold hold = batch::TakeClaimRun(inst.data());
        line.tell(hold.held() ? 'y' : 'n');
        line.hear();
    });
    // Waiting for the answer ensures that the lock is really taken before the run starts; without
    // it the two programs would race.
    ASSERT_EQ(child.hear(), 'y');
    // The table stands for work the other run has in progress. Checking afterwards that it still
    // exists shows that a refused run doesn't clear it away.
    common::tables::CreateTempHXTable(inst.data());  // the other run's claim table
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 1u);
    // Only the start of the message is compared, because the rest names whoever holds the folder.
    EXPECT_EQ(prompter.calls()[0].text.rfind("Claims are being got or checked in this data folder by ", 0), 0u)
        << prompter.calls()[0].text;
    EXPECT_TRUE(fsx::exists(inst.data() / "HIST_TMP.dbf"));
    EXPECT_FALSE(fsx::exists(claimFile("MC")));
    EXPECT_TRUE(outbox.rows.rows().empty());

    // tell() lets the child go on and wait() sees it end. Both have to come before the second run,
    // which could otherwise still find the folder held.
    ASSERT_TRUE(child.tell());
    child.wait();
    // The table made above goes first, so the second run doesn't begin by settling a left-over.
    fsx::remove(inst.data() / "HIST_TMP.dbf");
    prompter.reply(dlg::UserReply::OK);  // the claim without a qualifying line
    EXPECT_EQ(run(), GeneratorEnd::Completed);
    EXPECT_TRUE(fsx::exists(claimFile("MC")));
}

// Two workstations with data folders of their own on one practice: while
// the other program's claim run holds the practice, a run is told and
// writes nothing. Its own run then holds the practice past the generator,
// until the batch run that marks the claims ends.
TEST_F(GeneratorRun, AnotherDataFoldersRunOnThePracticeIsWaitedFor) {
    testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
        // This takes the practice's lock and not the data folder's, so the refusal below can only
        // come from the practice.
        const batch::PracticeRunTake take = batch::TakeFolderPracticeRun(alta.string(), "ABC");
        line.tell(take.hold ? 'y' : 'n');
        line.hear();
    });
    ASSERT_EQ(child.hear(), 'y');
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text.rfind("Claims of this practice are being got or checked by ", 0), 0u)
        << prompter.calls()[0].text;
    // Here no claim table was made beforehand, so its absence shows that the refusal comes before
    // the generator creates one.
    EXPECT_FALSE(fsx::exists(inst.data() / "HIST_TMP.dbf"));
    EXPECT_FALSE(fsx::exists(claimFile("MC")));
    EXPECT_TRUE(outbox.rows.rows().empty());

    ASSERT_TRUE(child.tell());
    child.wait();
    prompter.reply(dlg::UserReply::OK);  // the claim without a qualifying line
    EXPECT_EQ(run(), GeneratorEnd::Completed);
    EXPECT_TRUE(fsx::exists(claimFile("MC")));

    // Another program finds the practice held until the batch run ends.
    const auto freeForOthers = [&] { return testsupport::FreeForAnotherProgram(alta / ".ClaimRun.ABC.lock"); };
    // The run is over but its practice hold is not. Asking from another program matters, since a
    // program may well be let through a lock it already holds itself.
    EXPECT_FALSE(freeForOthers());
    { const batch::ClaimRunHold batchRun = batch::TakeClaimRun(inst.data()); }
    // Taking the claim run and letting it go at the closing brace is what ends the practice hold
    // as well.
    EXPECT_TRUE(freeForOthers());
}

// Killed half-way through a carrier's claims: the claim file never takes
// its name (nothing offers a half file as a claim file), and the next run
// removes the part and writes the file whole under the first name.
TEST_F(GeneratorRun, AClaimFileOfARunKilledHalfWayIsNeverOfferedAndTheNextRunRemovesIt) {
    // After the fork each process has its own copy of the prompter, out-box and shared values, but
    // both work on the same folders. So the parent sees the files the child left, and none of its
    // queued replies.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct KillingView : NullView {
            void showClaim(const std::string& text) override {
                // SIGKILL can't be caught, so no destructor and no clean-up runs. The second claim
                // shown is late enough for a file to have been started and too early for it to be
                // complete.
                if (++shown == 2)
                    ::raise(SIGKILL);
                NullView::showClaim(text);
            }
            int shown = 0;
        } killing;
        prompter.reply(dlg::UserReply::OK);
        // The child opens its own connection instead of using run(), because it needs the killing
        // view in place of the fixture's.
        apdb::DbfConnection connection(alta);
        PracticeClaimData data(connection, "ABC");
        RunGenerator({shared, inst.store(), prompter, outbox, killing}, data, LoadTemplate(alta, "PROF"),
                     AltaPoint5Policy(), now);
        ::_exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // This tells the intended death from an early end of the run, which would have come back as
    // exit code 3.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::vector<std::string> left;
    // The pattern '*.U*' matches both a finished MC261213.UN0 and a started MC261213.UN0.part, so
    // neither kind can slip past the check.
    for (const char* abbr : {"BS", "MC"})
        for (const auto& e : fs::list(inst.data() / "carriers" / abbr, "*.U*"))
            left.push_back(e.name);
    // An empty list would let the loop below pass without having looked at anything.
    ASSERT_FALSE(left.empty());
    for (const std::string& name : left)
        EXPECT_EQ(name.substr(name.size() - 5), ".part") << name;

    prompter.reply(dlg::UserReply::OK);  // the claim without a qualifying line
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    for (const char* abbr : {"BS", "MC"}) {
        std::vector<std::string> names;
        for (const auto& e : fs::list(inst.data() / "carriers" / abbr, "*.U*"))
            names.push_back(e.name);
        // The whole list is compared: the part is gone, and the new file has .UN0, not .UN1, so
        // the killed run used up no name.
        EXPECT_EQ(names, std::vector<std::string>{std::string(abbr) + "261213.UN0"}) << abbr;
    }
}

TEST_F(GeneratorRun, ATemplateThatEndsEarlyStopsTheRunAndTakesThePartialCarrierAway) {
    // Without its 2400 rows the template runs out when the generator looks for the service lines,
    // in the middle of the first carrier.
    db::Database(alta).exec("DELETE FROM ANSIFORM WHERE LOOP = '2400'");
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);  // the two stop messages
    EXPECT_EQ(run(), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].text.rfind("Error 3021: No Current Record", 0), 0u);
    EXPECT_FALSE(fsx::exists(claimFile("BS")));
    // The work table has to go along with the claim file; either one left alone would describe a
    // carrier that was never finished.
    EXPECT_FALSE(fsx::exists(inst.data() / "carriers" / "BS" / "BSANSI.dbf"));
    EXPECT_EQ(outbox.rows.size(), 0u);
    EXPECT_EQ(shared.CarriersToCheck.count(), 0);
    EXPECT_FALSE(shared.ClaimsReadyToCheck);
}

// Abort in a later carrier: the carriers the run finished are taken away
// too, so nothing waits in the out-box for a check that never comes.
TEST_F(GeneratorRun, AbortInALaterCarrierLeavesNothingOfTheRunBehind) {
    // BS comes first and passes through the real selectClaim, so it is finished by the time MC
    // throws. That gives the run something complete to take back.
    struct FailInMC : PracticeClaimData {
        using PracticeClaimData::PracticeClaimData;
        void selectClaim(const BatchClaim& claim) override {
            if (claim.carAbbr.rfind("MC", 0) == 0)
                throw NumberedError(3021, "No current record");
            PracticeClaimData::selectClaim(claim);
        }
    };
    apdb::DbfConnection connection(alta);
    FailInMC data(connection, "ABC");
    // One box and one reply: Abort ends the run at once, with no second message.
    prompter.reply(dlg::UserReply::Abort);
    EXPECT_EQ(RunGenerator({shared, inst.store(), prompter, outbox, view}, data, LoadTemplate(alta, "PROF"),
                           AltaPoint5Policy(), now),
              GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 1u);
    for (const char* abbr : {"BS", "MC"}) {
        EXPECT_FALSE(fsx::exists(claimFile(abbr))) << abbr;
        EXPECT_FALSE(fsx::exists(inst.data() / "carriers" / abbr / (std::string(abbr) + "ANSI.dbf"))) << abbr;
    }
    EXPECT_EQ(outbox.rows.size(), 0u);
    EXPECT_EQ(shared.CarriersToCheck.count(), 0);
    EXPECT_FALSE(shared.ClaimsReadyToCheck);
    EXPECT_FALSE(fsx::exists(inst.data() / "HIST_TMP.dbf"));
}

// A settings store that cannot be written (its lock file cannot be opened):
// the box says why the batch number was not stored, and Abort leaves nothing
// of the run behind.
TEST_F(GeneratorRun, ABatchNumberThatCannotBeStoredIsToldWithItsReason) {
    // A directory in the lock file's place makes the open fail for any user, root included, which
    // removing permissions would not. The old lock file has to go first, or the directory couldn't
    // take its name.
    fsx::path lock = inst.store().file();
    lock += ".lock";
    fsx::remove(lock);
    fsx::create_directory(lock);
    prompter.reply(dlg::UserReply::Abort);
    EXPECT_EQ(run(), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 1u);
    const std::string box = prompter.calls()[0].text;
    EXPECT_NE(box.find("The batch number could not be written to the settings: "), std::string::npos) << box;
    // The box passes on the path and the system's own reason, so the user can tell what to repair.
    EXPECT_NE(box.find("Cannot open the lock file \"" + lock.string() + "\": Is a directory"), std::string::npos)
        << box;
    EXPECT_EQ(outbox.rows.size(), 0u);
    EXPECT_EQ(shared.CarriersToCheck.count(), 0);
    EXPECT_FALSE(fsx::exists(inst.data() / "HIST_TMP.dbf"));
}

TEST_F(GeneratorRun, ACarrierWithAllClaimFileNamesTakenIsLeftOutAndNothingIsDeleted) {
    for (int n = 0; n < 100; ++n) {
        // The digit count decides the prefix, so the extension keeps three characters after the
        // dot: 7 gives .UN7 and 42 gives .U42.
        const std::string ext = (n < 10 ? ".UN" : ".U") + std::to_string(n);
        testsupport::writeBytes(claimFile("MC", ext.c_str()), "kept " + ext);
    }
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 1u);  // only MC's message: its claim without a line is never reached
    EXPECT_EQ(prompter.calls()[0].text, AllClaimFileNamesTakenMessage("MC", inst.data() / "carriers" / "MC/"));
    // Each file was written with its own name as content, so an overwritten .UN0 would show.
    EXPECT_EQ(testsupport::readBytes(claimFile("MC")), "kept .UN0");
    ASSERT_EQ(shared.CarriersToCheck.count(), 1);
    EXPECT_EQ(shared.CarriersToCheck.row(1).carrierAbbr, "BS");
    // Only the two claims of BS count; the claims of a carrier that is left out add nothing to the
    // total.
    EXPECT_EQ(shared.TotalClaimCount, 2);
}

TEST_F(GeneratorRun, CarriersThatAreNotInstalledAreNamedAndSkipped) {
    testsupport::makeTableFromCsv(kFixtures.parent_path() / "carriers" / "MCARRIER.csv", inst.data(), "MCARRIER");
    // QQ gets a full name in the carrier table but no carrier folder, while NI is in neither. That
    // difference leads to the two different box titles.
    db::Database(inst.data())
        .exec("INSERT INTO MCARRIER (CAR_ABBR, CAR_FULLNM) VALUES ('QQ', 'Quarry Health Plan')");
    db::Database(alta).exec("INSERT INTO ECLAIMS (CAR_ABBR, PRVUNQID, SBR_CODE, PAT_CODE, INVOICE) VALUES "
                            "('QQ', 'X', 'DOE01', 'DOE01', 1003), ('NI', 'X', 'DOE01', 'DOE01', 1003), "
                            "('../x', 'X', 'DOE01', 'DOE01', 1003)");
    for (int i = 0; i < 4; ++i)
        prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    std::vector<std::string> titles;
    for (const auto& c : prompter.calls())
        titles.push_back(c.title);
    // "../x" sorts first, then BS, MC (with its claim without a line), NI, QQ.
    EXPECT_EQ(titles, (std::vector<std::string>{"Incorrect Carrier Abbreviation detected!", "Quillmark",
                                                "Incorrect Carrier Abbreviation detected!", "Carrier Not Configured"}));
    // Index 3 is the last box, the one for QQ. Its text uses the full name from MCARRIER next to
    // the abbreviation.
    EXPECT_NE(prompter.calls()[3].text.find("'Quarry Health Plan' (QQ)"), std::string::npos);
    // The three added claims belong to skipped carriers, so the totals equal those of a run
    // without them.
    EXPECT_EQ(shared.CarriersToCheck.count(), 2);
    EXPECT_EQ(shared.TotalClaimCount, 5);
}

TEST_F(GeneratorRun, InstitutionalClaimsUseTheirOwnTemplateAndCommandRows) {
    prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run("UB92"), GeneratorEnd::Completed);
    const std::string text = readable(testsupport::readBytes(claimFile("MC")));
    // SV2 and CL1 are segments of an institutional claim, so finding them shows that the other
    // template was followed.
    EXPECT_NE(text.find("SV2*0450*HC:99213*75*UN*1~"), std::string::npos);
    EXPECT_NE(text.find("CL1*3*1*01~"), std::string::npos);
    EXPECT_NE(text.find("SBR*P*18*******MA~"), std::string::npos);  // from UB92ICMD
}

TEST_F(GeneratorRun, ABrokenTemplateRowIsReportedAndTheRunGoesOn) {
    // XX is no type the generator can fill, so the row yields no element while the rows around it
    // stay good.
    db::Database(alta).exec("UPDATE ANSIFORM SET TYPE = 'XX' WHERE SEGELEMENT = '1300-01'");
    for (int i = 0; i < 4; ++i)
        prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    int reported = 0;
    // The comparison gives true or false, added as 1 or 0, so the loop counts the boxes that begin
    // with this text.
    for (const auto& c : prompter.calls())
        reported += c.text.rfind("Incomplete Type field:\r\nSegment Index: 1300\r\nLoop: 2010AA\r\nElement: N301", 0) == 0;
    EXPECT_EQ(reported, 3);  // one per provider level: BS's one, MC's two
    const std::string line = "\"Incomplete Type:\", \"1300-N301\",\"Loop: 2010AA\", \"Value For Type: 'XX'\"";
    const std::string csv = testsupport::readBytes(inst.data() / "APFORMERRORS.csv");
    // The line already contains quotation marks and is wrapped in one more pair without doubling
    // the inner ones, so a written line begins with two marks. Readers of this file have to expect
    // that form.
    const std::string written = "\"" + line + "\"\r\n";
    // Comparing the whole file rules out a heading line and any further entry.
    EXPECT_EQ(csv, written + written + written);
    // The address line's element never comes: the N3 segment is not written; the rest is.
    const std::string text = readable(testsupport::readBytes(claimFile("MC")));
    EXPECT_EQ(text.find("N3*100 Main St~"), std::string::npos);
    EXPECT_NE(text.find("CLM*1001*"), std::string::npos);
}

// Claims in memory, each with its number of lines, and records of no values.
class ListedClaims : public ClaimData {
public:
    explicit ListedClaims(std::vector<std::pair<BatchClaim, int>> claims) : claims_(std::move(claims)) {}
    std::vector<std::string> carriers() override { return {"MC"}; }
    // The carrier name is ignored, which is enough because carriers() offers MC alone.
    std::vector<BatchClaim> claimsOf(const std::string&) override {
        std::vector<BatchClaim> out;
        for (const auto& c : claims_)
            out.push_back(c.first);
        return out;
    }
    // Claims are told apart by invoice, so the invoices in one list must differ: with a repeated
    // one the later entry's line count would win. An unknown invoice leaves the count of the claim
    // before.
    void selectClaim(const BatchClaim& claim) override {
        for (const auto& c : claims_)
            if (c.first.invoice == claim.invoice)
                lines_ = c.second;
    }
    int lineCount() const override { return lines_; }
    void selectLine(int) override {}
    void selectParties() override {}
    void lookUpFeeCode() override {}
    void setLineNumber(int n) override { line_ = n; }
    // No record exists under any alias. That works because the template used with this class holds
    // literals only, so no field has to be read.
    const RecordRow* record(std::string_view) const override { return nullptr; }
    std::optional<RecordRow> providerIdRow(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<RecordRow> feeRow(const std::string&, const std::string&) override { return std::nullopt; }
    int lineNumber() const override { return line_; }
    std::string feeCode() const override { return {}; }

private:
    std::vector<std::pair<BatchClaim, int>> claims_;
    int lines_ = 0, line_ = 0;
};

// One literal segment per level: HL at 900 (2000A), 2400 (2000B), CLM at
// 5500 and LX at 16100.
TemplateCursor levelTemplate() {
    std::vector<TemplateRow> rows;
    // A segment takes two rows with the same index and loop: element 0 carries the segment's name
    // and element 1 a literal X. For 900 they are called 900-0 and 900-1, and the first is written
    // HL*X.
    auto seg = [&](int segIndex, const char* loop, const char* id) {
        TemplateRow name, value;
        name.segIndex = value.segIndex = segIndex;
        name.loop = value.loop = loop;
        name.type = value.type = "L";
        name.element = 0;
        name.result = id;
        value.element = 1;
        value.result = "X";
        name.segElement = std::to_string(segIndex) + "-0";
        value.segElement = std::to_string(segIndex) + "-1";
        rows.push_back(name);
        rows.push_back(value);
    };
    // NM1 at 700 and SE at 24000 lie outside the levels, before and after them, so the tests can
    // cut them off by index.
    seg(700, "1000B", "NM1");
    seg(900, "2000A", "HL");
    seg(2400, "2000B", "HL");
    seg(5500, "2300", "CLM");
    seg(16100, "2400", "LX");
    seg(24000, "2600", "SE");
    return TemplateCursor(std::move(rows));
}

TEST_F(GeneratorRun, LevelsOpenOnTheProviderAndOnTheSubscriberAndPatientPair) {
    auto claim = [](const char* prv, const char* sbr, const char* pat, int invoice) {
        BatchClaim c;
        c.carAbbr = "MC";
        c.prvUnqId = prv;
        c.sbrCode = sbr;
        c.patCode = pat;
        c.invoice = invoice;
        return c;
    };
    // AB with C and A with BC both read ABC when joined, so claims 1 and 2 show that the codes are
    // compared one by one. Claim 3 repeats the pair of claim 2 and stays in its level.
    ListedClaims data({{claim("P1", "AB", "C", 1), 1},
                       {claim("P1", "A", "BC", 2), 2},  // the same letters, another subscriber and patient
                       {claim("P1", "A", "BC", 3), 1},  // the same pair: no new subscriber level
                       {claim("P2", "", "", 4), 1}});   // blank codes after a provider change still open one
    ASSERT_EQ(RunGenerator({shared, inst.store(), prompter, outbox, view}, data, levelTemplate(), AltaPoint5Policy(),
                           now),
              GeneratorEnd::Completed);
    const db::RowSet rows = db::Database(inst.data() / "carriers" / "MC")
                                .queryAll("SELECT SEGINDEX, PRVHL, SBRHL, CLAIM, DETAIL, LOOP FROM MCANSI");
    std::vector<std::string> levels;
    // Each row becomes one text, index:provider/subscriber/claim/line and then the loop. So
    // 16100:1/2/2/2 is the second line of claim 2, under provider 1 and subscriber 2.
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const auto n = [&](const char* c) { return std::to_string(std::get<std::int64_t>(rows.at(r, c))); };
        const auto seg = std::get<std::int64_t>(rows.at(r, "SEGINDEX"));
        if (seg >= 900 && seg < 24000)
            levels.push_back(n("SEGINDEX") + ":" + n("PRVHL") + "/" + n("SBRHL") + "/" + n("CLAIM") + "/" +
                             n("DETAIL") + " " + std::get<std::string>(rows.at(r, "LOOP")));
    }
    // A new provider sets the subscriber count back, and P2 starts with 2/1, while claim numbers
    // run on to 4. The line number begins again at 1 in each claim and is 0 on rows above the
    // lines.
    EXPECT_EQ(levels, (std::vector<std::string>{
                          "900:1/0/0/0 2000A", "2400:1/1/0/0 2000B", "5500:1/1/1/0 2300", "16100:1/1/1/1 2400",
                          "2400:1/2/0/0 2000B", "5500:1/2/2/0 2300", "16100:1/2/2/1 2400", "16100:1/2/2/2 2400",
                          "5500:1/2/3/0 2300", "16100:1/2/3/1 2400", "900:2/0/0/0 2000A", "2400:2/1/0/0 2000B",
                          "5500:2/1/4/0 2300", "16100:2/1/4/1 2400"}));
}

// Claims 1 (one line), 2 (two lines) and 3 (one line); the second line of
// claim 2 fails `failures` times, after its claim's segments were built.
class FailingClaims : public ListedClaims {
public:
    explicit FailingClaims(int failures)
        : ListedClaims({{claim(1), 1}, {claim(2), 2}, {claim(3), 1}}), failures_(failures) {}
    // Static, so the constructor can build its list with it before the object exists. Each invoice
    // gets its own subscriber and patient code, which makes the chart number for invoice 2 S2-2.
    static BatchClaim claim(int invoice) {
        BatchClaim c;
        c.carAbbr = "MC";
        c.prvUnqId = "P1";
        c.sbrCode = "S" + std::to_string(invoice);
        c.patCode = c.sbrCode;
        c.invoice = invoice;
        return c;
    }
    // The base class sets the line count first; the number kept here only tells selectLine which
    // claim is being read.
    void selectClaim(const BatchClaim& claim) override {
        ListedClaims::selectClaim(claim);
        current_ = claim.invoice;
    }
    void selectLine(int index) override {
        // The index counts from 0, so 1 is the second line. The counter goes down only when claim
        // 2 reaches that line: with failures at 1 the first try throws and a retry passes, with 2
        // the retry throws again.
        if (current_ == 2 && index == 1 && failures_-- > 0)
            throw NumberedError(3021, "No current record");
    }

private:
    int failures_;
    int current_ = 0;
};

TEST_F(GeneratorRun, AFailureInsideAClaimWritesItWholeOnRetryAndLeavesItWholeOutOnIgnore) {
    struct Case {
        const char* name;
        std::vector<dlg::UserReply> replies;  // after the first error box
        int failures;
        std::vector<std::string> segments;  // SEGINDEX:CLAIM/DETAIL of the claim rows
        std::vector<std::string> charts;    // HIST_TMP, in order
    };
    // After Retry claim 2 appears once, with both its lines and no leftovers of the first try.
    // After Ignore it vanishes and S3 takes number 2, so the numbering has no gap. The closing OK
    // answers the box that names the claim left out.
    const Case cases[] = {
        {"retry", {dlg::UserReply::Retry}, 1,
         {"5500:1/0", "16100:1/1", "5500:2/0", "16100:2/1", "16100:2/2", "5500:3/0", "16100:3/1"},
         {"S1-1", "S2-2", "S3-3"}},
        {"ignore", {dlg::UserReply::Ignore, dlg::UserReply::OK}, 1,
         {"5500:1/0", "16100:1/1", "5500:2/0", "16100:2/1"},
         {"S1-1", "S3-3"}},
        {"retry then ignore", {dlg::UserReply::Retry, dlg::UserReply::Ignore, dlg::UserReply::OK}, 2,
         {"5500:1/0", "16100:1/1", "5500:2/0", "16100:2/1"},
         {"S1-1", "S3-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own installation and shared values; otherwise the second one would
        // find MC261213.UN0 taken and batch numbers used.
        testsupport::SampleInstallation here{"apfail"};
        common::SharedValues values;
        values.DataFolder = here.data().string();
        dlg::ScriptedPrompter answers;
        testsupport::ListOutbox box;
        for (dlg::UserReply r : c.replies)
            answers.reply(r);
        FailingClaims data(c.failures);
        ASSERT_EQ(RunGenerator({values, here.store(), answers, box, view}, data, levelTemplate(), AltaPoint5Policy(),
                               now),
                  GeneratorEnd::Completed);
        // No reply may be left over: a box that didn't open would otherwise go unnoticed.
        EXPECT_EQ(answers.pending(), 0u);
        EXPECT_EQ(answers.calls().front().title, "Error");
        // Two charts instead of three mark the cases in which claim 2 was left out, and only those
        // end with the box naming it.
        if (c.charts.size() == 2) {
            EXPECT_EQ(answers.calls().back().text, LeftOutClaimMessage("S2-2", 2));
        }

        const db::RowSet rows =
            db::Database(here.data() / "carriers" / "MC").queryAll("SELECT SEGINDEX, CLAIM, DETAIL FROM MCANSI");
        std::vector<std::string> segments;
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            const auto n = [&](const char* col) { return std::to_string(std::get<std::int64_t>(rows.at(r, col))); };
            const auto seg = std::get<std::int64_t>(rows.at(r, "SEGINDEX"));
            // The lower bound leaves out the provider and subscriber rows, the upper one the
            // closing segment.
            if (seg >= 5500 && seg < 24000)
                segments.push_back(n("SEGINDEX") + ":" + n("CLAIM") + "/" + n("DETAIL"));
        }
        EXPECT_EQ(segments, c.segments);
        const std::string file = readable(testsupport::readBytes(here.data() / "carriers" / "MC" / "MC261213.UN0"));
        std::size_t clms = 0;
        // The work table and the claim file are checked apart, since a half-built claim could be
        // taken out of one and stay in the other.
        for (std::size_t at = file.find("CLM*"); at != std::string::npos; at = file.find("CLM*", at + 1))
            ++clms;
        EXPECT_EQ(clms, c.charts.size());

        const db::RowSet hx = db::Database(here.data()).queryAll("SELECT UCN, CHARTNO FROM HIST_TMP ORDER BY UCN");
        std::vector<std::string> charts;
        for (std::size_t r = 0; r < hx.rows.size(); ++r) {
            charts.push_back(std::get<std::string>(hx.at(r, "CHARTNO")));
            // UCN must run 1, 2, 3 in the history table as well, so a claim left out doesn't use
            // up a number.
            EXPECT_EQ(std::get<std::int64_t>(hx.at(r, "UCN")), static_cast<std::int64_t>(r + 1));
        }
        EXPECT_EQ(charts, c.charts);
        EXPECT_EQ(values.TotalClaimCount, static_cast<std::int32_t>(c.charts.size()));
        ASSERT_EQ(box.rows.size(), 1u);
        EXPECT_EQ(box.rows.rows()[0].field(5), std::to_string(c.charts.size()));
    }
}

TEST_F(GeneratorRun, ACarrierWhoseEveryClaimIsLeftOutIsNeverOfferedForChecking) {
    // Claims are found as usual, but no line can be read, so Ignore leaves the carrier with no
    // claim at all.
    struct Throwing : ListedClaims {
        using ListedClaims::ListedClaims;
        void selectLine(int) override { throw NumberedError(3021, "No current record"); }
    } failing({{FailingClaims::claim(2), 1}});
    prompter.reply(dlg::UserReply::Ignore).reply(dlg::UserReply::OK);
    ASSERT_EQ(RunGenerator({shared, inst.store(), prompter, outbox, view}, failing, levelTemplate(),
                           AltaPoint5Policy(), now),
              GeneratorEnd::Completed);
    EXPECT_FALSE(fsx::exists(claimFile("MC")));
    // The run still ends as completed, yet file, work table, out-box row and check entry are all
    // absent, as if the carrier had never come up.
    EXPECT_FALSE(fsx::exists(inst.data() / "carriers" / "MC" / "MCANSI.dbf"));
    EXPECT_EQ(outbox.rows.size(), 0u);
    EXPECT_EQ(shared.CarriersToCheck.count(), 0);
    EXPECT_FALSE(shared.ClaimsReadyToCheck);
}

// With the practice gone every claim fails: each gets its error box, and
// the claims left out are named together once, not in a second box each.
TEST_F(GeneratorRun, ClaimsLeftOutAfterErrorsGiveOneBoxEachAndAreNamedOnce) {
    struct Throwing : ListedClaims {
        using ListedClaims::ListedClaims;
        void selectLine(int) override { throw NumberedError(3021, "No current record"); }
    } failing({{FailingClaims::claim(2), 1}, {FailingClaims::claim(3), 1}, {FailingClaims::claim(4), 1}});
    prompter.reply(dlg::UserReply::Ignore).reply(dlg::UserReply::Ignore).reply(dlg::UserReply::Ignore);
    // Three errors take an Ignore each; this last reply is for the one box that lists the claims
    // together.
    prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(RunGenerator({shared, inst.store(), prompter, outbox, view}, failing, levelTemplate(),
                           AltaPoint5Policy(), now),
              GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(prompter.calls()[i].title, "Error");
    const std::string& named = prompter.calls()[3].text;
    for (const char* claim : {"S2-2 (invoice 2)", "S3-3 (invoice 3)", "S4-4 (invoice 4)"})
        EXPECT_NE(named.find(claim), std::string::npos) << named;
}

TEST_F(GeneratorRun, AMissingPracticeTableStopsTheRunBeforeAnythingIsWritten) {
    // The table is missing from the start, and the absence of HIST_TMP below shows that the
    // failure comes before the generator makes its own tables.
    fsx::remove(alta / "ABC16.dbf");
    prompter.reply(dlg::UserReply::Abort);
    EXPECT_EQ(run(), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error");
    EXPECT_NE(prompter.calls()[0].text.find("in DizuVIDERuvid"), std::string::npos);
    EXPECT_FALSE(fsx::exists(inst.data() / "HIST_TMP.dbf"));
    EXPECT_FALSE(fsx::exists(claimFile("MC")));
    EXPECT_EQ(outbox.rows.size(), 0u);
    EXPECT_FALSE(shared.ClaimsReadyToCheck);
}

// A number held by this run's out-box row, by a row listed from the saved
// out-box (no key, the number as its text) or by a kept copy in ClaimFiles
// is never given again.
TEST_F(GeneratorRun, ABatchNumberHeldByAnUnsentOrKeptFileGivesWayToTheNextFreeOne) {
    struct Case {
        const char* name;
        // Each case puts batch number 1 in use in its own way, given the out-box and the data
        // folder to do it with.
        std::function<void(testsupport::ListOutbox&, const fsx::path&)> hold;
    };
    const Case cases[] = {
        {"key", [](testsupport::ListOutbox& box, const fsx::path&) {
             intake::OutboxRow row;
             row.key = "BATCH 1";
             box.rows.add(row);
         }},
        {"saved row", [](testsupport::ListOutbox& box, const fsx::path&) {
             intake::OutboxRow row;
             row.text() = "1";
             box.rows.add(row);
         }},
        {"kept copy", [](testsupport::ListOutbox&, const fsx::path& data) {
             fsx::create_directories(data / "ClaimFiles");
             testsupport::writeBytes(data / "ClaimFiles" / "1.txt", "ISA*");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SampleInstallation here{"apbatch"};
        common::SharedValues values;
        values.DataFolder = here.data().string();
        const auto app = common::RegistryRoutines::at(here.store(), common::kApplicationSettings);
        // The count goes back to 1 after 9999. As 1 is held, the first carrier gets 2 and the
        // second 3; a plain step up would have given 10000.
        app.SetRegistryValue("BATCHID", 9999, reg::ValueType::DWord);
        dlg::ScriptedPrompter answers;
        testsupport::ListOutbox box;
        c.hold(box, here.data());
        answers.reply(dlg::UserReply::OK);
        // The installation is new for each case, but the practice's tables are the fixture's and
        // are used again.
        apdb::DbfConnection connection(alta);
        PracticeClaimData data(connection, "ABC");
        ASSERT_EQ(RunGenerator({values, here.store(), answers, box, view}, data, LoadTemplate(alta, "PROF"),
                               AltaPoint5Policy(), now),
                  GeneratorEnd::Completed);
        EXPECT_EQ(values.CarriersToCheck.row(1).batch, " 2");
        EXPECT_EQ(values.CarriersToCheck.row(2).batch, " 3");
        // The last number given out is what is stored, so the next run goes on from 3.
        EXPECT_EQ(app.getNumber("BATCHID"), 3);
    }
}

// The claims of an earlier run that went out in a finished file reach the
// history before the generator starts its own claim table; those never
// sent are dropped.
TEST_F(GeneratorRun, ALeftOverClaimTableIsSettledBeforeTheRun) {
    common::tables::CreateTempHXTable(inst.data());
    // The rows differ in ELEXFXD: OLD01-7 names the file it went out in, OLD02-8 has a null there.
    // That column decides which of them is kept.
    db::Database(inst.data())
        .exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, ELEXFXD, EXCLUDED) VALUES "
              "(1, 'OLD01-7', ' 5', 'MC261201.F01', 0), (2, 'OLD02-8', ' 5', NULL, 0)");
    prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    db::Database data(inst.data());
    const db::RowSet history = data.queryAll("SELECT CHARTNO FROM HISTORY");
    ASSERT_EQ(history.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(history.at(0, "CHARTNO")), "OLD01-7");
    EXPECT_EQ(data.queryAll("SELECT UCN FROM HIST_TMP WHERE CHARTNO LIKE 'OLD%'").rows.size(), 0u);
    // Five is the count of this run's own claims, so the table was started anew and not added to.
    EXPECT_EQ(data.queryAll("SELECT UCN FROM HIST_TMP").rows.size(), 5u);
}
}  // namespace
}  // namespace qm::altapoint
