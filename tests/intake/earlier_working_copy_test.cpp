// A working copy an earlier day's run left, taken up by Last File on a later
// day: it goes on under today's name, and the carriers whose finished files
// were made from it stay passed over, so that none of their claims goes into
// a second file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture_tables.h"
#include "intake/finished_carriers.h"
#include "intake/working_copy.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;

class EarlierWorkingCopy : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = tmp_.path() / "data";
        fsys::create_directories(data_ / "carriers/MC");
        testsupport::makeTableFromCsv(fsys::path(QM_FIXTURES_DIR) / "support" / "CARRIER.csv", data_, "CARRIER");
        const std::string prefix = data_.string() + "/";
        db::Database(data_).exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH",
                                 {prefix, prefix});
        shared_.DataFolder = data_.string();
    }
    fsys::path at(const char* relative) const { return data_ / relative; }

    testsupport::TempFolder tmp_;
    fsys::path data_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
};

TEST_F(EarlierWorkingCopy, TakenUpTheNextMorningItKeepsItsFinishedCarriers) {
    // Yesterday's run finished MC's file from the working copy and ended
    // before the claim file's other carrier (a kill; the settling kept it).
    const fsys::path yesterday = at("carriers/MC/MC261215.pef"), finished = at("carriers/MC/MC261215.F00");
    ASSERT_TRUE(fs::writeFile(yesterday, "claims of MC and BS"));
    ASSERT_TRUE(fs::writeFile(finished, "MC's claims"));
    AddFinishedCarrier(yesterday, {"MC", "1", finished});
    // A list left beside today's name by a run that never had its copy.
    AddFinishedCarrier(at("carriers/MC/MC261216.pef"), {"BS", "4", at("carriers/MC/BS261216.F00")});

    MoveClaimsFile(shared_, prompter_, yesterday.string(), "MC", *common::DateTime::fromParts(2026, 12, 16));

    const fsys::path today = at("carriers/MC/MC261216.pef");
    EXPECT_EQ(shared_.CurrentClaimFile, today.string());
    EXPECT_EQ(fs::readFile(today).value_or("<missing>"), "claims of MC and BS");
    const auto made = MadeCarriers(today);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].carrierAbbr, "MC");
    EXPECT_EQ(made[0].batch, "1");
    EXPECT_EQ(made[0].file, finished);
    EXPECT_EQ(ReadFinishedCarriers(today).size(), 1u);  // the stale entry went
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(EarlierWorkingCopy, OneWithNoFinishedCarrierStartsTodaysWithoutAList) {
    const fsys::path yesterday = at("carriers/MC/MC261215.pef");
    ASSERT_TRUE(fs::writeFile(yesterday, "claims"));
    MoveClaimsFile(shared_, prompter_, yesterday.string(), "MC", *common::DateTime::fromParts(2026, 12, 16));
    EXPECT_EQ(shared_.CurrentClaimFile, at("carriers/MC/MC261216.pef").string());
    EXPECT_TRUE(ReadFinishedCarriers(at("carriers/MC/MC261216.pef")).empty());
    EXPECT_FALSE(fs::exists(FinishedCarriersList(at("carriers/MC/MC261216.pef"))));
}

}  // namespace
}  // namespace qm::intake
