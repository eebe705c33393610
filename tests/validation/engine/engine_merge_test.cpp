// Merging the service lines of an institutional claim that share a revenue
// code, as the walk does it for each SV2 record it reaches.
#include "engine_fixture.h"

namespace qm::validation::testing {
namespace {

// UB_ANSI rows: 0 CLM U1, 1 LX*1, 2 SV2 0250 10, 3 DTP, 4 LX*2, 5 SV2 0300 20,
// 6 LX*3, 7 SV2 0250 5, 8 DTP, 9 CLM U2, 10 LX*1, 11 SV2 0250 99, 12 SE.
struct MergeCase {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;  // row index, new RAWDATA
    const char* neverBundle;
    std::vector<int> excluded;
    std::vector<std::pair<int, std::string>> expect;  // row index, text after the walk
};

class MergeTest : public EngineTest {};

TEST_F(MergeTest, LinesOfOneRevenueCodeAreMerged) {
    const std::vector<MergeCase> cases = {
        {"0250 0300 0250", {}, "", {6, 7, 8}, {{2, "SV2*0250**15~"}, {4, "LX*2~"}, {5, "SV2*0300**20~"}, {11, "SV2*0250**99~"}}},
        {"0250 0250 0300", {{5, "SV2*0250**20~"}, {7, "SV2*0300**5~"}}, "", {4, 5}, {{2, "SV2*0250**30~"}, {6, "LX*2~"}}},
        {"non-numeric charge", {{7, "SV2*0250**ABC~"}}, "", {6, 7, 8}, {{2, "SV2*0250**10~"}}},
        {"empty codes", {{2, "SV2***10~"}, {7, "SV2***5~"}}, "", {6, 7, 8}, {{2, "SV2***15~"}}},
        {"0250 and 250", {{7, "SV2*250**5~"}}, "", {}, {{2, "SV2*0250**10~"}, {6, "LX*3~"}}},
        {"decimal charges", {{2, "SV2*0250**10.25~"}, {7, "SV2*0250**0.25~"}}, "", {6, 7, 8}, {{2, "SV2*0250**10.5~"}}},
        {"never bundle", {}, "Y", {}, {{2, "SV2*0250**10~"}, {6, "LX*3~"}}},
        {"never bundle, lower case", {}, "y", {6, 7, 8}, {{2, "SV2*0250**15~"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetCarriers();
        shared.ClaimType = "UB92";
        addCarrier("TT", "Test Payer", "UB_ANSI.csv", 7);
        setSetting(common::kApplicationSettings, "NeverBundle", std::string(c.neverBundle));
        auto db = carrierDB();
        auto before = segments();
        for (const auto& [row, raw] : c.rows)
            db.exec("UPDATE TTANSI SET RAWDATA = ? WHERE RAWDATA = ?", {raw, before[static_cast<std::size_t>(row)]});
        // Rows 7 and 2 have twins in the second claim; keep that claim as it was.
        db.exec("UPDATE TTANSI SET RAWDATA = 'SV2*0250**99~' WHERE CLAIM = 2 AND SEGINDEX = 16200");
        run(raiseOnBad());
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_EQ(excludedRows(), c.excluded);
        auto after = segments();
        for (const auto& [row, text] : c.expect) EXPECT_EQ(after[static_cast<std::size_t>(row)], text) << row;
    }
}

// The walk goes on over the lines as the merge left them: the merged lines
// are passed over, the kept lines carry their new numbers.
TEST_F(MergeTest, TheWalkReadsTheLinesAsTheMergeLeftThem) {
    shared.ClaimType = "UB92";
    addCarrier("TT", "Test Payer", "UB_ANSI.csv", 7);
    auto db = carrierDB();
    db.exec("UPDATE TTANSI SET RAWDATA = 'SV2*0250**20~' WHERE RAWDATA = 'SV2*0300**20~'");
    db.exec("UPDATE TTANSI SET RAWDATA = 'SV2*0300**5~' WHERE RAWDATA = 'SV2*0250**5~'");
    AppliedLog log;
    run(raiseOnBad(&log));
    std::vector<std::string> claim1;
    for (const auto& row : log.rows) {
        if (row.rfind("5500/", 0) == 0 && !claim1.empty()) break;
        if (row.rfind("161", 0) == 0 || row.rfind("162", 0) == 0) claim1.push_back(row);
    }
    // Lines 1 and 2 (0250) are one line now; line 3 (0300) is line 2.
    EXPECT_THAT(claim1, ::testing::Contains("16100/LX01:2"));
    EXPECT_THAT(claim1, ::testing::Not(::testing::Contains("16100/LX01:3")));
    EXPECT_THAT(claim1, ::testing::Not(::testing::Contains("16200/SV203:20")));
}

// A kept line whose line number is no number ends in the error box; Ignore
// goes on with the walk.
TEST_F(MergeTest, LineNumberThatIsNoNumberShowsTheErrorBox) {
    shared.ClaimType = "UB92";
    addCarrier("TT", "Test Payer", "UB_ANSI.csv", 7);
    carrierDB().exec("UPDATE TTANSI SET RAWDATA = 'LX*A~' WHERE CLAIM = 1 AND RAWDATA = 'LX*1~'");
    prompter.reply(dlg::UserReply::Ignore);
    run(raiseOnBad());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error");
    EXPECT_NE(prompter.calls()[0].text.find("dbfCheckforErrors"), std::string::npos);
    EXPECT_EQ(finishing.calls, std::vector<int>{1});
}

}  // namespace
}  // namespace qm::validation::testing
