#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "shell/single_instance.h"
#include "support/temp_folder.h"

namespace qm::shell {
namespace {

namespace stdfs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder_{"qm-lock"};
    const stdfs::path lock_ = folder_ / "quillmark.lock";
};

TEST_F(SingleInstanceTest, SecondStartIsRefusedWhileTheFirstRunsAndAllowedAfterItDies) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first copy: takes the lock, says so, and runs until killed.
        ::close(ready[0]);
        SingleInstance first(lock_);
        const char ok = first.acquire() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');

    {
        SingleInstance second(lock_);
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.held());
    }
    // What the refused start says, the program named as everywhere else.
    EXPECT_STREQ(kAlreadyRunningText, "Quillmark is already running on this machine.");

    // A crash leaves the lock file behind, but not the lock.
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(stdfs::exists(lock_));
    SingleInstance third(lock_);
    EXPECT_TRUE(third.acquire());
    EXPECT_TRUE(third.held());

    // ... and while it holds the lock, another object in any process is refused.
    SingleInstance fourth(lock_);
    EXPECT_FALSE(fourth.acquire());
}

TEST_F(SingleInstanceTest, LockFileIsOwnerOnly) {
    SingleInstance instance(lock_);
    ASSERT_TRUE(instance.acquire());
    const auto perms = stdfs::status(lock_).permissions();
    EXPECT_EQ(perms & (stdfs::perms::group_all | stdfs::perms::others_all), stdfs::perms::none);
}

}  // namespace
}  // namespace qm::shell
