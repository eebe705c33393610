// The walk with the real element checks behind it: a violation found by the
// checks reaches the dialog and the reply lands in the segment.
#include "engine_fixture.h"

namespace qm::validation::testing {
namespace {

class ChecksWiringTest : public EngineTest {};

TEST_F(ChecksWiringTest, ViolationsOfTheChecksAreRaisedAndCorrected) {
    auto folder = addCarrier("TT", "Test Payer", "WALK_ANSI.csv", 7);
    testsupport::makeTableFromCsv(fixtureFile("VALID.csv"), folder, "TTVALID");
    testsupport::makeTableFromCsv(fixtureFile("CONDIT.csv"), folder, "TTCONDIT");
    auto db = carrierDB();
    db.exec("UPDATE TTANSI SET RAWDATA = 'SBR*X~' WHERE SEGINDEX = 2500");
    db.exec("UPDATE TTANSI SET RAWDATA = 'CLM**50~' WHERE CLAIM = 2 AND SEGINDEX = 5500");
    dialogs.reply("S").reply("C2");
    run({});  // the element checks

    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].descriptor[1], "V-2500-SBR01");
    EXPECT_EQ(dialogs.shown[0].validValues, (std::vector<std::string>{"P=Primary", "S=Secondary", "T=Tertiary"}));
    EXPECT_EQ(dialogs.shown[1].descriptor[1], "M-5500-CLM01");
    EXPECT_EQ(dialogs.shown[1].descriptor[9], "2");
    auto segs = segments();
    EXPECT_EQ(segs[6], "SBR*S~");
    EXPECT_EQ(segs[11], "CLM*C2*50~");
    EXPECT_EQ(finishing.calls, std::vector<int>{1});
}

}  // namespace
}  // namespace qm::validation::testing
