// The run over the carriers, the record walk with the matrix kept in step,
// the segment log and the write-back.
#include <algorithm>

#include "engine_fixture.h"
#include "validation/stop_and_save.h"
#include "validation/validation_service.h"

namespace qm::validation::testing {
namespace {

using ::testing::ElementsAre;

// Drives the validation engine over small carrier tables and checks what it leaves behind in the
// records, logs, progress display and outbox. A test typically adds one or two carriers, edits
// their record table or matrix with SQL, queues the dialog answers and then starts the run with a
// rule applier. That order matters, because the run works on the tables as they stand and uses up
// the queued answers as its prompts appear. Results are read from the fixture's shared state: the
// applied rule rows, prompts, excluded claims and the list of finished carriers.
class WalkTest : public EngineTest {};

TEST_F(WalkTest, CleanFileIsWalkedInStepAndFinished) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    // The test supplies the total itself; it becomes the second number in "Checking Claim 2 of 2",
    // while the first comes from the claims the walk has passed.
    shared.TotalClaimCount = 2;
    // A value with blanks around it is put back trimmed.
    carrierDB().exec("UPDATE TTANSI SET RAWDATA = 'CLM* C1 *100~' WHERE CLAIM = 1 AND SEGINDEX = 5500");
    AppliedLog log;
    run(raiseOnBad(&log));

    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_THAT(finishing.calls, ElementsAre(1));
    // Every record had every rule row of its segment applied, in order.
    EXPECT_THAT(std::vector<std::string>(log.rows.begin(), log.rows.begin() + 9),
                ElementsAre("10/ISA01:00", "10/ISA02:SECRET", "50/GS01:HC", "50/GS02:SENDER", "100/ST01:837",
                            "100/ST02:0001", "900/HL01:1", "1200/NM103:PROVIDER ONE", "2400/HL01:2"));
    EXPECT_EQ(log.rows.size(), 23u);  // 16 records; the patient loop is optional and absent
    // Both claims use rule index 5500, so the matrix has to come back to it for the second claim.
    // Exactly one entry for C2 shows that the rule was neither skipped nor applied twice.
    EXPECT_EQ(std::count(log.rows.begin(), log.rows.end(), "5500/CLM01:C2"), 1);
    EXPECT_EQ(segments()[7], "CLM*C1*100~");

    EXPECT_EQ(shared.ClaimsCheckedCount, 2);
    const auto* row = outbox.rows.find("BATCH 7");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field(3), "Checking for Errors...");
    EXPECT_EQ(row->field(5), "2");
    EXPECT_EQ(row->field(12), "ANSI");
    EXPECT_EQ(progress.checkingXofY, "Checking Claim 2 of 2");
    EXPECT_EQ(progress.currentAction, "Now Checking for errors with your Test Payer claims...");
    // The bar counts records, not claims or rule rows: 16 records here, against 2 claims and 23
    // applied rows.
    EXPECT_EQ(progress.barMax, 16);
    EXPECT_EQ(progress.barValue, 16);
    EXPECT_EQ(shared.BatchNumber, 7);
    EXPECT_EQ(shared.CurrentCarrierAbbr, "TT");
}

TEST_F(WalkTest, NsfCarrierIsPassedOver) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7, "N");
    AppliedLog log;
    run(raiseOnBad(&log));
    EXPECT_TRUE(log.rows.empty());
    EXPECT_TRUE(finishing.calls.empty());
    EXPECT_TRUE(progress.actions.empty());
    // The batch row exists but its status stays empty, where a checked carrier shows "Checking for
    // Errors...".
    EXPECT_EQ(outbox.rows.find("BATCH 7")->field(3), "");
}

TEST_F(WalkTest, NeverSentSegmentIsExcludedUnchecked) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    carrierDB().exec("UPDATE TTMATRIX SET REQ = 'N' WHERE SEGINDEX = 2500");
    AppliedLog log;
    run(raiseOnBad(&log));
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_THAT(excludedRows(), ElementsAre(6));
    // Searching backwards from position 0 can match only at the very front, so this counts the
    // entries whose segment index is 2500. None may exist: the record is excluded before a rule
    // row is applied to it.
    EXPECT_EQ(std::count_if(log.rows.begin(), log.rows.end(), [](const std::string& r) { return r.rfind("2500/", 0) == 0; }),
              0);
}

// The effective dates are real dates: DATE1 in 1999 is reached, DATE2 in
// 2099 is not (a six-character text comparison had both ahead).
TEST_F(WalkTest, DatedUsageFollowsEffectiveDates) {
    struct Case {
        const char* type;
        bool excluded;
    };
    // REQ stays 'R' in all three cases, so only TYPE decides: N1 excludes the record in row 6,
    // while N2 and N3 leave it in.
    for (const Case& c : {Case{"N1", true}, Case{"N2", false}, Case{"N3", false}}) {
        SCOPED_TRACE(c.type);
        resetCarriers();
        addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
        carrierDB().exec("UPDATE TTMATRIX SET REQ = 'R', TYPE = ? WHERE SEGINDEX = 2500", {std::string(c.type)});
        run(raiseOnBad());
        EXPECT_EQ(excludedRows() == std::vector<int>{6}, c.excluded);
    }
}

// Dates are read both with dashes and as eight plain digits. The day itself counts as reached and
// the next day does not; a null or unreadable date counts as not reached, so it cannot switch a
// dated rule on.
TEST(EffectiveDate, ReachedOnTheDayAndBefore) {
    const auto today = *common::DateTime::fromParts(2026, 3, 7);
    EXPECT_TRUE(effectiveDateReached(std::string("2026-03-07"), today));
    EXPECT_TRUE(effectiveDateReached(std::string("1999-12-31"), today));
    EXPECT_TRUE(effectiveDateReached(std::string("20260306"), today));
    EXPECT_FALSE(effectiveDateReached(std::string("2026-03-08"), today));
    EXPECT_FALSE(effectiveDateReached(db::Value{}, today));
    EXPECT_FALSE(effectiveDateReached(std::string("garbage"), today));
}

TEST_F(WalkTest, MissingRequiredSegmentAsksAndGoesOn) {
    struct Case {
        const char* loop;  // the Loop of the missing segment's rules
        std::vector<std::string> titles;
    };
    // The title joins the index of the expected segment, 1200, with the text of the record found
    // in its place. With the 1200 record deleted, that is the HL record of index 2400, hence
    // "1200HL*2*1*22*0~".
    const std::string title = "SEVERE ERROR!!! Segment 1200HL*2*1*22*0~";
    for (const Case& c : {Case{"2000A", {title}}, Case{"2010AA", {title, title}}}) {
        SCOPED_TRACE(c.loop);
        // Every case expects exactly its own prompts, three log lines and one finished carrier, so
        // nothing may be left over from the case before.
        resetCarriers();
        addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
        carrierDB().exec("DELETE FROM TTANSI WHERE SEGINDEX = 1200");
        carrierDB().exec("UPDATE TTMATRIX SET LOOP = ? WHERE SEGINDEX = 1200", {std::string(c.loop)});
        // One answer is queued for each expected prompt. Loop 2010AA needs two, because the
        // missing loop is reported first and the missing segment after it.
        for (std::size_t i = 0; i < c.titles.size(); ++i) prompter.reply(dlg::UserReply::OK);
        run(raiseOnBad());
        EXPECT_EQ(titles(), c.titles);
        const auto& calls = prompter.calls();
        EXPECT_EQ(calls.back().text,
                  "NM103-Provider Name was not found in your file. This could be an indicator of a corrupt form file. "
                  "Please attempt to regenerate the file and try again. If you continue to get this error, contact "
                  "your dealer for a new form. ");
        EXPECT_EQ(calls.back().icon, dlg::Icon::Critical);
        if (c.titles.size() == 2) {
            EXPECT_EQ(calls.front().text.rfind("MISSING LOOP: \"NM103 Provider Name\" is a required loop", 0), 0u);
        }
        auto log = lines(data / "errorlog.txt");
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[1], "DBFCheckForErrors");
        EXPECT_EQ(log[2], "Missing Record-Expected: 1200 NM103-Provider Name");
        EXPECT_EQ(shared.LastRawRecord, "");
        EXPECT_THAT(finishing.calls, ElementsAre(1));
    }
}

TEST_F(WalkTest, CancelOnMissingSegmentStopsTheFile) {
    auto folderTT = addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    addCarrier("UU", "Other Payer", "WALK_ANSI.csv", 8, "Y", "OTHER PAYER");
    carrierDB().exec("DELETE FROM TTANSI WHERE SEGINDEX = 1200");
    prompter.reply(dlg::UserReply::Cancel);
    run(raiseOnBad());

    EXPECT_EQ(shared.CurrentClaimFile, "{STOP}");
    EXPECT_EQ(shared.ErrorDecision, "{Stop}");
    EXPECT_TRUE(finishing.calls.empty());
    // The edited work table is kept; the carrier's unfinished claims are out,
    // and so are those of the second carrier, which was set up and stopped
    // at its first rule row.
    auto pef = folderTT / partiallyEditedFileName("TT", common::DateTime::now());
    // The fixture's 16 records less the deleted 1200 record.
    EXPECT_EQ(lines(pef).size(), 15u);
    // Claims 1 to 6 belong to TT and 7 to UU. TT's claim 8 was already finished and must not
    // appear here.
    EXPECT_THAT(excludedClaims(), ElementsAre(1, 2, 3, 4, 5, 6, 7));
    EXPECT_EQ(progress.actions.back(), "Now Checking for errors with your Other Payer claims...");
    EXPECT_TRUE(outbox.rows.empty());
    EXPECT_EQ(outbox.unloads, 1);
    EXPECT_EQ(prompter.calls().size(), 1u);
}

TEST_F(WalkTest, SegmentWithoutRuleIsSentUnchecked) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    carrierDB().exec("UPDATE TTANSI SET SEGINDEX = 3000, RAWDATA = 'XYZ*1~' WHERE SEGINDEX = 2500");
    // With its record renumbered to 3000, segment 2500 is absent. Making it optional keeps the
    // missing-segment prompt away, so the one queued answer goes to the prompt about the unmatched
    // record.
    carrierDB().exec("UPDATE TTMATRIX SET REQ = 'O' WHERE SEGINDEX = 2500");
    prompter.reply(dlg::UserReply::OK);
    AppliedLog log;
    run(raiseOnBad(&log));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "No match found for 3000");
    EXPECT_EQ(prompter.calls()[0].text,
              "There was a segment in your file for which we found no match for in the Matrix. This segment will be "
              "sent, but not checked. No match found for XYZ*1~");
    EXPECT_EQ(segments()[6], "XYZ*1~");
    // The record after it is checked with its own text.
    EXPECT_NE(std::find(log.rows.begin(), log.rows.end(), "5500/CLM01:C1"), log.rows.end());
    EXPECT_THAT(finishing.calls, ElementsAre(1));
}

// Cancel marks only this carrier's unfinished claims (not every claim of the
// run) and the next carrier is still checked.
TEST_F(WalkTest, CancelOnSegmentWithoutRuleEndsOnlyThisCarrier) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    addCarrier("UU", "Other Payer", "WALK_ANSI.csv", 8, "Y", "OTHER PAYER");
    carrierDB().exec("UPDATE TTANSI SET SEGINDEX = 3000, RAWDATA = 'XYZ*1~' WHERE SEGINDEX = 2500");
    carrierDB().exec("UPDATE TTMATRIX SET REQ = 'O' WHERE SEGINDEX = 2500");
    prompter.reply(dlg::UserReply::Cancel);
    run(raiseOnBad());
    EXPECT_THAT(excludedClaims(), ElementsAre(1, 2, 3, 4, 5, 6));  // TT's; UU's 7 and TT's finished 8 stay
    EXPECT_TRUE(outbox.hidden);
    EXPECT_THAT(finishing.calls, ElementsAre(2));
    EXPECT_EQ(outbox.rows.find("BATCH 7"), nullptr);
    // Unlike Cancel at a missing required segment, this Cancel leaves the stop marker unset, which
    // is why the second carrier still runs and finishes.
    EXPECT_NE(shared.CurrentClaimFile, "{STOP}");
}

TEST_F(WalkTest, SegmentLogFollowsTheWalk) {
    struct Case {
        common::RegistryValue on;
        bool written;
    };
    for (const Case& c : {Case{std::string("1"), true}, Case{std::int32_t{1}, true}, Case{std::string("Y"), false},
                          Case{std::string("True"), false}}) {
        resetCarriers();
        // A log left by an earlier case would make the "not written" cases fail.
        std::filesystem::remove(data / "SEGLOG.txt");
        addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
        setSetting(common::kTroubleshooting, "SegmentLogOn", c.on);
        run(raiseOnBad());
        ASSERT_EQ(std::filesystem::exists(data / "SEGLOG.txt"), c.written);
        if (!c.written) continue;
        auto log = lines(data / "SEGLOG.txt");
        ASSERT_GT(log.size(), 8u);
        EXPECT_EQ(log[1], "Matrix, Raw Data");
        // Matrix and record advance in turn: the matrix moves to 50 while the record is still at
        // 10, then the record follows. The second rule row of a segment leaves the pair unchanged
        // and adds no line.
        EXPECT_THAT(std::vector<std::string>(log.begin() + 2, log.begin() + 7),
                    ElementsAre("10, 10", "50, 10", "50, 50", "100, 50", "100, 100"));
        // Starts at 3 because the first pair is at index 2, below the two heading lines.
        for (std::size_t i = 3; i < log.size(); ++i) EXPECT_NE(log[i], log[i - 1]);
    }
}

TEST_F(WalkTest, LongSegmentsAreSplitAt250) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    const std::string longName(260, 'Q');
    // The 10 stands for the nine characters of "NM1*85*2*" and the closing "~", so 9 + 240 + 1
    // gives exactly 250, the longest text that still leaves RAWDATA2 null.
    const std::string exact = "NM1*85*2*" + std::string(250 - 10, 'P') + "~";  // 250 characters
    carrierDB().exec("UPDATE TTANSI SET RAWDATA = ? WHERE SEGINDEX = 1200", {exact});
    carrierDB().exec("UPDATE TTMATRIX SET SIZE = NULL WHERE ELEMENT_ID = 'CLM01'");
    // A fill that makes the claim number longer than 250 characters.
    auto applier = [&](EngineContext& ctx) {
        // The value must be read first, since the comparison below looks at what this call puts
        // into valueUnderTest. The replacement then reaches the table through the walk's
        // write-back.
        readRuleValue(ctx);
        if (ctx.rule.ELEMENT_ID == "CLM01" && ctx.row.valueUnderTest == "C1") ctx.row.valueUnderTest = longName;
        return StepResult::Continue;
    };
    run(applier);
    auto db = carrierDB();
    auto rows = db.queryAll("SELECT RAWDATA, RAWDATA2 FROM TTANSI WHERE SEGINDEX IN (1200, 5500) ORDER BY CLAIM");
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(rows.rows[0][0]), exact);
    EXPECT_TRUE(dbf::isNull(rows.rows[0][1]));
    // 4 + 260 + 5 makes 269 characters: the first 250 go to RAWDATA and the other 19, fourteen Q's
    // and "*100~", to RAWDATA2.
    const std::string grown = "CLM*" + longName + "*100~";
    EXPECT_EQ(std::get<std::string>(rows.rows[1][0]), grown.substr(0, 250));
    EXPECT_EQ(std::get<std::string>(rows.rows[1][1]), grown.substr(250));
}

}  // namespace
}  // namespace qm::validation::testing

namespace qm::validation::testing {
namespace {

// A run-time error shows the error box naming dbfCheckforErrors; Abort ends
// the call: no carrier after it is checked or finished.
TEST_F(WalkTest, AbortInTheErrorBoxEndsTheCall) {
    auto folder = addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    addCarrier("UU", "Other Payer", "WALK_ANSI.csv", 8);
    // Without its matrix table, TT fails before a rule row is applied. The empty log and single
    // prompt also show that UU, whose tables are intact, was never started.
    std::filesystem::remove(folder / "TTMATRIX.dbf");
    prompter.reply(dlg::UserReply::Abort);
    AppliedLog log;
    run(raiseOnBad(&log));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error");
    EXPECT_NE(prompter.calls()[0].text.find("in dbfCheckforErrors"), std::string::npos);
    EXPECT_TRUE(log.rows.empty());
    EXPECT_TRUE(finishing.calls.empty());
}

}  // namespace
}  // namespace qm::validation::testing

namespace qm::validation::testing {
namespace {

TEST_F(WalkTest, BatchRunCallsTheEngineThroughItsPort) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    ValidationService service(ports(), raiseOnBad());
    // Calling through the interface reference checks that a batch run reaches the same engine and
    // finishes the carrier, without the fixture's run helper.
    batch::ValidationEngine& engine = service;
    engine.dbfCheckforErrors();
    EXPECT_EQ(finishing.calls, std::vector<int>{1});
}

}  // namespace
}  // namespace qm::validation::testing
