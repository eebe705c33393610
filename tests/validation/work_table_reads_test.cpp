// The engine holds the work table's rows in memory while it checks a
// carrier; what it reads must still be what the table holds now: its own
// corrections, and anything else written while it checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_checks_harness.h"

namespace qm::validation {
namespace {

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;

class WorkTableReads : public CarrierChecks {};

TEST_F(WorkTableReads, ALaterRuleOfTheClaimReadsTheCorrectedSegment) {
    // A rule of the service line that looks back at the claim segment: an
    // office visit must be billed assigned (CLM07 "A").
    takeInClaims("conditional_rules.837");
    changeMC("INSERT INTO MCCONDIT (SEGINDEX1, ELEMENT1, SUBEL1, SEQ, REQ_BY, SEGINDEX2, ELEMENT2, SUBEL2, VALID, MSG) "
             "VALUES (16200, 1, 2, 1, '99213', 5500, 7, 0, 'A', 'An office visit is billed assigned.')");
    reply("{Ignore}");
    reply("C", "ONE");  // claim 1's CLM07 becomes "C" ...
    check();
    // ... which its service line then reads, as claim 2's reads its own "C".
    ASSERT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-", "C-16200-SV101-2-", "C-16200-SV101-2-"}));
    EXPECT_EQ(dialogs.shown[2].slots[9], dialogs.shown[0].slots[9]);
    EXPECT_EQ(dialogs.shown[2].slots[5], "C");
    EXPECT_EQ(rowsStartingWith("MC", "CLM*CH4301"), (Keys{"CLM*CH4301*100***11::1*Y*C*Y*Y*C~"}));
}

TEST_F(WorkTableReads, ACorrectionPutIntoAnotherSegmentIsReadThere) {
    // Entry two puts "XX" into claim 1's service date qualifier; the walk then
    // reaches that segment and finds "XX" there, not the "DT" it replaced.
    takeInClaims("conditional_rules.837");
    changeMC("UPDATE MCMATRIX SET SIZE = 2 WHERE ELEMENT_ID = 'CLM05-3'");
    reply("XX", "TWO");
    check();
    ASSERT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-", "V-17200-DTP02"}));
    EXPECT_EQ(dialogs.shown[2].slots[4], "XX");
    EXPECT_EQ(rowsStartingWith("MC", "DTP*472*XX"), (Keys{"DTP*472*XX*20261201~"}));
}

// Writes a row of the work table while the first error is shown, as another
// part of the program could.
class WritingDialogs : public ErrorDialogPort {
public:
    WritingDialogs(checks_testing::ScriptedDialogs& inner, std::function<void()> write)
        : inner_(inner), write_(std::move(write)) {}
    DialogClose showFoundError(ErrorDialogRequest& r) override { return wrote(inner_.showFoundError(r)); }
    DialogClose showFoundConditionalError(ErrorDialogRequest& r) override {
        return wrote(inner_.showFoundConditionalError(r));
    }

private:
    DialogClose wrote(DialogClose closed) {
        if (write_) std::exchange(write_, nullptr)();
        return closed;
    }
    checks_testing::ScriptedDialogs& inner_;
    std::function<void()> write_;
};

TEST_F(WorkTableReads, AWriteByAnotherPartOfTheProgramIsSeen) {
    takeInClaims("conditional_rules.837");
    WritingDialogs writing(dialogs, [&] {
        carrierDb("MC").exec("UPDATE MCANSI SET RAWDATA = ? WHERE RAWDATA = ?",
                             {std::string("DTP*472*XX*20261201~"), std::string("DTP*472*RD8*20261201-20261202~")});
    });
    EnginePorts ports{shared, *store, prompter, writing, progress, outbox, finishing};
    dbfCheckforErrors(ports, checkElement);
    // Claim 2's service date qualifier was changed during claim 1's first error.
    ASSERT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-", "C-5500-CLM05-3-", "V-17200-DTP02"}));
    EXPECT_NE(dialogs.shown[2].slots[9], dialogs.shown[0].slots[9]);
    EXPECT_EQ(dialogs.shown[2].slots[5], "XX");
    EXPECT_EQ(dialogs.shown[3].slots[4], "XX");
}

}  // namespace
}  // namespace qm::validation
