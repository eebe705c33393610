// The claim-run lock of a data folder two users share through the folder's
// group (each workstation logged in as its own user, the folder setgid).
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "batch/claim_run_lock.h"
#include "platform/numbered_error.h"
#include "support/forked_child.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace fsx = std::filesystem;

constexpr uid_t kFirstUser = 61001, kSecondUser = 61002;
constexpr gid_t kPracticeGroup = 61010;

// Becomes `user` (its own primary group, a member of the practice's group).
bool become(uid_t user) {
    const gid_t groups[] = {kPracticeGroup};
    return ::setgroups(1, groups) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// A data folder of the practice's group, setgid, that its members share.
fsx::path sharedFolder(const testsupport::TempFolder& tmp) {
    const fsx::path data = tmp.path() / "data";
    fsx::create_directory(data);
    ::chmod(tmp.path().c_str(), 0711);
    if (::chown(data.c_str(), 0, kPracticeGroup) != 0 || ::chmod(data.c_str(), 02770) != 0) return {};
    return data;
}

TEST(SharedFolderClaimRun, TheSecondUserOfTheFolderFindsTheRunHeld) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("shared");
    const fsx::path data = sharedFolder(tmp);
    ASSERT_FALSE(data.empty());
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        if (!become(kFirstUser)) {
            line.tell('u');
            return;
        }
        const ClaimRunHold hold = TakeClaimRun(data);
        line.tell(hold.held() ? 'y' : 'n');
        line.hear();  // held until killed
    });
    ASSERT_EQ(first.hear(), 'y');
    struct stat st {};
    ASSERT_EQ(::stat((data / ".ClaimRun.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, kPracticeGroup);

    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!become(kSecondUser)) {
            line.tell('u');
            return;
        }
        std::string holder;
        try {
            const ClaimRunHold hold = TakeClaimRun(data, &holder);
            line.tell(hold.held() ? 'y' : holder.find("(program ") != std::string::npos ? 'h' : 'n');
        } catch (const std::exception&) {
            line.tell('x');
        }
    });
    EXPECT_EQ(second.hear(), 'h') << "y: held twice, n: run unlocked, x: could not open";
    first.kill();
}

// A lock file the user cannot open (an earlier version made it for its own
// user only) stops the run with a message: no hold that holds nothing.
TEST(SharedFolderClaimRun, ALockFileThatCannotBeOpenedStopsTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    testsupport::TempFolder tmp("shared");
    const fsx::path data = sharedFolder(tmp);
    ASSERT_FALSE(data.empty());
    const fsx::path lock = data / ".ClaimRun.lock";
    {
        testsupport::ForkedChild earlier([&](const testsupport::ForkedChild::Line& line) {
            if (!become(kFirstUser)) {
            line.tell('u');
            return;
        }
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            line.tell(fd >= 0 ? 'm' : 'f');
        });
        ASSERT_EQ(earlier.hear(), 'm');
    }
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!become(kSecondUser)) {
            line.tell('u');
            return;
        }
        std::string holder;
        try {
            const ClaimRunHold hold = TakeClaimRun(data, &holder);
            line.tell(hold.held() ? 'y' : 'n');
        } catch (const NumberedError& e) {
            const std::string what = e.what();
            line.tell(what.find(".ClaimRun.lock") != std::string::npos &&
                              what.find("Permission denied") != std::string::npos
                          ? 'x'
                          : '?');
        }
    });
    EXPECT_EQ(second.hear(), 'x') << "n: the run went on unlocked";
    // Its owner opens it to the group at its next run.
    testsupport::ForkedChild owner([&](const testsupport::ForkedChild::Line& line) {
        if (!become(kFirstUser)) {
            line.tell('u');
            return;
        }
        const ClaimRunHold hold = TakeClaimRun(data);
        line.tell(hold.held() ? 'y' : 'n');
    });
    EXPECT_EQ(owner.hear(), 'y');
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0660, 0660u);
}

}  // namespace
}  // namespace qm::batch
