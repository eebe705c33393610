#include "batch/practice_run.h"

#include <gtest/gtest.h>

#include "batch/claim_run_lock.h"
#include "support/forked_child.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace fsx = std::filesystem;

// True when a workstation other than this program's runs could take the
// practice's lock now.
bool freeForOthers(const fsx::path& alta, const std::string& prefix) {
    return testsupport::FreeForAnotherProgram(alta / (".ClaimRun." + prefix + ".lock"));
}

// Another program holds the practice: a run is told who, another practice
// of the folder is free, and a killed holder holds nothing back.
TEST(PracticeRun, TheSecondRunOfAPracticeIsToldWhoHasItUntilItEnds) {
    testsupport::TempFolder alta("practice");
    testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
        const PracticeRunTake take = TakeFolderPracticeRun(alta.path().string(), "abc ");
        line.tell(take.hold ? 'y' : 'n');
        line.hear();  // held until killed
    });
    ASSERT_EQ(child.hear(), 'y');

    const PracticeRunTake second = TakeFolderPracticeRun(alta.path().string(), "ABC");
    EXPECT_FALSE(second.hold);
    EXPECT_NE(second.holder.find("(program " + std::to_string(child.pid()) + ", since "), std::string::npos)
        << second.holder;
    EXPECT_EQ(PracticeRunTakenText(second.holder).rfind("Claims of this practice are being got or checked by ", 0),
              0u);
    // Every user of the practice's group opens it, whatever the creator's mask.
    EXPECT_EQ(testsupport::fileMode(alta.path() / ".ClaimRun.ABC.lock"), 0660u);
    EXPECT_TRUE(TakeFolderPracticeRun(alta.path().string(), "XYZ").hold);

    child.kill();
    EXPECT_TRUE(TakeFolderPracticeRun(alta.path().string(), "ABC").hold);
}

// The generator keeps the practice with the data folder's run: it is let go
// when the batch run that marks ends, with a run that stops on its own, and
// by the next generator when no batch run took it over.
TEST(PracticeRun, KeptWithTheRunUntilTheBatchRunEnds) {
    testsupport::TempFolder data("data"), alta("practice");
    const fsx::path folder = alta.path();
    const auto generate = [&] {
        ClaimRunHold generator = TakeClaimRun(data.path());
        EXPECT_TRUE(generator.held());
        generator.letGoOfKept();
        PracticeRunTake take = TakeFolderPracticeRun(folder.string(), "ABC");
        EXPECT_TRUE(take.hold);
        generator.keepWithRun(take.hold);
        return generator;
    };
    {
        ClaimRunHold generator = generate();
        generator.handOverToBatchRun();
    }
    EXPECT_FALSE(freeForOthers(folder, "ABC"));
    {
        const ClaimRunHold batchRun = TakeClaimRun(data.path());
        EXPECT_FALSE(freeForOthers(folder, "ABC"));
    }
    EXPECT_TRUE(freeForOthers(folder, "ABC"));

    { const ClaimRunHold stopped = generate(); }
    EXPECT_TRUE(freeForOthers(folder, "ABC"));

    {
        ClaimRunHold generator = generate();
        generator.handOverToBatchRun();
    }
    EXPECT_FALSE(freeForOthers(folder, "ABC"));
    {
        ClaimRunHold next = TakeClaimRun(data.path());
        next.letGoOfKept();
        EXPECT_TRUE(freeForOthers(folder, "ABC"));
    }
}

// A practice that cannot be held says why, and leaves runs as they were.
TEST(PracticeRun, APracticeThatCannotBeHeldSaysWhy) {
    testsupport::TempFolder alta("practice");
    const PracticeRunTake missing = TakeFolderPracticeRun((alta.path() / "gone").string(), "ABC");
    EXPECT_FALSE(missing.hold);
    EXPECT_TRUE(missing.holder.empty());
    EXPECT_NE(missing.unavailable.find("gone/.ClaimRun.ABC.lock"), std::string::npos) << missing.unavailable;
    EXPECT_FALSE(TakeFolderPracticeRun("", "ABC").unavailable.empty());
    EXPECT_FALSE(TakeFolderPracticeRun(alta.path().string(), "../x").unavailable.empty());
    // A link in the lock file's place is not followed.
    testsupport::writeBytes(alta.path() / "target", "kept");
    fsx::create_symlink(alta.path() / "target", alta.path() / ".ClaimRun.LNK.lock");
    const PracticeRunTake linked = TakeFolderPracticeRun(alta.path().string(), "LNK");
    EXPECT_FALSE(linked.hold);
    EXPECT_FALSE(linked.unavailable.empty());
    EXPECT_EQ(testsupport::readBytes(alta.path() / "target"), "kept");
}

}  // namespace
}  // namespace qm::batch
