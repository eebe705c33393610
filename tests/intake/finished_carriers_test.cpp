// The list of a working copy's finished carriers: what it keeps, what it
// counts as made, and that no search for claim files takes it for one.
#include <gtest/gtest.h>

#include <string>

#include "batch/pick_previous.h"
#include "intake/finished_carriers.h"
#include "platform/fs/fs.h"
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

}  // namespace
}  // namespace qm::intake
