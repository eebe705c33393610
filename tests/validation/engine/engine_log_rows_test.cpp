// The engine's rows in ERRORS: ignore, stop and exclusion rows.
#include "engine_fixture.h"
#include "validation/engine_internals.h"
#include "validation/error_log_rows.h"

namespace qm::validation::testing {
namespace {

struct LogCase {
    const char* name;
    LogRowKind kind;
    std::string slot9;
    // When set, it decides the claim instead of slot 9: the "exclusion" case has 1 in slot 9 and 4
    // here, and the row shows CH-4.
    std::optional<long> claim;
    // CHARTNO, PTNAME, PROVIDER, PROCMOD, DOS1, ACTION ("" also for blank)
    std::vector<std::string> expect;
};

class LogRowsTest : public EngineTest {};

// Calls appendErrorLogRow directly, without a walk. A claim found in HIST_TMP fills the patient
// and provider columns; with an empty slot 9, or 99, which HIST_TMP lacks, those stay blank and
// ACTION is still written.
TEST_F(LogRowsTest, RowsTakeTheClaimFromHistTmp) {
    const std::vector<LogCase> cases = {
        {"ignore", LogRowKind::Ignore, "1", {}, {"CH-1", "ADAMS, ANN", "DR ONE", "99213", "2024-01-05", std::string(kActionIgnore)}},
        {"no chart number", LogRowKind::Ignore, "2", {}, {"Not Applicable", "BAKER, BOB", "DR ONE", "99214", "2024-01-06", std::string(kActionIgnore)}},
        // "CLARK, " is stored; the text field gives it back without its trailing blank.
        {"no first name", LogRowKind::Stop, "3", {}, {"CH-3", "CLARK,", "DR ONE", "99215", "2024-01-07", std::string(kActionStop)}},
        {"no claim", LogRowKind::Stop, "", {}, {"", "", "", "", "", std::string(kActionStop)}},
        {"exclusion", LogRowKind::Exclusion, "1", 4L, {"CH-4", "DAVIS, DAN", "DR TWO", "99213", "2024-01-08", std::string(kActionExcluded)}},
        {"no such claim", LogRowKind::Ignore, "99", {}, {"", "", "", "", "", std::string(kActionIgnore)}},
    };
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    EngineContext ctx(ports());
    // No run opens the data folder here, so the test puts the database into the context itself.
    ctx.internals().dataDB.emplace(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(data / "Errors.dbf");  // made again when missing
        // The context serves all cases, so the slots of the previous one are emptied. Slot 1
        // becomes R_CODE; slots 6 and 4 make REASON, here "Claim Number was BAD".
        ctx.shared.ErrorDescriptor.clear();
        ctx.shared.ErrorDescriptor[1] = "M-5500-CLM01";
        ctx.shared.ErrorDescriptor[4] = "BAD";
        ctx.shared.ErrorDescriptor[6] = "Claim Number";
        ctx.shared.ErrorDescriptor[9] = c.slot9;
        appendErrorLogRow(ctx, c.kind, c.claim);
        auto rows = errorRows();
        ASSERT_EQ(rows.rows.size(), 1u);
        std::vector<std::string> got;
        for (const char* column : {"CHARTNO", "PTNAME", "PROVIDER", "PROCMOD", "DOS1", "ACTION"}) {
            // NULL is compared as an empty text, so the cases need not say which of the two a
            // blank column gives.
            const auto& v = rows.at(0, column);
            got.push_back(dbf::isNull(v) ? std::string() : std::get<std::string>(v));
        }
        EXPECT_EQ(got, c.expect);
        EXPECT_EQ(std::get<std::string>(rows.at(0, "R_CODE")), "M-5500-CLM01");
        EXPECT_EQ(std::get<std::string>(rows.at(0, "REASON")), "Claim Number was BAD");
    }
}

TEST_F(LogRowsTest, LongReasonIsCutToItsColumn) {
    addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    EngineContext ctx(ports());
    ctx.internals().dataDB.emplace(data);
    ctx.shared.ErrorDescriptor[6] = "Name";
    ctx.shared.ErrorDescriptor[4] = std::string(400, 'Z');
    appendErrorLogRow(ctx, LogRowKind::Ignore);
    auto reason = std::get<std::string>(errorRows().at(0, "REASON"));
    // "Name was " has 9 characters, which with 400 of Z makes 409; the 254 kept are those 9 and
    // 245 of Z.
    EXPECT_EQ(reason.size(), 254u);
    EXPECT_EQ(reason.substr(0, 9), "Name was ");
}

}  // namespace
}  // namespace qm::validation::testing
