// Where the corrections of one rule row end up: every reply given in the
// row's dialogs is in the claim when the row's checks end, whichever entry
// of the conditional dialog it was given for, and a second element in the
// very segment being checked is corrected in that segment.
#include <string>
#include <vector>

#include "element_checks_harness.h"

namespace qm::validation {
namespace {

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;

constexpr const char* kCross = "X-16200-SV101-2";

class CorrectionPlacement : public CarrierChecks {
protected:
    // The cross-check sample with the first claim's diagnosis codes replaced:
    // 99213 accepts neither 4659 nor 4660.
    void takeInTwoRejectedDiagnoses() {
        std::string text = fs::readFile(checks_testing::kFixtures / "validation/claims/cpt_icd9.837").value();
        const std::string from = "HI*BK:4019*BF:4659";
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), "HI*BK:4659*BF:4660");
        const auto file = tmp.path() / "two_rejected.837";
        ASSERT_TRUE(fs::writeFile(file, text));
        takeIn(file);
    }
    // Two replies for entry two of one line's cross-check errors.
    void answerBothDiagnoses(std::uint32_t recheck) {
        takeInTwoRejectedDiagnoses();
        setRecheckValues(recheck);
        reply("4019", "TWO");
        reply("25000", "TWO");
        check();
        ASSERT_GE(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[0].slots[1], kCross);
        EXPECT_EQ(dialogs.shown[0].slots[5], "4659");
        EXPECT_EQ(dialogs.shown[1].slots[1], kCross);
        EXPECT_EQ(dialogs.shown[1].slots[5], "4660");
        EXPECT_EQ(rowsStartingWith("MC", "HI*BK:4019*BF:25000"), (Keys{"HI*BK:4019*BF:25000~"}));
        // The claim's second line on 99213 now finds both codes accepted.
        for (std::size_t i = 2; i < dialogs.shown.size(); ++i) EXPECT_NE(dialogs.shown[i].slots[9], "1");
        EXPECT_TRUE(checkPrompts().empty());
    }
};

// Both codes go into the diagnosis segment, with or without re-checking.
TEST_F(CorrectionPlacement, EveryDiagnosisReplyOfALineIsPut) { answerBothDiagnoses(0); }
TEST_F(CorrectionPlacement, EveryDiagnosisReplyOfALineIsPutWhenRechecked) { answerBothDiagnoses(1); }

// Entry two, then entry one in the same row: the diagnosis code and the
// procedure code are both corrected.
TEST_F(CorrectionPlacement, ADiagnosisReplyAndAProcedureReplyAreBothPut) {
    takeInTwoRejectedDiagnoses();
    reply("4019", "TWO");
    reply("81002", "ONE");
    check();
    ASSERT_GE(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].slots[5], "4660");
    EXPECT_EQ(rowsStartingWith("MC", "HI*BK:4019*BF:4660"), (Keys{"HI*BK:4019*BF:4660~"}));
    EXPECT_EQ(rowsStartingWith("MC", "SV1*HC:81002*100"), (Keys{"SV1*HC:81002*100*UN*1***1~"}));
    EXPECT_TRUE(rowsStartingWith("MC", "SV1*HC:99213*100").empty());
}

// A conditional rule whose second element lies in the segment under test:
// the correction goes into that segment, not into an earlier line of the
// claim, and not into an error message.
TEST_F(CorrectionPlacement, ASecondElementOfTheSameSegmentIsCorrectedThere) {
    takeInClaims("cpt_icd9.837");
    carrierDb("MC").dropTable("MCCPT");  // no cross-check errors in between
    carrierDb("MC").dropTable("MCICD9s");
    // CLM01 CH4401 requires CLM08 "N"; a line on 81002 requires SV103 "MJ".
    changeMC("INSERT INTO MCCONDIT (SEGINDEX1, ELEMENT1, SUBEL1, SEQ, REQ_BY, SEGINDEX2, ELEMENT2, SUBEL2, VALID, "
             "MSG) VALUES (5500, 1, 0, 1, 'CH4401', 5500, 8, 0, 'N', 'Test rule'), "
             "(16200, 1, 2, 1, '81002', 16200, 3, 0, 'MJ', 'Test rule')");
    reply("N", "TWO");
    reply("MJ", "TWO");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"C-5500-CLM01-", "C-16200-SV101-2-"}));
    EXPECT_TRUE(checkPrompts().empty()) << checkPrompts().front().text;
    EXPECT_EQ(rowsStartingWith("MC", "CLM*CH4401"), (Keys{"CLM*CH4401*150***11::1*Y*A*N*Y*C~"}));
    EXPECT_EQ(rowsStartingWith("MC", "SV1*HC:81002"), (Keys{"SV1*HC:81002*25*MJ*1***1~"}));
    EXPECT_EQ(rowsStartingWith("MC", "SV1*HC:99213"),
              (Keys{"SV1*HC:99213*100*UN*1***1~", "SV1*HC:99213*25*UN*1***1~"}));
}

}  // namespace
}  // namespace qm::validation
