/*
 * Drives BatchDriver from start to finish through tmrGo_Timer and checks the steps, messages and
 * tables a run leaves behind. WholeRun puts the real intake in front of the driver, while the
 * Driver tests use a recording intake that can be told to stop or fail at a given step. Queue,
 * replies and hooks must be in place before the timer call, because the run ends before that call
 * returns. What happens in the middle is seen through validation.onCheck and reports.onShow;
 * HIST_TMP in particular is read in onShow, since the completion removes it afterwards.
 */
#include "batch/batch_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/intake_steps.h"
#include "batch/run_fakes.h"
#include "platform/fs/fs.h"
#include "support/fixture_tables.h"

namespace qm::batch {
namespace {

namespace fsys = std::filesystem;
using dlg::UserReply;
using testing::RunSetup;

// The query has no ORDER BY, so a comparison with the result checks the order the rows come back
// in as well as their numbers. HIST_TMP must still exist when this runs, which is why the tests
// call it from reports.onShow.
std::vector<std::int64_t> ucnsOf(db::Database db) {
    std::vector<std::int64_t> out;
    auto rows = db.query("SELECT UCN FROM HIST_TMP");
    while (rows.next()) out.push_back(rows.integer(0));
    return out;
}

// Returns just the first column of the result as text, so the statement should select the wanted
// column first.
std::vector<std::string> columnOf(db::Database db, const std::string& sql) {
    std::vector<std::string> out;
    auto rows = db.query(sql);
    while (rows.next()) out.push_back(rows.text(0));
    return out;
}

// ---- a whole run through the real intake ---------------------------------

class WholeRun : public ::testing::Test {
protected:
    // Builds the tables and folders a real intake needs inside run.data, so that what the run
    // writes stays with this one test. The CSV copies come first because the path update below
    // works on the CARRIER table they create.
    void SetUp() override {
        const fsys::path fixtures(QM_FIXTURES_DIR);
        for (const char* t : {"CARRIER", "RCVIDS", "ANSI_SEG", "UB92_SEG"})
            testsupport::makeTableFromCsv(fixtures / "support" / (std::string(t) + ".csv"), run.data, t);
        // The slash matters: the prefix is joined straight onto the stored path, so a row holding
        // "x/y" becomes run.data + "/x/y".
        const std::string prefix = run.data.string() + "/";
        run.db().exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH", {prefix, prefix});
        // The input folders have to be there before the two claim files are copied into them
        // below.
        for (const char* folder : {"carriers/MC", "carriers/BS", "Mixed", "input/mc", "input/bs"})
            fsys::create_directories(run.data / folder);
        ASSERT_TRUE(fs::copyFile(fixtures / "claims/prof_small.837", run.data / "input/mc/MCELEX.UNC", true));
        ASSERT_TRUE(fs::copyFile(fixtures / "claims/nsf_one_carrier.txt", run.data / "input/bs/BSELEX.UNC", true));
    }
    RunSetup run;
};

TEST_F(WholeRun, TwoFilesGoThroughIntakeValidationAndIntoTheHistory) {
    run.queue("Medicare", "MC", (run.data / "input/mc/MCELEX.UNC").string());
    run.queue("Blue Shield", "BS", (run.data / "input/bs/BSELEX.UNC").string());
    run.shared.ErrorDecision = "{Stop}";  // left from an earlier run: must not stop this one

    std::vector<std::string> checked;  // abbreviation and X12 flag of each carrier handed to validation
    // Runs once for each file that reaches validation, and both runs append to the same list. The
    // order of the entries therefore shows which carriers were handed over with which file.
    run.validation.onCheck = [&](int) {
        for (const auto& c : run.shared.CarriersToCheck) {
            checked.push_back(c.carrierAbbr + c.x12);
            // The X12 carrier's finished file is made: its claims are stamped.
            if (c.isX12())
                run.db().exec("UPDATE HIST_TMP SET ELEXFXD = 'MC261212.F00' WHERE CAR_ABBR = ? AND "
                              "Trim(Coalesce(ELEXFXD, '')) = ''",
                              {c.carrierAbbr});
        }
    };
    // Captured while the reports are shown, as HIST_TMP is gone by the time tmrGo_Timer returns.
    std::vector<std::int64_t> ucnsAtReports;
    run.reports.onShow = [&] { ucnsAtReports = ucnsOf(run.db()); };

    // Takes the place of the recording intake of RunSetup; the remaining ports stay as they are
    // there, so validation and reports are still hooks.
    IntakeStepsOverIntake intake(run.shared, run.prompter, run.progress, run.store, run.outbox);
    BatchDriver driver(run.ports(intake));
    EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed);

    // The streamed front() is evaluated only when the expectation fails, and then the list has an
    // entry, so an empty list is no problem here.
    EXPECT_TRUE(run.prompter.calls().empty()) << run.prompter.calls().front().text;
    EXPECT_EQ(run.progress.captions, (std::vector<std::string>{"Processing Input File for Medicare",
                                                               "Processing Input File for Blue Shield"}));
    // Each entry is abbreviation plus flag: "MC" and "Y" give "MCY". The second file was queued
    // under BS but comes out as MC, so the carrier is taken from the claims and not from the queue
    // entry. A second "MCY" would mean the first file's carrier was still listed when the second
    // was checked.
    EXPECT_EQ(checked, (std::vector<std::string>{"MCY", "MCN"}));  // the NSF file names 12345 too
    // UCNs run on across the files of the run: 2 X12 claims, then the NSF claim.
    EXPECT_EQ(ucnsAtReports, (std::vector<std::int64_t>{1, 2, 3}));
    // The counter ends on the last number given out, not on the next free one.
    EXPECT_EQ(run.shared.ClaimUCNCounter, 3);

    // The completion: history appended, run tables gone, out-box shown, window unloaded.
    EXPECT_EQ(columnOf(run.db(), "SELECT LNAME FROM HISTORY"), (std::vector<std::string>{"DOE", "ROE", "DOE"}));
    EXPECT_FALSE(run.tableThere("HIST_TMP"));
    EXPECT_FALSE(run.tableThere("ERRORS"));
    EXPECT_EQ(run.outbox.rows.size(), 2u);
    // The out-box is brought up once and left open, in contrast to the progress window, which is
    // hidden and unloaded.
    EXPECT_EQ(run.outbox.slid, 1);
    EXPECT_EQ(run.outbox.unloaded, 0);
    EXPECT_TRUE(run.progress.hidden);
    EXPECT_TRUE(run.progress.unloaded);
    // The X12 and the NSF claims of the same carrier end up in separate tables within that
    // carrier's folder.
    EXPECT_TRUE(fs::exists(run.data / "carriers/MC/MCANSI.dbf"));
    EXPECT_TRUE(fs::exists(run.data / "carriers/MC/MCNSF.dbf"));
}

// ---- the driver's own behaviour, over stand-in intake steps ----------------

class Driver : public ::testing::Test {
protected:
    // A queued claim file of a few bytes.
    std::string claimFile(const std::string& name, const std::string& text = "ISA*") {
        const fsys::path p = run.data / name;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void and
        // this one returns the path.
        EXPECT_TRUE(fs::writeFile(p, text));
        return p.string();
    }
    // Makes a new driver for the call. Tests that must reach the driver during or after the run
    // build their own instead.
    RunEnd runIt() {
        BatchDriver driver(run.ports());
        return driver.tmrGo_Timer();
    }
    // Keeps the recorded calls that begin with "move ", which tells what files the run actually
    // started on. From "move a.unc MC", "parse a.unc.pef" and "split", only the first is returned;
    // rfind with position 0 is a prefix test.
    std::vector<std::string> movesOnly() const {
        std::vector<std::string> out;
        for (const auto& c : run.intake.calls)
            if (c.rfind("move ", 0) == 0) out.push_back(c);
        return out;
    }
    RunSetup run;
};

TEST_F(Driver, EachFileRunsTheStepsInOrderAndShowsItsProgress) {
    const std::string a = claimFile("a.unc");
    run.queue("Medicare", "MC", a);
    run.intake.claims[a] = 12;
    // A leftover count that must not show up in the caption: the run is expected to display "Claim
    // 0 of 12", not 5 of 12.
    run.shared.ClaimsCheckedCount = 5;
    run.shared.ClaimUCNCounter = 40;  // from an earlier run

    EXPECT_EQ(runIt(), RunEnd::Completed);

    // Moving takes the queued path and carrier; the steps after it work on the ".pef" name, and
    // the split is recorded without a path.
    EXPECT_EQ(run.intake.calls, (std::vector<std::string>{"move " + a + " MC", "parse " + a + ".pef",
                                                          "count " + a + ".pef", "merge " + a + ".pef", "split"}));
    EXPECT_EQ(run.progress.actions,
              (std::vector<std::string>{"Examining Claims Batch", "Getting Claim and Record Count",
                                        "Loading Claims for Checking", "Parsing Claims files by Destination Payer",
                                        "Checking your claims for errors!"}));
    EXPECT_EQ(run.progress.checkingXofY, "Checking Claim 0 of 12");
    EXPECT_EQ(run.shared.TotalClaimCount, 12);
    // Had the counter carried on from the earlier run it would read 40 + 12 = 52.
    EXPECT_EQ(run.shared.ClaimUCNCounter, 12);  // restarted from 0
    EXPECT_EQ(run.validation.calls, 1);
}

// "{STOP}" is tested after moving, recognising and loading only; a stop skips
// the rest of that file without a question and the next file runs.
TEST_F(Driver, AStopInIntakeSkipsTheRestOfThatFile) {
    struct Case {
        const char* step;
        std::vector<const char*> stepsOfA;
        // Counts validations over both files of the case: 1 means only b.unc was checked, 2 means
        // the stopped a.unc was checked as well.
        int validations;
    } cases[] = {
        {"move", {"move"}, 1},
        {"parse", {"move", "parse"}, 1},
        {"count", {"move", "parse", "count", "merge"}, 1},  // caught after loading
        {"merge", {"move", "parse", "count", "merge"}, 1},
        {"split", {"move", "parse", "count", "merge", "split"}, 2},  // not tested after the split
    };
    // Each case gets a new RunSetup, since recorded calls, queue and stop setting would otherwise
    // leak into the next. For "count", a.unc contributes four steps and b.unc its full five, so
    // nine are expected in that order.
    for (const Case& c : cases) {
        RunSetup fresh;
        const fsys::path a = fresh.data / "a.unc", b = fresh.data / "b.unc";
        fs::writeFile(a, "x");
        fs::writeFile(b, "x");
        fresh.queue("Medicare", "MC", a.string());
        fresh.queue("Blue Shield", "BS", b.string());
        // Keyed by the queued path, also for the steps that are handed the ".pef" name.
        fresh.intake.stopAfter[a.string()] = c.step;
        BatchDriver driver(fresh.ports());
        EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed) << c.step;

        std::vector<std::string> expected;
        for (const char* s : c.stepsOfA) expected.push_back(s);
        for (const char* s : {"move", "parse", "count", "merge", "split"}) expected.push_back(s);
        std::vector<std::string> steps;
        // Cuts a call down to its first word. "split" has no space, so find gives npos and substr
        // returns the whole word.
        for (const auto& call : fresh.intake.calls) steps.push_back(call.substr(0, call.find(' ')));
        EXPECT_EQ(steps, expected) << c.step;
        EXPECT_EQ(fresh.validation.calls, c.validations) << c.step;
        // Holds for "split" too: that file still goes on to validation, yet its earlier stop
        // raises no question there.
        EXPECT_TRUE(fresh.prompter.calls().empty()) << c.step;
        EXPECT_TRUE(fresh.progress.unloaded) << c.step;
    }
}

// A stop in validation of the second of three files asks whether to go on.
TEST_F(Driver, AStopInValidationBeforeTheLastFileAsksWhetherToGoOn) {
    // Three files of two claims each take UCNs 1-2, 3-4 and 5-6, so the numbers left at report
    // time tell which files' claims stayed in the run under either answer.
    for (UserReply answer : {UserReply::Yes, UserReply::No}) {
        RunSetup fresh;
        std::vector<std::string> files;
        for (const char* name : {"a.unc", "b.unc", "c.unc"}) {
            files.push_back((fresh.data / name).string());
            fs::writeFile(files.back(), "x");
            fresh.queue("Medicare", "MC", files.back());
            fresh.intake.claims[files.back()] = 2;
        }
        // The argument is the running number of the check, starting at 1, so the stop falls on
        // b.unc with one file still to come.
        fresh.validation.onCheck = [&](int call) {
            if (call == 2) fresh.shared.ErrorDecision = "{Stop}";
        };
        std::vector<std::int64_t> ucnsAtReports;
        fresh.reports.onShow = [&] { ucnsAtReports = ucnsOf(fresh.db()); };
        fresh.prompter.reply(answer);

        BatchDriver driver(fresh.ports());
        EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed);

        ASSERT_EQ(fresh.prompter.calls().size(), 1u);
        const auto& box = fresh.prompter.calls()[0];
        EXPECT_EQ(box.title, "Continue with remaining claim files?");
        EXPECT_EQ(box.text, std::string(kContinueText));
        EXPECT_EQ(box.buttons, dlg::Buttons::YesNo);
        EXPECT_EQ(box.icon, dlg::Icon::None);
        // Compares two truths: the cancel text is the last action after No, but after Yes the
        // third file's steps add further actions behind it. The next check makes sure it was shown
        // in both cases.
        EXPECT_EQ(fresh.progress.actions.back() == "ERROR CHECK CANCELLED", answer == UserReply::No);
        EXPECT_NE(std::find(fresh.progress.actions.begin(), fresh.progress.actions.end(), "ERROR CHECK CANCELLED"),
                  fresh.progress.actions.end());
        EXPECT_EQ(fresh.reports.calls, 1);  // the completion runs either way
        if (answer == UserReply::Yes) {
            EXPECT_EQ(fresh.validation.calls, 3);
            // Going on keeps the stopped file's claims: 3 and 4 are still there beside those of
            // the third file.
            EXPECT_EQ(ucnsAtReports, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
        } else {
            // The third file is not touched; the stopped file's claims leave the
            // run, the first file's stay and reach the history.
            EXPECT_EQ(fresh.validation.calls, 2);
            EXPECT_EQ(fresh.intake.calls.back(), "split");
            // Claims 3 and 4 of the stopped file have been taken out again; 5 and 6 were never
            // loaded.
            EXPECT_EQ(ucnsAtReports, (std::vector<std::int64_t>{1, 2}));
            EXPECT_EQ(columnOf(fresh.db(), "SELECT CHARTNO FROM HISTORY"), (std::vector<std::string>{"CH1", "CH2"}));
        }
    }
}

// A stop in the last file asks nothing; HIST_TMP.dbf goes only when every
// claim in it is excluded.
TEST_F(Driver, AStopInValidationOfTheLastFileAsksNothing) {
    // The two passes differ only in whether the claims are excluded before the stop, which decides
    // if HIST_TMP is still there for the reports and if a HISTORY table gets made.
    for (bool allExcluded : {false, true}) {
        RunSetup fresh;
        const std::string a = (fresh.data / "a.unc").string();
        fs::writeFile(a, "x");
        fresh.queue("Medicare", "MC", a);
        fresh.intake.claims[a] = 2;
        fresh.validation.onCheck = [&](int) {
            // Must come before the run looks at the table again after the stop, so it is done
            // inside the check itself.
            if (allExcluded) fresh.db().exec("UPDATE HIST_TMP SET EXCLUDED = 1");
            fresh.shared.ErrorDecision = "{Stop}";
        };
        bool histTmpAtReports = false;
        fresh.reports.onShow = [&] { histTmpAtReports = fresh.tableThere("HIST_TMP"); };

        BatchDriver driver(fresh.ports());
        EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed);

        EXPECT_TRUE(fresh.prompter.calls().empty());
        EXPECT_EQ(fresh.progress.actions.back(), "ERROR CHECK CANCELLED");
        EXPECT_EQ(histTmpAtReports, !allExcluded);
        EXPECT_EQ(fresh.tableThere("HISTORY"), !allExcluded);
    }
}

// The old decision has to be cleared before the first check. If it were still set afterwards, it
// would pass for a stop made in that check, and with b.unc still queued the user would be asked
// whether to go on.
TEST_F(Driver, ADecisionLeftFromBeforeDoesNotStopAFileWhoseCheckingOpenedNoDialog) {
    const std::string a = claimFile("a.unc"), b = claimFile("b.unc");
    run.queue("Medicare", "MC", a);
    run.queue("Medicare", "MC", b);
    run.shared.ErrorDecision = "{Stop}";
    run.validation.onCheck = [&](int call) {
        if (call == 1) {
            EXPECT_EQ(run.shared.ErrorDecision, "");
        }
    };

    EXPECT_EQ(runIt(), RunEnd::Completed);
    EXPECT_EQ(run.validation.calls, 2);
    EXPECT_TRUE(run.prompter.calls().empty());
}

// The queue entry holds the word "APDDL" where a path would stand, and no such file is created.
// ClaimsReadyToCheck alone decides whether validation runs; without it the run still completes and
// unloads its window.
TEST_F(Driver, TheAltaPointEntrySkipsIntakeAndChecksWhenTheGeneratorMadeWorkTables) {
    for (bool ready : {true, false}) {
        RunSetup fresh;
        fresh.queue("", "ZZ", "APDDL");
        fresh.shared.ClaimsReadyToCheck = ready;
        BatchDriver driver(fresh.ports());
        EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed);

        EXPECT_TRUE(fresh.intake.calls.empty());
        // The carrier name was queued empty, so the caption ends after the blank.
        EXPECT_EQ(fresh.progress.captions, std::vector<std::string>{"Processing Input File for "});
        EXPECT_EQ(fresh.validation.calls, ready ? 1 : 0);
        EXPECT_TRUE(fresh.progress.unloaded);
    }
}

// The zero-byte file is caught before the move, so the intake sees only b.unc. The message names
// the carrier as queued, and after OK the run carries on.
TEST_F(Driver, AnEmptyClaimFileIsReportedAndTheNextFileRuns) {
    const std::string empty = claimFile("empty.unc", ""), b = claimFile("b.unc");
    run.queue("Medicare", "MC", empty);
    run.queue("Blue Shield", "BS", b);
    run.prompter.reply(UserReply::OK);

    EXPECT_EQ(runIt(), RunEnd::Completed);

    ASSERT_EQ(run.prompter.calls().size(), 1u);
    EXPECT_EQ(run.prompter.calls()[0].text,
              "The file for Medicare is a file with no claims in it. This can occur if when you printed claims you "
              "got a message that there was nothing to print. You cannot process a file with no claims in it.");
    EXPECT_EQ(run.prompter.calls()[0].buttons, dlg::Buttons::OKOnly);
    EXPECT_EQ(movesOnly(), std::vector<std::string>{"move " + b + " BS"});
}

// A queued file another workstation's run took since the list was made is
// named in a plain message (not the error box) and the next file runs.
TEST_F(Driver, AQueuedFileThatIsNoLongerThereIsNamedAndTheNextFileRuns) {
    // Only the path is made up; nothing is written there, so the run finds no entry at all under
    // that name.
    const std::string gone = (run.data / "gone.unc").string(), b = claimFile("b.unc");
    run.queue("Medicare", "MC", gone);
    run.queue("Medicare", "MC", b);
    run.prompter.reply(UserReply::OK);

    EXPECT_EQ(runIt(), RunEnd::Completed);

    ASSERT_EQ(run.prompter.calls().size(), 1u);
    const auto& box = run.prompter.calls()[0];
    EXPECT_EQ(box.title, "Claim File Taken");
    EXPECT_EQ(box.buttons, dlg::Buttons::OKOnly);
    // Guards the difference from the error box, whose text does contain that word.
    EXPECT_EQ(box.text.find("Error"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(gone), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("another workstation"), std::string::npos) << box.text;
    EXPECT_EQ(movesOnly(), std::vector<std::string>{"move " + b + " MC"});
    EXPECT_EQ(run.reports.calls, 1);
}

// A queued path that is there but cannot be read as a file (a dangling
// link) still gets the error box; Abort ends the run.
TEST_F(Driver, AQueuedFileThatCannotBeReadGetsTheErrorBoxAndAbortEndsTheRun) {
    // The link itself is there but its target is not. A check that follows links reports it as
    // missing, so telling this case from a file that was taken needs a look at the link itself.
    const fsys::path link = run.data / "dangling.unc";
    fsys::create_symlink(run.data / "nowhere", link);
    run.queue("Medicare", "MC", link.string());
    // A good second file is queued so that the empty intake list below proves Abort ended the
    // whole run and did not just skip one file.
    run.queue("Medicare", "MC", claimFile("b.unc"));
    run.prompter.reply(UserReply::Abort);

    EXPECT_EQ(runIt(), RunEnd::Aborted);

    ASSERT_EQ(run.prompter.calls().size(), 1u);
    const auto& box = run.prompter.calls()[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.buttons, dlg::Buttons::AbortRetryIgnore);
    EXPECT_NE(box.text.find("Error 53: File not found"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("\r\nin tmrGo_Timer\r\n"), std::string::npos) << box.text;
    EXPECT_TRUE(run.intake.calls.empty());
    EXPECT_EQ(run.reports.calls, 0);  // no completion; the window stays
    EXPECT_FALSE(run.progress.unloaded);
}

TEST_F(Driver, AFailedWorkingCopyThatIsIgnoredSkipsTheFile) {
    const std::string a = claimFile("a.unc"), b = claimFile("b.unc");
    run.queue("Medicare", "MC", a);
    run.queue("Medicare", "MC", b);
    run.intake.failMove.insert(a);
    // A path left from before, as bait: if the run went on after the ignored failure, the later
    // steps could pick up this file. The expected calls show no step between the failed move of
    // a.unc and the move of b.unc.
    run.shared.CurrentClaimFile = "/earlier/file.pef";
    run.prompter.reply(UserReply::Ignore);

    EXPECT_EQ(runIt(), RunEnd::Completed);

    ASSERT_EQ(run.prompter.calls().size(), 1u);
    // A result of 0 from rfind means the text starts with this message; what follows it is left
    // open.
    EXPECT_EQ(run.prompter.calls()[0].text.rfind("Error 61: Disk full\r\nin tmrGo_Timer", 0), 0u);
    EXPECT_EQ(run.intake.calls, (std::vector<std::string>{"move " + a + " MC", "move " + b + " MC",
                                                          "parse " + b + ".pef", "count " + b + ".pef",
                                                          "merge " + b + ".pef", "split"}));
    EXPECT_EQ(run.validation.calls, 1);
}

TEST_F(Driver, ARunRequestDuringTheRunChangesNothing) {
    const std::string a = claimFile("a.unc"), b = claimFile("b.unc");
    run.queue("Medicare", "MC", a);
    run.queue("Medicare", "MC", b);
    // Built here and not through runIt, because the hook has to call the very driver that is
    // running.
    BatchDriver driver(run.ports());
    // Starts as Completed so that AlreadyRunning can only have come from the inner call.
    RunEnd nested = RunEnd::Completed;
    run.validation.onCheck = [&](int call) {
        if (call != 1) return;
        // The outer run must go on with the files it started with: b.unc is still moved although
        // the shared queue no longer holds it, and other.unc is not.
        run.shared.ClaimFileQueue.clear();  // a pick list queues other files...
        run.queue("Other", "BS", claimFile("other.unc"));
        nested = driver.tmrGo_Timer();      // ... and asks for a run
    };

    EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed);
    EXPECT_EQ(nested, RunEnd::AlreadyRunning);
    EXPECT_EQ(movesOnly(), (std::vector<std::string>{"move " + a + " MC", "move " + b + " MC"}));
    EXPECT_FALSE(driver.running());
}

// No claim file is queued, yet the connection is opened and the run completes, so opening does not
// depend on there being work.
TEST_F(Driver, AltaPointModeOpensTheRunConnectionFromTheSettings) {
    run.shared.IsAltaPoint = true;
    run.shared.APDataFolder = "/altapoint/data";
    run.shared.PGServer = "db.local";
    run.shared.PGPort = 5432;
    std::vector<apdb::ConnectionSettings> opened;
    // Shared with the connection, which the run owns and may destroy; the test can still read
    // afterwards whether it was closed.
    auto log = std::make_shared<testing::RecordingConnection::Log>();
    run.opener = [&](const apdb::ConnectionSettings& s) {
        opened.push_back(s);
        return std::make_unique<testing::RecordingConnection>(log);
    };

    EXPECT_EQ(runIt(), RunEnd::Completed);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].tableType, "ADS_CDX");  // the default
    // The folder was set without a closing slash; the run adds it before opening.
    EXPECT_EQ(opened[0].dataFolder, "/altapoint/data/");
    EXPECT_EQ(opened[0].server, "db.local");
    EXPECT_EQ(opened[0].port, 5432);
    EXPECT_TRUE(log->closed);  // by the completion
}

// The table type picks the product named in the message: "postgres" gives AltaPoint 7, "ADS_ADT"
// gives AltaPoint 6. Abort then ends the run before anything is validated.
TEST_F(Driver, AltaPointDataThatCannotBeOpenedGetsTheErrorBox) {
    for (const char* tableType : {"ADS_ADT", "postgres"}) {
        RunSetup fresh;
        fresh.shared.IsAltaPoint = true;
        fresh.store.set(testing::kAppSettingsKey, "ADSTableType", reg::Value::string(tableType));
        fresh.shared.PGPassword = "secret-pw";
        fresh.queue("", "ZZ", "APDDL");
        fresh.prompter.reply(UserReply::Abort);
        BatchDriver driver(fresh.ports());

        EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Aborted) << tableType;
        ASSERT_EQ(fresh.prompter.calls().size(), 1u);
        const std::string& text = fresh.prompter.calls()[0].text;
        EXPECT_NE(text.find(std::string(tableType) == "postgres" ? "AltaPoint 7" : "AltaPoint 6"), std::string::npos)
            << text;
        // The password set above must not appear in the text shown to the user.
        EXPECT_EQ(text.find("secret-pw"), std::string::npos);
        EXPECT_EQ(fresh.validation.calls, 0);
    }
}

}  // namespace
}  // namespace qm::batch
