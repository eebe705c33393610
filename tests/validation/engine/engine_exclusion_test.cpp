// The reply "{Exclude}" over a file of two billing providers, each with two
// subscribers, patients and six claims:
//   provider 1: subscriber 1 (claims 1, 2, no patient level),
//               subscriber 2 / patient 1 (claim 3)
//   provider 2: subscriber 3 (claim 4),
//               subscriber 4 / patient 2 (claim 5), patient 3 (claim 6)
#include <algorithm>

#include "engine_fixture.h"

namespace qm::validation::testing {
namespace {

using ::testing::ElementsAre;

// One carrier TT over CASCADE_ANSI.csv unless a test calls start() again. bad() plants a value
// that raiseOnBad reports, the scripted reply "{Exclude}" starts the exclusion, and the checks
// read the marks in the work table and in HIST_TMP and the rows in ERRORS.
class ExclusionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        start("CASCADE_ANSI.csv");
    }
    void start(const char* work) {
        // Deletes the old carrier folder, so a second start() gets a work table without exclusion
        // marks. It also replaces dialogs and prompter, so replies have to be queued after
        // start().
        resetCarriers();
        addCarrier("TT", "Test Payer", work, 7);
        // Claims here carry no diagnosis or service lines.
        carrierDB().exec("UPDATE TTMATRIX SET REQ = 'O' WHERE SEGINDEX >= 10000 AND SEGINDEX < 24000");
    }
    // Puts "BAD" into element 1 of the rows `where` selects.
    void bad(const std::string& where) {
        auto db = carrierDB();
        auto rows = db.queryAll("SELECT RAWDATA FROM TTANSI WHERE " + where);
        ASSERT_FALSE(rows.rows.empty());
        // The text comes from the first row found, yet the UPDATE below writes it to every row
        // `where` selects, so a condition that matches unlike rows makes them alike.
        std::string raw = std::get<std::string>(rows.rows[0][0]);
        auto first = raw.find('*');
        // "CLM*C1*100~" has its separators at 3 and 6 and becomes "CLM*BAD*100~"; for a last
        // element the search stops at "~". If neither follows the first separator, substr(npos)
        // throws std::out_of_range.
        auto second = raw.find_first_of("*~", first + 1);
        db.exec("UPDATE TTANSI SET RAWDATA = ? WHERE " + where,
                {raw.substr(0, first + 1) + "BAD" + raw.substr(second)});
    }
    long exclusionRows() {
        auto rows = errorRows();
        return static_cast<long>(std::count_if(rows.rows.begin(), rows.rows.end(), [&](const auto& r) {
            return std::get<std::string>(r[static_cast<std::size_t>(rows.columnIndex("ACTION"))]) ==
                   "This claim was EXCLUDED from the batch";
        }));
    }
};

struct CascadeCase {
    const char* name;
    const char* badRow;          // where "BAD" goes
    std::int32_t autoExclude;
    std::vector<long> claims;    // HIST_TMP rows excluded
    // Positions in stored order as excludedRows() counts them, not SEGINDEX values.
    std::vector<int> rows;       // work-table rows excluded (0-based)
    // Also sets how many OK replies are queued; an empty list expects no message box.
    std::vector<std::string> messages;  // titles, in order
};

TEST_F(ExclusionTest, CascadeByLoopLevel) {
    // Exclusion works downwards to the claims of the loop and upwards to loops left without a
    // claim. Claim 3 is the sole claim of its subscriber, so rows 9 to 13 go with it; claim 1 has
    // claim 2 beside it, so row 7 alone goes.
    const std::vector<CascadeCase> cases = {
        {"provider", "PRVHL = 1 AND SEGINDEX = 900", 0, {1, 2, 3}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         {"3 Claims Excluded"}},
        {"provider, auto", "PRVHL = 1 AND SEGINDEX = 900", 1, {1, 2, 3}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {}},
        {"subscriber with two claims", "SBRHL = 1 AND SEGINDEX = 2500", 0, {1, 2}, {5, 6, 7, 8},
         {"More than one claim was excluded"}},
        {"only patient of its subscriber", "PATHL = 1 AND SEGINDEX = 4700", 0, {3}, {9, 10, 11, 12, 13}, {}},
        {"patient with a sibling", "PATHL = 2 AND SEGINDEX = 4700", 0, {5}, {21, 22, 23}, {}},
        {"claim", "CLAIM = 3", 0, {3}, {9, 10, 11, 12, 13}, {}},
        {"claim of a subscriber with another claim", "CLAIM = 1", 0, {1}, {7}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("CASCADE_ANSI.csv");
        // HIST_TMP and ERRORS are in the data folder, which start() does not touch, so the marks
        // and log rows of the previous case are removed here.
        dataDB().exec("UPDATE HIST_TMP SET EXCLUDED = 0");
        std::filesystem::remove(data / "Errors.dbf");
        shared.TotalClaimCount = 6;
        shared.ClaimsCheckedCount = 0;
        // The registry store lasts for the whole test: writing 0 as well keeps the 1 of "provider,
        // auto" from reaching the cases after it.
        setSetting(common::kApplicationSettings, "AutoExclude", c.autoExclude);
        bad(c.badRow);
        dialogs.reply("{Exclude}");
        for (std::size_t i = 0; i < c.messages.size(); ++i) prompter.reply(dlg::UserReply::OK);
        AppliedLog log;
        run(raiseOnBad(&log));

        EXPECT_EQ(excludedClaims(), c.claims);
        EXPECT_EQ(excludedRows(), c.rows);
        EXPECT_EQ(titles(), c.messages);
        EXPECT_EQ(exclusionRows(), static_cast<long>(c.claims.size()));
        // The total falls by the excluded claims: 6 - 3 = 3 for the provider cases, 6 - 2 = 4 for
        // the subscriber with two claims.
        EXPECT_EQ(shared.TotalClaimCount, 6 - static_cast<int>(c.claims.size()));
        EXPECT_THAT(finishing.calls, ElementsAre(1));
        // The walk went on past the excluded rows: the last claim was checked.
        EXPECT_NE(std::find(log.rows.begin(), log.rows.end(), "5500/CLM01:C6"), log.rows.end());
        EXPECT_EQ(dialogs.shown.size(), 1u);
    }
}

TEST_F(ExclusionTest, ClaimExclusionRemovesEmptiedLoops) {
    bad("CLAIM = 3");
    dialogs.reply("{Exclude}");
    run(raiseOnBad());
    // Claim 3 took its patient and its subscriber with it; provider 1 keeps claims 1 and 2.
    EXPECT_EQ(progress.processing, "Removing this Subscriber from your batch");
    EXPECT_EQ(progress.checkingXofY.rfind("Checking Claim ", 0), 0u);
    EXPECT_EQ(excludedRows(), (std::vector<int>{9, 10, 11, 12, 13}));
}

struct RefusalCase {
    const char* name;
    const char* work;
    const char* badRow;
    std::int32_t autoExclude;
    std::vector<std::string> titles;
};

// Refused exclusions become a stop: "Save Edits Thus Far?" follows (No here).
TEST_F(ExclusionTest, RefusalsEndInTheStopQuestion) {
    const std::vector<RefusalCase> cases = {
        {"header", "CASCADE_ANSI.csv", "SEGINDEX = 10", 0, {"Failure in exclude", "Save Edits Thus Far?"}},
        {"header, auto", "CASCADE_ANSI.csv", "SEGINDEX = 10", 1, {"Failure in auto-exclude", "Save Edits Thus Far?"}},
        {"trailer", "CASCADE_ANSI.csv", "SEGINDEX = 24000", 0, {"Failure in exclude", "Save Edits Thus Far?"}},
        {"last provider", "WALK_ANSI.csv", "SEGINDEX = 900", 0, {"Stopping the Errorcheck", "Save Edits Thus Far?"}},
        {"last provider, auto", "WALK_ANSI.csv", "SEGINDEX = 900", 1, {"Save Edits Thus Far?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.work);
        dataDB().exec("UPDATE HIST_TMP SET EXCLUDED = 0");
        setSetting(common::kApplicationSettings, "AutoExclude", c.autoExclude);
        bad(c.badRow);
        dialogs.reply("{Exclude}");
        // Each title but the last gets OK, the last gets No: "header" queues OK and No, "last
        // provider, auto" has one title and queues No alone.
        for (std::size_t i = 0; i + 1 < c.titles.size(); ++i) prompter.reply(dlg::UserReply::OK);
        prompter.reply(dlg::UserReply::No);
        run(raiseOnBad());
        EXPECT_EQ(titles(), c.titles);
        // The refusal leaves the work table unmarked. HIST_TMP is not compared, since the stop
        // that follows sets its own marks there.
        EXPECT_TRUE(excludedRows().empty());
        EXPECT_EQ(shared.ErrorDecision, "{Stop}");
        EXPECT_TRUE(finishing.calls.empty());
    }
}

TEST_F(ExclusionTest, LastClaimEndsTheCarrier) {
    start("WALK_ANSI.csv");
    addCarrier("UU", "Other Payer", "WALK_ANSI.csv", 8, "Y", "OTHER PAYER");
    // start() relaxed the matrix of TT alone; UU has its own copy and needs the same change.
    carrierDB("UU").exec("UPDATE UUMATRIX SET REQ = 'O' WHERE SEGINDEX >= 10000 AND SEGINDEX < 24000");
    shared.TotalClaimCount = 4;
    bad("CLAIM = 1 AND SEGINDEX = 5500");
    bad("CLAIM = 2 AND SEGINDEX = 5500");
    dialogs.reply("{Exclude}").reply("{Exclude}");
    prompter.reply(dlg::UserReply::OK);
    run(raiseOnBad());
    // The first exclusion shows no box because claim 2 remains; the second leaves the carrier
    // without claims.
    EXPECT_EQ(titles(), (std::vector<std::string>{"You just excluded your last claim"}));
    EXPECT_EQ(prompter.calls()[0].text, "All claims have been excluded for this carrier. No claims will be sent");
    EXPECT_THAT(excludedClaims(), ElementsAre(1, 2));
    EXPECT_EQ(outbox.rows.find("BATCH 7"), nullptr);
    // The next carrier is checked and finished.
    EXPECT_THAT(finishing.calls, ElementsAre(2));
    // Two claims for each carrier make 4; the two of TT are taken off.
    EXPECT_EQ(shared.TotalClaimCount, 2);
}

TEST_F(ExclusionTest, LastClaimOfTheLastCarrierClosesTheOutbox) {
    start("WALK_ANSI.csv");
    bad("CLAIM = 1 AND SEGINDEX = 5500");
    bad("CLAIM = 2 AND SEGINDEX = 5500");
    dialogs.reply("{Exclude}").reply("{Exclude}");
    prompter.reply(dlg::UserReply::OK);
    run(raiseOnBad());
    EXPECT_TRUE(outbox.rows.empty());
    EXPECT_EQ(outbox.unloads, 1);
    EXPECT_TRUE(finishing.calls.empty());
    EXPECT_EQ(progress.processing, "No More Claims found in this batch!");
}

// A record without claim number excludes nothing; the check goes on.
TEST_F(ExclusionTest, RecordWithoutClaimNumberIsNotExcluded) {
    // bad() selects by CLAIM = 4, so it has to run before that number is set to NULL.
    bad("CLAIM = 4");
    carrierDB().exec("UPDATE TTANSI SET CLAIM = NULL WHERE CLAIM = 4");
    dialogs.reply("{Exclude}");
    prompter.reply(dlg::UserReply::OK);
    run(raiseOnBad());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Error 16110"}));
    EXPECT_TRUE(excludedRows().empty());
    EXPECT_TRUE(excludedClaims().empty());
    EXPECT_EQ(progress.processing, "Checking remaining claims for errors");
    EXPECT_THAT(finishing.calls, ElementsAre(1));
}

}  // namespace
}  // namespace qm::validation::testing
