// Raising an error and acting on the reply: Ignore, a corrected value (with
// and without re-checking, for entry one and entry two), Stop with
// "Save Edits Thus Far?", and a dialog closed by its close box.
#include "engine_fixture.h"
#include "validation/stop_and_save.h"

namespace qm::validation::testing {
namespace {

using ::testing::ElementsAre;

class ReplyTest : public EngineTest {
protected:
    std::filesystem::path folder;
    void SetUp() override {
        EngineTest::SetUp();
        folder = addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
        shared.TotalClaimCount = 2;
    }
    void setRaw(const std::string& where, const std::string& raw) {
        carrierDB().exec("UPDATE TTANSI SET RAWDATA = ? WHERE " + where, {raw});
    }
    static std::string text(const db::RowSet& rows, std::size_t row, const char* column) {
        const auto& v = rows.at(row, column);
        return dbf::isNull(v) ? std::string() : std::get<std::string>(v);
    }
};

TEST_F(ReplyTest, IgnoreLogsOneRowAndChangesNothing) {
    setRaw("CLAIM = 2 AND SEGINDEX = 5500", "CLM*BAD*50~");
    const auto before = segments();
    dialogs.reply("{Ignore}");
    run(raiseOnBad());

    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto& d = dialogs.shown[0].descriptor;
    EXPECT_FALSE(dialogs.shown[0].conditional);
    EXPECT_EQ(d[1], "M-5500-CLM01");
    EXPECT_EQ(d[2], "5500-CLM01");
    EXPECT_EQ(d[4], "BAD");
    EXPECT_EQ(d[6], "Claim Number");
    EXPECT_EQ(d[9], "2");
    EXPECT_EQ(d[10], "");
    for (std::size_t slot = 0; slot < common::ErrorDescriptor::kSlots; ++slot)
        EXPECT_EQ(shared.ErrorDescriptor[slot], "") << slot;
    EXPECT_EQ(prompter.processEventsCalls(), 1);

    auto rows = errorRows();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(text(rows, 0, "ACTION"), "The user chose to IGNORE this error");
    EXPECT_EQ(text(rows, 0, "R_CODE"), "M-5500-CLM01");
    EXPECT_EQ(text(rows, 0, "REASON"), "Claim Number was BAD");
    EXPECT_EQ(text(rows, 0, "CHARTNO"), "Not Applicable");  // claim 2 has no chart number
    EXPECT_EQ(text(rows, 0, "PTNAME"), "BAKER, BOB");
    EXPECT_EQ(segments(), before);
    EXPECT_TRUE(excludedClaims().empty());
    EXPECT_THAT(finishing.calls, ElementsAre(1));
}

// Slot 9: a header error carries the first claim after it, a trailer error
// none; a "V-" error leaves exactly the rule's valid values.
TEST_F(ReplyTest, ClaimNumberAndValidValuesOfTheDescriptor) {
    setRaw("SEGINDEX = 10", "ISA*BAD*SECRET~");
    setRaw("SEGINDEX = 24000", "SE*BAD*0001~");
    dialogs.reply("{Ignore}").reply("{Ignore}");
    auto applier = [](EngineContext& ctx) {
        readRuleValue(ctx);
        if (ctx.row.valueUnderTest != "BAD") return StepResult::Continue;
        ctx.row.validValueRows = {"00", "03", "99"};
        return RaiseValidationError(ctx, "V-");
    };
    run(applier);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].descriptor[9], "1");
    EXPECT_EQ(dialogs.shown[0].descriptor[1], "V-10-ISA01");
    EXPECT_THAT(dialogs.shown[0].validValues, ElementsAre("00", "03", "99"));
    EXPECT_EQ(dialogs.shown[1].descriptor[9], "");
    auto rows = errorRows();
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(text(rows, 1, "PROVIDER"), "");
    EXPECT_EQ(text(rows, 1, "CHARTNO"), "");
}

// Closed by its close box, a dialog counts as Ignore: an earlier reply still
// in ErrorDecision is not acted on.
TEST_F(ReplyTest, CloseBoxIsIgnoreNotTheStaleReply) {
    setRaw("CLAIM = 1 AND SEGINDEX = 5500", "CLM*BAD*100~");
    shared.ErrorDecision = "{Exclude}";
    dialogs.closeBox();
    run(raiseOnBad());
    EXPECT_EQ(shared.ErrorDecision, "{Ignore}");
    EXPECT_TRUE(excludedClaims().empty());
    EXPECT_TRUE(excludedRows().empty());
    auto rows = errorRows();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(text(rows, 0, "ACTION"), "The user chose to IGNORE this error");
}

TEST_F(ReplyTest, CorrectionGoesIntoItsElement) {
    struct Case {
        std::int32_t recheck;
        std::vector<std::string> replies;
        std::size_t dialogs;
        std::string clm;
    };
    for (const Case& c : {Case{0, {"c9"}, 1, "CLM*C9*100~"}, Case{0, {"BAD"}, 1, "CLM*BAD*100~"},
                          Case{1, {"BAD", " c9 "}, 2, "CLM*C9*100~"}, Case{1, {""}, 1, "CLM**100~"}}) {
        SCOPED_TRACE(c.clm);
        resetCarriers();
        addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
        setSetting(common::kApplicationSettings, "RecheckValues", c.recheck);
        setRaw("CLAIM = 1 AND SEGINDEX = 5500", "CLM*BAD*100~");
        for (const auto& r : c.replies) dialogs.reply(r);
        run(raiseOnBad());
        EXPECT_EQ(dialogs.shown.size(), c.dialogs);
        EXPECT_EQ(segments()[7], c.clm);
        EXPECT_TRUE(errorRows().rows.empty());  // the dialogs log corrections, not the engine
    }
}

// An "X-" reply for entry two goes into the diagnosis segment of the same
// claim; a target segment the claim lacks gives the "Error fixing record:"
// message and writes nothing.
TEST_F(ReplyTest, EntryTwoCorrectionGoesIntoTheOtherSegment) {
    auto applier = [](EngineContext& ctx) {
        readRuleValue(ctx);
        if (ctx.rule.ELEMENT_ID != "SV101-2" || ctx.row.valueUnderTest != "99213") return StepResult::Continue;
        auto& d = ctx.shared.ErrorDescriptor;
        d[7] = "Diagnosis Code 2";
        d[16] = "2";
        d[18] = "2";
        ctx.row.secondValue = "25000";
        ctx.row.cptICD9 = {"4011"};
        return RaiseValidationError(ctx, "X-");
    };
    dialogs.reply("4011", "TWO");
    run(applier);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].conditional);
    EXPECT_EQ(dialogs.shown[0].descriptor[14], "10000");
    EXPECT_EQ(dialogs.shown[0].descriptor[5], "25000");
    EXPECT_EQ(dialogs.shown[0].descriptor[1], "X-16200-SV101-2");
    auto segs = segments();
    EXPECT_EQ(segs[8], "HI*BK:4019*BF:4011~");
    EXPECT_EQ(segs[10], "SV1*HC:99213*100~");
    EXPECT_EQ(segs[12], "HI*BK:7840~");  // the next claim's diagnosis segment is not touched
}

TEST_F(ReplyTest, ConditionalReplyForAMissingSegment) {
    auto applier = [](EngineContext& ctx) {
        readRuleValue(ctx);
        if (ctx.rule.ELEMENT_ID != "CLM01" || ctx.row.valueUnderTest != "C1") return StepResult::Continue;
        ConditionalRule rule;
        rule.SEGINDEX2 = 2500;  // the subscriber's SBR: not part of the claim
        rule.ELEMENT2 = 1;
        rule.SUBEL2 = 0;
        rule.REC_FLD1 = "A";
        rule.REC_FLD2 = "B";
        ctx.row.condit.rows = {rule};
        ctx.row.secondValue = "P";
        return RaiseValidationError(ctx, "C-");
    };
    dialogs.reply("S", "TWO");
    prompter.reply(dlg::UserReply::OK);
    const auto before = segments();
    run(applier);
    const auto& d = dialogs.shown.at(0).descriptor;
    EXPECT_EQ(d[1], "C-5500-CLM01A-B");
    EXPECT_EQ(d[7], "Payer Responsibility");
    EXPECT_EQ(d[14], "2500");
    EXPECT_EQ(d[16], "1");
    EXPECT_EQ(d[18], "0");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text,
              "Error fixing record:2500 The expected record could not be found in the table, thus the value S could "
              "not be properly placed.");
    EXPECT_EQ(segments(), before);
}

TEST_F(ReplyTest, StopYesSavesThisCarriersEditsOnly) {
    std::filesystem::path older = folder / "TT991231.pef";
    std::filesystem::path otherCarrier = folder / "ZZ010101.pef";
    std::filesystem::path otherName = folder / "claims.pef";
    for (const auto& p : {older, otherCarrier, otherName}) std::ofstream(p) << "X\r\n";
    setRaw("CLAIM = 1 AND SEGINDEX = 5500", "CLM*BAD*BAD~");
    dialogs.reply("C1X").reply("{Stop}");
    prompter.reply(dlg::UserReply::Yes);
    run(raiseOnBad());

    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Save Edits Thus Far?");
    EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::YesNoCancel);
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_TRUE(std::filesystem::exists(otherCarrier));
    EXPECT_TRUE(std::filesystem::exists(otherName));
    auto pef = lines(folder / partiallyEditedFileName("TT", common::DateTime::now()));
    ASSERT_EQ(pef.size(), 16u);
    EXPECT_EQ(pef[7], "CLM*C1X*BAD~");  // the correction made before the stop is kept
    EXPECT_EQ(pef[0], "ISA*00*SECRET~");

    EXPECT_THAT(excludedClaims(), ElementsAre(1, 2, 3, 4, 5, 6));
    auto rows = errorRows();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(text(rows, 0, "ACTION"), "The user chose to STOP checking at this point");
    EXPECT_EQ(text(rows, 0, "R_CODE"), "M-5500-CLM02");
    EXPECT_EQ(text(rows, 0, "CHARTNO"), "CH-1");
    EXPECT_EQ(shared.ErrorDecision, "{Stop}");
    EXPECT_TRUE(finishing.calls.empty());
    EXPECT_TRUE(outbox.rows.empty());
    EXPECT_EQ(outbox.unloads, 1);
}

TEST_F(ReplyTest, StopNoWritesNoFile) {
    std::filesystem::path older = folder / "TT991231.pef";
    std::ofstream(older) << "X\r\n";
    addCarrier("UU", "Other Payer", "WALK_ANSI.csv", 8, "Y", "OTHER PAYER");
    setRaw("CLAIM = 1 AND SEGINDEX = 5500", "CLM*BAD*100~");
    dialogs.reply("{Stop}");
    prompter.reply(dlg::UserReply::No);
    run(raiseOnBad());
    EXPECT_TRUE(std::filesystem::exists(older));
    EXPECT_FALSE(std::filesystem::exists(folder / partiallyEditedFileName("TT", common::DateTime::now())));
    EXPECT_THAT(excludedClaims(), ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(errorRows().rows.size(), 1u);
    // The next carrier is checked in full; the stopped one leaves the out-box.
    EXPECT_THAT(finishing.calls, ElementsAre(2));
    EXPECT_EQ(outbox.rows.find("BATCH 7"), nullptr);
    EXPECT_NE(outbox.rows.find("BATCH 8"), nullptr);
    EXPECT_EQ(outbox.unloads, 0);
}

// Cancel goes back to checking: the rule that raised the error is applied
// again, and the reply then given goes into that rule's element (not the
// element of the rule before it).
TEST_F(ReplyTest, StopCancelRechecksTheSameRule) {
    setRaw("CLAIM = 1 AND SEGINDEX = 5500", "CLM*C1*BAD~");
    dialogs.reply("{Stop}").reply("150");
    prompter.reply(dlg::UserReply::Cancel);
    run(raiseOnBad());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].descriptor[1], "M-5500-CLM02");
    EXPECT_EQ(segments()[7], "CLM*C1*150~");
    EXPECT_TRUE(errorRows().rows.empty());
    EXPECT_TRUE(excludedClaims().empty());
    EXPECT_THAT(finishing.calls, ElementsAre(1));
}

}  // namespace
}  // namespace qm::validation::testing
