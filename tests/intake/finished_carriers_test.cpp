// The list of a working copy's finished carriers: what it keeps, what it
// counts as made, and that no search for claim files takes it for one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "batch/interrupted_claim_files.h"
#include "batch/pick_previous.h"
#include "intake/finished_carriers.h"
#include "platform/fs/fs.h"
#include "support/power_cut_child.h"
#include "support/temp_folder.h"

namespace qm::intake {
namespace {

namespace stdfs = std::filesystem;

TEST(FinishedCarriers, AnEntryCountsOnlyWhileItsFileIsThereAndTheListGoesWithItsWorkingCopy) {
    testsupport::TempFolder root("qm-fin");
    const stdfs::path copy = root.path() / "MC261215.pef";
    ASSERT_TRUE(fs::writeFile(copy, "ISA..."));
    ASSERT_TRUE(fs::writeFile(root.path() / "MC261215.F00", "finished"));
    AddFinishedCarrier(copy, {"MC", "7", root.path() / "MC261215.F00"});
    AddFinishedCarrier(copy, {"BS", "8", root.path() / "BS261215.F00"});  // its file never came
    AddFinishedCarrier(copy, {"mc", "9", root.path() / "MC261215.F00"});  // the same carrier again

    const auto all = ReadFinishedCarriers(copy);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].carrierAbbr, "BS");
    EXPECT_EQ(all[1].carrierAbbr, "mc");
    EXPECT_EQ(all[1].batch, "9");
    const auto made = MadeCarriers(copy);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].file, root.path() / "MC261215.F00");

    ASSERT_EQ(ListedWorkingCopies(root.path()).size(), 1u);
    EXPECT_EQ(ListedWorkingCopies(root.path())[0], copy);
    EXPECT_TRUE(ForgetFinishedCarriers(copy));
    EXPECT_TRUE(ReadFinishedCarriers(copy).empty());
    EXPECT_TRUE(ListedWorkingCopies(root.path()).empty());
}

// The searches for claim files (earlier finished and untouched files, the
// interrupted ones, the rest of a claim file) never list the list itself.
TEST(FinishedCarriers, NoSearchForClaimFilesTakesTheList) {
    testsupport::TempFolder root("qm-fin");
    for (const char* name : {"MC261215.pef", "MC261215.wrk"}) {
        const stdfs::path copy = root.path() / name;
        ASSERT_TRUE(fs::writeFile(copy, "ISA..."));
        AddFinishedCarrier(copy, {"MC", "7", root.path() / "MC261215.F00"});
    }
    for (const std::string& pattern : {std::string(batch::kFinishedPattern), std::string(batch::kUncorrectedPattern),
                                      std::string("*.F*"), std::string("MC*.pef"), std::string("MC*.wrk")}) {
        SCOPED_TRACE(pattern);
        for (const fs::Entry& e : fs::list(root.path(), pattern))
            EXPECT_EQ(e.name.find(".pef.") == std::string::npos && e.name.find(".wrk.") == std::string::npos, true)
                << e.name;
    }
}

// The list is the old one or the new one, never one without the carriers
// finished: not when the start drops the entries of finishings that did
// not end on a disk that fills and stays full, nor when an entry is added
// to a list whose read fails. Each case runs in a child under the step
// counter, its failure at the step or call the case names.
TEST(FinishedCarriers, AFailingDiskNeverLeavesTheListWithoutTheCarriersFinished) {
    struct Case {
        const char* name;
        const char* at;
        const char* errnoName;
        bool lasts;
        const char* failCall;
        bool settle;  // the start's settling, else an entry added
    };
    const std::vector<Case> cases{
        {"the settling, the disk full from its first step", "1", "ENOSPC", true, "", true},
        {"the settling, the disk full from its second step", "2", "ENOSPC", true, "", true},
        {"the settling, the disk full from its third step", "3", "ENOSPC", true, "", true},
        {"an entry added, the list's read failing", "1", "EIO", false, "read", false},
    };
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        const Case& c = cases.at(static_cast<std::size_t>(std::atoi(std::getenv("QM_TEST_CASE"))));
        try {
            if (c.settle)
                batch::SettleInterruptedClaimFiles(stdfs::path(root) / "data");
            else
                AddFinishedCarrier(stdfs::path(root) / "data" / "Mixed" / "MC261218.pef",
                                   {"BS", "8", stdfs::path(root) / "data" / "Mixed" / "BS261218.F00"});
        } catch (const std::exception&) {
            // The failure is told; what counts is the list it leaves.
        }
        ::_exit(0);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        testsupport::TempFolder root("qm-fin-disk");
        const stdfs::path mixed = root.path() / "data" / "Mixed";
        const stdfs::path copy = mixed / "MC261218.pef";
        stdfs::create_directories(mixed);
        ASSERT_TRUE(fs::writeFile(copy, "ISA..."));
        ASSERT_TRUE(fs::writeFile(mixed / "MC261218.F00", "finished"));
        AddFinishedCarrier(copy, {"MC", "7", mixed / "MC261218.F00"});
        if (c.settle) AddFinishedCarrier(copy, {"BS", "8", mixed / "BS261218.F00"});  // its file never came
        std::vector<std::pair<std::string, std::string>> env{{testsupport::kPowerCutChildRoot, root.path().string()},
                                                             {"QM_TEST_CASE", std::to_string(i)},
                                                             {"QM_SWEEP_ROOTS", root.path().string()},
                                                             {"QM_SWEEP_ACTION", "fail"},
                                                             {"QM_SWEEP_AT", c.at},
                                                             {"QM_SWEEP_ERRNO", c.errnoName}};
        if (c.lasts) env.emplace_back("QM_SWEEP_FAIL_LASTS", "1");
        if (*c.failCall) env.emplace_back("QM_SWEEP_FAIL_CALL", c.failCall);
        const int status = testsupport::runHookedChild(env);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const auto made = MadeCarriers(copy);
        EXPECT_EQ(made.size(), 1u) << "the list lost the carrier finished";
        if (made.size() == 1) {
            EXPECT_EQ(made[0].carrierAbbr, "MC");
        }
    }
}

}  // namespace
}  // namespace qm::intake
