// A working copy an earlier day's run left, taken up by Last File on a later
// day: it goes on under today's name, and the carriers whose finished files
// were made from it stay passed over, so that none of their claims goes into
// a second file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fixture_tables.h"
#include "intake/finished_carriers.h"
#include "intake/pending_search.h"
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

// Today's run finishes the claim file's other carrier and ends with its
// working copy; a second Last File that day takes up no working copy that
// would make either carrier's file again.
TEST_F(EarlierWorkingCopy, ASecondLastFileThatDayFinishesNoCarrierAgain) {
    const fsys::path yesterday = at("carriers/MC/MC261215.pef");
    ASSERT_TRUE(fs::writeFile(yesterday, "claims of MC and BS"));
    ASSERT_TRUE(fs::writeFile(at("carriers/MC/MC261215.F00"), "MC's claims"));
    ASSERT_TRUE(fs::writeFile(at("carriers/MC/BS261216.F00"), "BS's claims"));
    AddFinishedCarrier(yesterday, {"MC", "1", at("carriers/MC/MC261215.F00")});
    const auto day = *common::DateTime::fromParts(2026, 12, 16);
    MoveClaimsFile(shared_, prompter_, yesterday.string(), "MC", day);
    const fsys::path today = shared_.CurrentClaimFile;
    // The run finishes BS from today's copy; every carrier finished, the
    // copy and its list go at the run's end.
    AddFinishedCarrier(today, {"BS", "2", at("carriers/MC/BS261216.F00")});
    ASSERT_TRUE(fs::removeFile(today));
    ASSERT_TRUE(ForgetFinishedCarriers(today));

    DAOGetClaimsPendingList(shared_, prompter_, "LAST");
    for (int i = 1; i <= shared_.FoundFileList.count(); ++i) {
        const common::ClaimFileRow found = shared_.FoundFileList.row(i);
        SCOPED_TRACE(found.fullPath);
        MoveClaimsFile(shared_, prompter_, found.fullPath, found.carrierAbbr, day);
        std::set<std::string> passedOver;
        for (const auto& made : MadeCarriers(shared_.CurrentClaimFile)) passedOver.insert(made.carrierAbbr);
        EXPECT_EQ(passedOver, (std::set<std::string>{"BS", "MC"}));
    }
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
