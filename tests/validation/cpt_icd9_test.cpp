#include "validation/cpt_icd9.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_checks_harness.h"

namespace qm::validation {
namespace {

TEST(DiagnosisList, PositionsAreSubElementTwoOfElementsOneToFive) {
    for (long element = 1; element <= 5; ++element) EXPECT_EQ(DiagnosisPosition(element, 2), element);
    EXPECT_EQ(DiagnosisPosition(1, 1), std::nullopt);
    EXPECT_EQ(DiagnosisPosition(3, 0), std::nullopt);
    EXPECT_EQ(DiagnosisPosition(6, 2), std::nullopt);
    EXPECT_EQ(DiagnosisPosition(0, 2), std::nullopt);
}

TEST(DiagnosisList, RejectedCodesInPositionOrder) {
    const std::array<std::string, 6> list = {"", "A", "C", "{BLANK}", "", "B"};
    EXPECT_EQ(RejectedDiagnoses(list, {"A", "B"}), (std::vector<RejectedDiagnosis>{{2, "C"}}));
    EXPECT_EQ(RejectedDiagnoses(list, {"X"}), (std::vector<RejectedDiagnosis>{{1, "A"}, {2, "C"}, {5, "B"}}));
    EXPECT_TRUE(RejectedDiagnoses(list, {}).empty());  // a code with no rows restricts nothing
    // Exact: a code without its decimal point is another code, and so is lower case.
    const std::array<std::string, 6> dotted = {"", "4019", "v700", "", "", ""};
    EXPECT_EQ(RejectedDiagnoses(dotted, {"401.9", "V700"}),
              (std::vector<RejectedDiagnosis>{{1, "4019"}, {2, "v700"}}));
}

// ---------------------------------------------------------------------------
// The checks in the walk
// ---------------------------------------------------------------------------

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;

class DiagnosisChecks : public CarrierChecks {
protected:
    Keys claimsOfErrors() const {
        Keys out;
        for (const auto& e : dialogs.shown) out.push_back(e.slots[9]);
        return out;
    }
};

constexpr const char* kCross = "X-16200-SV101-2";

TEST_F(DiagnosisChecks, UnlistedCodesAndCodesNotAcceptedWithTheProcedure) {
    takeInClaims("cpt_icd9.837");
    check();
    // Claim 1: 99213 does not accept 4659, on each of its two lines; 81002
    // has no rows. Claim 2: 1234 (element 5) is not a listed code, nor one
    // 99212 accepts. Claim 3 has no diagnosis segment: nothing. Claim 4:
    // 99215 accepts 401.9, not 4019.
    EXPECT_EQ(shownKeys(), (Keys{kCross, kCross, "I-10000-HI05-2", kCross, kCross}));
    EXPECT_EQ(claimsOfErrors(), (Keys{"1", "1", "2", "2", "4"}));

    const auto& x = dialogs.shown[0];
    EXPECT_TRUE(x.conditional);
    EXPECT_EQ(x.slots[4], "99213");
    EXPECT_EQ(x.slots[5], "4659");
    EXPECT_EQ(x.slots[7], "Diagnosis Code 2");
    EXPECT_EQ(x.slots[14], "10000");
    EXPECT_EQ(x.slots[16], "2");
    EXPECT_EQ(x.slots[18], "2");
    EXPECT_EQ(x.cptICD9, (Keys{"4019", "25000", "4010"}));

    const auto& i = dialogs.shown[2];
    EXPECT_FALSE(i.conditional);
    EXPECT_EQ(i.slots[4], "1234");
    EXPECT_EQ(dialogs.shown[3].slots[7], "Diagnosis Code 5");
    EXPECT_EQ(dialogs.shown[3].slots[5], "1234");
    EXPECT_EQ(dialogs.shown[4].slots[5], "4019");
}

TEST_F(DiagnosisChecks, ACarrierWithoutTheTablesGetsNeitherCheck) {
    takeInClaims("cpt_icd9.837");
    carrierDb("MC").dropTable("MCCPT");
    carrierDb("MC").dropTable("MCICD9s");
    check();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DiagnosisChecks, TheDataFoldersICD9ListServesACarrierWithoutItsOwn) {
    takeInClaims("cpt_icd9.837");
    carrierDb("MC").dropTable("MCCPT");
    carrierDb("MC").dropTable("MCICD9s");
    dataDb().createTable("ICD9s", {{"ICD9", dbf::FieldType::Character, 10, 0}});
    dataDb().exec("INSERT INTO ICD9s (ICD9) VALUES ('4019'), ('4660')");
    check();
    EXPECT_EQ(shownKeys(), (Keys{"I-10000-HI02-2", "I-10000-HI01-2", "I-10000-HI05-2"}));
    EXPECT_EQ(claimsOfErrors(), (Keys{"1", "2", "2"}));
}

TEST_F(DiagnosisChecks, ACorrectedDiagnosisCodeIsComparedFromThenOn) {
    // Entry two of the first "X-" replaces 4659 by 4019 in the diagnosis
    // segment; the claim's second line then has nothing to report.
    takeInClaims("cpt_icd9.837");
    reply("4019", "TWO");
    check();
    EXPECT_EQ(shownKeys(), (Keys{kCross, "I-10000-HI05-2", kCross, kCross}));
    EXPECT_EQ(rowsStartingWith("MC", "HI*BK:4019"), (Keys{"HI*BK:4019*BF:4019~", "HI*BK:4019~"}));
}

TEST_F(DiagnosisChecks, ARecheckOfACorrectedDiagnosisDoesNotAskAgain) {
    takeInClaims("cpt_icd9.837");
    setRecheckValues(1);
    reply("4019", "TWO");
    check();
    EXPECT_EQ(shownKeys(), (Keys{kCross, "I-10000-HI05-2", kCross, kCross}));
}

TEST_F(DiagnosisChecks, ACorrectedProcedureCodeIsComparedAnew) {
    // Entry one: the first line's procedure becomes 81002, which restricts nothing.
    takeInClaims("cpt_icd9.837");
    reply("81002", "ONE");
    check();
    EXPECT_EQ(shownKeys(), (Keys{kCross, kCross, "I-10000-HI05-2", kCross, kCross}));
    EXPECT_EQ(rowsStartingWith("MC", "SV1*HC:81002"),
              (Keys{"SV1*HC:81002*100*UN*1***1~", "SV1*HC:81002*25*UN*1***1~"}));
}

TEST_F(DiagnosisChecks, TheDiagnosisListStartsEmptyForEveryClaim) {
    // Claim 3 has no diagnosis segment. Its line (99212) would be compared
    // with claim 2's codes if the list were carried over, and 1234 would be
    // reported again for claim 3.
    takeInClaims("cpt_icd9.837");
    check();
    for (const auto& e : dialogs.shown) EXPECT_NE(e.slots[9], "3") << e.slots[1] << " " << e.slots[5];
}

}  // namespace
}  // namespace qm::validation
