#include "batch/claim_holds.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "batch/claim_run_lock.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

using Take = ClaimHolds::Take;

// Holds on one dBase practice: a second run (another workstation's program,
// or a second holds object of this one) cannot take an invoice the first
// holds; another practice of the same folder and other invoices are free.
TEST(ClaimHolds, AnInvoiceIsHeldByOneRunOfThePracticeAtATime) {
    testsupport::TempFolder alta("holds");
    auto first = OpenFolderClaimHolds(alta.path().string(), "abc");
    auto second = OpenFolderClaimHolds(alta.path().string(), "ABC ");
    auto otherPractice = OpenFolderClaimHolds(alta.path().string(), "XYZ");
    EXPECT_EQ(first->take(5001), Take::Held);
    EXPECT_EQ(first->take(5001), Take::Held);  // its own hold, again
    EXPECT_EQ(second->take(5001), Take::HeldElsewhere);
    EXPECT_EQ(second->take(5002), Take::Held);
    EXPECT_EQ(first->take(5002), Take::HeldElsewhere);
    EXPECT_EQ(otherPractice->take(5001), Take::Held);
    // Every user of the practice's group opens it, whatever the creator's mask.
    EXPECT_EQ(testsupport::fileMode(alta.path() / ".ClaimHolds.ABC.lock"), 0660u);
    first.reset();
    EXPECT_EQ(second->take(5001), Take::Held);
}

// A run killed while it holds invoices holds nothing back.
TEST(ClaimHolds, TheHoldsOfAKilledProgramGoWithIt) {
    testsupport::TempFolder alta("holds");
    int fromChild[2];
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto holds = OpenFolderClaimHolds(alta.path().string(), "ABC");
        const char ready = holds->take(5001) == Take::Held && holds->take(5003) == Take::Held ? 'y' : 'n';
        if (::write(fromChild[1], &ready, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause();
    }
    // The child goes with the test, however the test ends.
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (::kill(pid, SIGKILL) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    } reap{child};
    char ready = 0;
    ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    auto holds = OpenFolderClaimHolds(alta.path().string(), "ABC");
    EXPECT_EQ(holds->take(5001), Take::HeldElsewhere);
    EXPECT_EQ(holds->take(5002), Take::Held);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(holds->take(5001), Take::Held);
    EXPECT_EQ(holds->take(5003), Take::Held);
}

// The generator's holds outlast it: they are let go when the batch run that
// marks its claims ends, and with a generator that stops on its own.
TEST(ClaimHolds, HoldsKeptWithTheRunLastUntilTheBatchRunEnds) {
    testsupport::TempFolder data("data"), alta("holds");
    auto other = OpenFolderClaimHolds(alta.path().string(), "ABC");
    {
        ClaimRunHold generator = TakeClaimRun(data.path());
        ASSERT_TRUE(generator.held());
        auto holds = OpenFolderClaimHolds(alta.path().string(), "ABC");
        ASSERT_EQ(holds->take(5001), Take::Held);
        generator.keepWithRun(holds);
        generator.handOverToBatchRun();
    }
    EXPECT_EQ(other->take(5001), Take::HeldElsewhere);
    {
        const ClaimRunHold batchRun = TakeClaimRun(data.path());
        ASSERT_TRUE(batchRun.held());
        EXPECT_EQ(other->take(5001), Take::HeldElsewhere);
    }
    EXPECT_EQ(other->take(5001), Take::Held);

    {
        ClaimRunHold stopped = TakeClaimRun(data.path());
        auto holds = OpenFolderClaimHolds(alta.path().string(), "ABC");
        ASSERT_EQ(holds->take(5002), Take::Held);
        stopped.keepWithRun(holds);
    }
    EXPECT_EQ(other->take(5002), Take::Held);
}

// A practice where holds cannot be kept leaves runs as they were, and says
// why for the run's log.
TEST(ClaimHolds, APracticeThatCannotKeepHoldsTellsWhy) {
    testsupport::TempFolder alta("holds");
    auto missing = OpenFolderClaimHolds((alta.path() / "gone").string(), "ABC");
    EXPECT_EQ(missing->take(5001), Take::Unavailable);
    EXPECT_NE(missing->reason().find("gone/.ClaimHolds.ABC.lock"), std::string::npos) << missing->reason();
    EXPECT_EQ(OpenFolderClaimHolds("", "ABC")->take(1), Take::Unavailable);
    EXPECT_EQ(OpenFolderClaimHolds(alta.path().string(), "../x")->take(1), Take::Unavailable);
    // A link in the lock file's place is not followed.
    testsupport::writeBytes(alta.path() / "target", "kept");
    std::filesystem::create_symlink(alta.path() / "target", alta.path() / ".ClaimHolds.LNK.lock");
    EXPECT_EQ(OpenFolderClaimHolds(alta.path().string(), "LNK")->take(1), Take::Unavailable);
    EXPECT_EQ(testsupport::readBytes(alta.path() / "target"), "kept");
}

}  // namespace
}  // namespace qm::batch
